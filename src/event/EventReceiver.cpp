#include "event/EventReceiver.h"

#include "event/EventService.h"
#include "system/HandOff.h"

namespace Event {

QEvent::Type CommandEvent::eventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

CommandEvent::CommandEvent(EventCommand c, std::shared_ptr<std::promise<void>> done, std::atomic<int>& queued)
    : QEvent(eventType()), command(std::move(c)), done_(std::move(done)), queued_(queued)
{
    // Posted from any thread, read and deleted on the main thread.
    System::HandOff::published(this);
}

CommandEvent::~CommandEvent()
{
    finish();
    --queued_;
}

void CommandEvent::finish()
{
    if (done_) {
        std::shared_ptr<std::promise<void>> done = std::move(done_);
        done->set_value();
    }
}

EventReceiver::EventReceiver(EventService& service) : service_(service) {}

bool EventReceiver::event(QEvent* event)
{
    System::HandOff::taken(event);
    if (event->type() != CommandEvent::eventType())
        return QObject::event(event);
    auto* commandEvent = static_cast<CommandEvent*>(event);
    // The sender goes on as soon as the command has run, also when it threw;
    // the exception itself belongs to the main thread.
    struct Finish {
        CommandEvent* e;
        ~Finish() { e->finish(); }
    } finish{commandEvent};
    service_.processEventCommandMessage(commandEvent->command);
    return true;
}

} // namespace Event
