// The event lists the edit service notifies. Without an event service (a
// tool or a test that builds the model alone) there is nobody to tell.
#include "edit/EditService.h"
#include "event/EventService.h"

namespace Edit {

using Event::EventList;

void EditService::notifyCurrentFrame(int frame)
{
    if (eventService_)
        eventService_->notify<EventList::CurrentFrame>(frame);
}

void EditService::notifyFrameSelection(int start, int end)
{
    if (eventService_)
        eventService_->notify<EventList::FrameSelection>(start, end);
}

void EditService::notifyFocusObject(const ObjectPtr& object)
{
    if (eventService_)
        eventService_->notify<EventList::FocusObject>(object);
}

void EditService::notifyCurrentLayer(int layer)
{
    if (eventService_)
        eventService_->notify<EventList::CurrentLayer>(layer);
}

void EditService::notifyScene(int sceneId)
{
    if (eventService_)
        eventService_->notify<EventList::CurrentScene>(sceneId);
}

void EditService::notifyObject(const ObjectPtr& object)
{
    if (eventService_)
        eventService_->notify<EventList::ObjectChanged>(object);
}

void EditService::notifyObjectList()
{
    if (eventService_)
        eventService_->notify<EventList::LayerChanged>();
}

void EditService::notifySelection()
{
    if (eventService_)
        eventService_->notify<EventList::SelectionChanged>();
}

} // namespace Edit
