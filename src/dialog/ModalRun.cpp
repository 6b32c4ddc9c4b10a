#include "dialog/ModalRun.h"

#include "window/ModalWindowGuard.h"
#include "window/ScreenPlacement.h"

#include <QDialog>

namespace Dialog {

int runModal(QDialog& dialog, QWidget* owner)
{
    // Every dialog and box is shown wholly on a screen, wherever its owner
    // stands and however tall it is: placed there before the desktop maps
    // it, so the window manager never has to move it.
    Window::keepOnScreenWhenShown(&dialog);
    const int result = [&dialog] {
        Window::ModalWindowGuard guard;
        return dialog.exec();
    }();
    if (owner) {
        owner->raise();
        owner->activateWindow();
    }
    return result;
}

} // namespace Dialog
