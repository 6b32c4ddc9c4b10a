#pragma once

#include "event/EventCommand.h"

#include <QEvent>
#include <QObject>

#include <atomic>
#include <future>
#include <memory>

namespace Event {

class EventService;

// One command on its way to the main thread. It owns its payload; a sent
// command also carries the sender's promise, kept when the command has run
// or when the event is dropped unrun (its receiver or the loop went away),
// so that a sender never waits forever.
class CommandEvent : public QEvent {
public:
    static QEvent::Type eventType();

    CommandEvent(EventCommand command, std::shared_ptr<std::promise<void>> done, std::atomic<int>& queued);
    ~CommandEvent() override;

    EventCommand command;

    void finish();

private:
    // Shared with the sender, so the promise outlives the sender's wake-up.
    std::shared_ptr<std::promise<void>> done_;
    // The service's count of commands handed to the loop: the poster adds
    // one once the event is queued, the event takes it away when it goes.
    std::atomic<int>& queued_;
};

// The main thread's end of the commands: a plain QObject living on the main
// thread, owned by the event service, which is destroyed only after every
// worker thread has stopped.
class EventReceiver : public QObject {
public:
    explicit EventReceiver(EventService& service);

    bool event(QEvent* event) override;

private:
    EventService& service_;
};

} // namespace Event
