#pragma once

#include "edit/Object.h"

namespace Edit {
class EditCommand;
} // namespace Edit

namespace Effect {

// The edit commands that menu entries of effect and alias definitions run.
// Menus hand over objects by reference; the commands need the shared
// object, found on its layer slot of the current scene.
Edit::EditCommand makeEditCommand(const char* place);
Edit::ObjectPtr sharedObject(Edit::Object& object, const char* place);

} // namespace Effect
