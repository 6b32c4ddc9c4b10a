#pragma once

#include "event/EventCommand.h"
#include "event/EventList.h"

#include <atomic>
#include <memory>
#include <thread>

namespace Event {

class EventInstance;
class EventReceiver;

// The publish-and-subscribe hub of the user interface, and the door through
// which any thread hands work to the main thread. The listener lists are
// touched on the main thread only; postCommand and sendCommand may be called
// from any thread. One counted singleton (System::Singleton), created on the
// main thread while the Qt application object exists.
class EventService {
public:
    template <typename... Args>
    using ListenerList = Event::ListenerList<Args...>;

    EventService();
    ~EventService();
    EventService(const EventService&) = delete;
    EventService& operator=(const EventService&) = delete;

    template <EventList list>
    ListenerListOf<list>& listeners()
    {
        return std::get<static_cast<size_t>(list)>(lists_);
    }

    template <EventList list, typename Callback>
    void addListener(const EventInstance* owner, Callback&& callback)
    {
        listeners<list>().add(owner, std::forward<Callback>(callback));
    }

    template <EventList list, typename... Args>
    void notify(Args&&... args)
    {
        listeners<list>().notify(std::forward<Args>(args)...);
    }

    // Removes every entry of the owner from all nineteen lists.
    void removeListener(const EventInstance* owner);

    // Runs one command on the main thread. Commands 5 (always) and, through
    // their receivers, others may throw: the exception travels on to the
    // handler around the main loop. An unknown type logs a warning.
    void processEventCommandMessage(EventCommand& command);

    // Queues the command for the main thread; commands run in posting order.
    void postCommand(EventCommand command);
    void postCommand(EventCommandType type, intptr_t argument = 0);
    // Runs the command on the main thread and returns once it has run: at
    // once when called on the main thread, else by waiting for the loop.
    void sendCommand(EventCommand command);
    void sendCommand(EventCommandType type, intptr_t argument = 0);

    EventCommandTargets& targets() { return targets_; }
    // Commands posted or sent that have not run yet (for a moment -1 when a
    // command runs before its poster has counted it).
    int queuedCommands() const { return queued_; }
    bool isMainThread() const { return std::this_thread::get_id() == mainThread_; }

private:
    EventListTuple lists_;
    EventCommandTargets targets_;
    std::thread::id mainThread_;
    std::atomic<int> queued_{0};
    // Last: it goes first, dropping the queued commands while the count lives.
    std::unique_ptr<EventReceiver> receiver_;
};

} // namespace Event
