#include "component/TextUndoKeys.h"

#include "edit/EditService.h"
#include "undo/UndoService.h"
#include "window/Shortcut.h"

namespace Component {

namespace {

constexpr int32_t keyZ = 0x5A;
// The default codes of the undo and redo commands.
constexpr int32_t codeUndo = Window::KeyCode::ctrl | keyZ;
constexpr int32_t codeRedo = Window::KeyCode::ctrl | Window::KeyCode::shift | keyZ;

} // namespace

bool runTextUndoKey(Edit::EditService* editService, const Effect::EffectItem* item, int32_t virtualKey)
{
    // Whatever key the undo and redo commands are bound to now.
    const int32_t code = Window::ShortcutManager::keyFunction(virtualKey);
    if (code != codeUndo && code != codeRedo)
        return false;
    Undo::UndoService* undo = editService ? editService->undoService() : nullptr;
    if (!undo)
        return false;
    if (code == codeUndo)
        undo->undoText(item);
    else
        undo->redoText(item);
    return true;
}

} // namespace Component
