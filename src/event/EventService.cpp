/*
 * Carries work from any thread to the main thread and spreads change notices to subscribers there.
 * A posted or sent command is wrapped in an event for the receiver, whose handler passes it back
 * to processEventCommandMessage; that either notifies a listener list or calls a target function
 * set from outside. A send made on the main thread skips the queue. The lists and targets have no
 * lock, so they depend on this routing; the queue count is atomic because several threads change
 * it.
 */
#include "event/EventService.h"

#include "event/EventReceiver.h"
#include "system/Log.h"
#include "system/Strings.h"

#include <QCoreApplication>

#include <future>

namespace Event {

namespace {

// Commands bring only the frame number for these notices, so both rendered kinds are announced
// under this one task type.
constexpr int32_t editPreview = 1;

// Each list has its own type, so a run-time loop cannot index the tuple; the fold expands to one
// remove call per index, 0 to 18.
template <size_t... I>
void removeFromAll(EventListTuple& lists, const EventInstance* owner, std::index_sequence<I...>)
{
    (std::get<I>(lists).remove(owner), ...);
}

} // namespace

// The receiver gets its thread affinity from the constructing thread, the same one recorded as the
// main thread, so queued events are delivered there.
EventService::EventService() : mainThread_(std::this_thread::get_id()), receiver_(std::make_unique<EventReceiver>(*this))
{
}

// Commands still queued for the receiver are dropped with it: their payloads
// are freed and their senders released.
EventService::~EventService() = default;

// Matching is by address alone, so passing null would strip the entries that were added without an
// owner.
void EventService::removeListener(const EventInstance* owner)
{
    removeFromAll(lists_, owner, std::make_index_sequence<EventListCount>());
}

void EventService::processEventCommandMessage(EventCommand& command)
{
    // A command whose target is unset does nothing, except the two error displays, which fall back
    // to the log.
    switch (command.type) {
    case EventCommandType::RenderedFrame:
        notify<EventList::RenderedFrame>(static_cast<Render::RenderTaskType>(editPreview),
                                         static_cast<int>(command.argument));
        break;
    case EventCommandType::RenderedAudio:
        notify<EventList::RenderedAudio>(static_cast<Render::RenderTaskType>(editPreview),
                                         static_cast<int>(command.argument));
        break;
    case EventCommandType::WaveformChanged:
        notify<EventList::WaveformChanged>();
        break;
    case EventCommandType::EditSection:
        if (targets_.callEditSection)
            targets_.callEditSection(command.argument);
        break;
    case EventCommandType::EditSectionParam:
        if (targets_.callEditSectionParam)
            targets_.callEditSectionParam(command.argument);
        break;
    case EventCommandType::RethrowException:
        if (command.exception) {
            // Emptied before the rethrow, so the command no longer holds the exception while it
            // unwinds past the receiver.
            std::exception_ptr exception = std::move(command.exception);
            command.exception = nullptr;
            std::rethrow_exception(exception);
        }
        break;
    case EventCommandType::ShowException:
        if (command.exception) {
            std::exception_ptr exception = std::move(command.exception);
            command.exception = nullptr;
            try {
                std::rethrow_exception(exception);
            } catch (const std::exception& e) {
                if (targets_.showException)
                    targets_.showException(e);
                else
                    System::Log::error("Dialog::showException", "show exception dialog.\n%s", e.what());
            }
        }
        break;
    case EventCommandType::ShowError:
        if (targets_.showError)
            targets_.showError(command.text);
        else
            System::Log::error("Dialog::showError", "show error dialog.\n%s", System::toUtf8(command.text).c_str());
        break;
    case EventCommandType::UpdateLayout:
        if (targets_.updateLayout)
            targets_.updateLayout();
        break;
    case EventCommandType::SetClipboardImage:
        // A payload takes precedence over the argument. The target only borrows the address, which
        // the command keeps valid during the call.
        if (targets_.setClipboardImage)
            targets_.setClipboardImage(command.payload ? reinterpret_cast<intptr_t>(command.payload.get())
                                                       : command.argument);
        break;
    case EventCommandType::OutputFileEnd:
        if (targets_.outputFileEnd)
            targets_.outputFileEnd();
        break;
    case EventCommandType::ApplyTypedEdits:
        if (targets_.applyTypedEdits)
            targets_.applyTypedEdits();
        break;
    case EventCommandType::DecideScriptText:
        if (targets_.decideScriptText)
            targets_.decideScriptText();
        break;
    default:
        System::Log::warn("Event::EventService::processEventCommandMessage", "unknown EventCommandType.");
        break;
    }
}

void EventService::postCommand(EventCommand command)
{
    QObject* receiver = receiver_.get();
    // Qt's queue owns the event and deletes it after delivery. The empty promise means that nobody
    // waits.
    QCoreApplication::postEvent(receiver, new CommandEvent(std::move(command), {}, queued_));
    ++queued_;
}

void EventService::postCommand(EventCommandType type, intptr_t argument)
{
    EventCommand command;
    command.type = type;
    command.argument = argument;
    postCommand(std::move(command));
}

void EventService::sendCommand(EventCommand command)
{
    // Running directly avoids waiting on the loop this thread itself drives. It also overtakes the
    // queue: post A, then send B here, and B runs first. Exceptions reach the caller.
    if (isMainThread()) {
        processEventCommandMessage(command);
        return;
    }
    if (!QCoreApplication::instance()) {
        // Nothing would ever run it; waiting would hang this thread.
        System::Log::error("Event::EventService::sendCommand", "no main loop; command %d dropped.",
                           static_cast<int>(command.type));
        return;
    }
    auto done = std::make_shared<std::promise<void>>();
    // Taken before done is moved into the event, which leaves the local pointer empty.
    std::future<void> ran = done->get_future();
    QObject* receiver = receiver_.get();
    QCoreApplication::postEvent(receiver, new CommandEvent(std::move(command), std::move(done), queued_));
    // Counted once queued; after the count this thread touches nothing of
    // the service, which may go while the command waits.
    ++queued_;
    // The promise never carries an exception, so returning says only that the command ran or was
    // dropped, not that it succeeded.
    ran.wait();
}

void EventService::sendCommand(EventCommandType type, intptr_t argument)
{
    EventCommand command;
    command.type = type;
    command.argument = argument;
    sendCommand(std::move(command));
}

} // namespace Event
