#pragma once

#include <cstdint>

namespace Effect {
class EffectItem;
}
namespace Edit {
class EditService;
}

namespace Component {

// The keys of a text item's editor that the shortcut table binds to undo
// (Ctrl+Z by default) and redo (Ctrl+Shift+Z) step back and forth through
// that item's text edits instead of the whole project's. True when the key
// was one of them and is used up. Main thread only.
bool runTextUndoKey(Edit::EditService* editService, const Effect::EffectItem* item, int32_t virtualKey);

} // namespace Component
