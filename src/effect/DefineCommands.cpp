/*
 * Gives menu commands their edit command and shared object, and throws with the caller's place
 * name when either cannot be had.
 */
#include "effect/DefineCommands.h"

#include "edit/EditCommand.h"
#include "edit/EditService.h"
#include "edit/Scene.h"
#include "system/Exception.h"

namespace Effect {

Edit::EditCommand makeEditCommand(const char* place)
{
    Edit::EditService* edit = Edit::EditService::instance();
    if (!edit)
        throw System::Exception::message(place, "edit service not created.");
    return Edit::EditCommand(*edit);
}

Edit::ObjectPtr sharedObject(Edit::Object& object, const char* place)
{
    Edit::EditService* edit = Edit::EditService::instance();
    if (edit && edit->currentScene()) {
        // Matched by address, and only on the layer the object itself names, so object.layer must
        // be up to date.
        for (const Edit::ObjectPtr& candidate : edit->currentScene()->getLayer(object.layer).objects) {
            if (candidate.get() == &object)
                return candidate;
        }
    }
    throw System::Exception::message(place, "object not found.");
}

} // namespace Effect
