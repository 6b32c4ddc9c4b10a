/*
 * Logs an error text and, when an event service exists, queues it as a ShowError command.
 */
#include "edit/EditErrors.h"

#include "event/EventService.h"
#include "system/Log.h"
#include "system/Singleton.h"

namespace Edit {

void postError(const std::wstring& text)
{
    // Passing the text as an argument keeps its percent signs from being read as format.
    System::Log::warn("Edit::postError", L"%ls", text.c_str());
    if (Event::EventService* events = System::Singleton<Event::EventService>::instance()) {
        Event::EventCommand command;
        command.type = Event::EventCommandType::ShowError;
        command.text = text;
        events->postCommand(std::move(command));
    }
}

} // namespace Edit
