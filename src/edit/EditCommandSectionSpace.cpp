/*
 * Spreads an object's section points evenly over its length, inside one transaction whose undo
 * step records the object before the points change.
 */
#include "edit/EditCommand.h"

#include "edit/EditService.h"
#include "system/Log.h"
#include "undo/UndoService.h"

namespace Edit {

void EditCommand::changeSectionSpaceEvenly(const ObjectPtr& object)
{
    if (!object || object->layer < 0)
        return;
    System::Log::info("Edit::EditCommand::changeSectionSpaceEvenly", "change section space evenly");
    UpdateSection edit(&service_);
    edit.updateLayer = edit.resetSettingSection = edit.refreshTimeSetting = true;
    edit.notifyObject = true;
    edit.object = object;
    edit.beginUndo();
    if (Undo::UndoService* undo = service_.undoService())
        undo->pushObjectUpdate(object);
    const int points = static_cast<int>(object->sectionStarts.size());
    const int sections = points + 1;
    if (sections <= 1)
        return;
    const long long length = static_cast<long long>(object->end) - object->start + 1;
    // Values are offsets from the object's start, rounded down: 100 frames with three points make
    // four sections, so the points land at 25, 50 and 75.
    for (int i = 0; i < points; ++i)
        object->sectionStarts[size_t(i)] = static_cast<int>(length * (i + 1) / sections);
}

} // namespace Edit
