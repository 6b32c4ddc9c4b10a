#include "dialog/ModalRun.h"

#include "window/ModalWindowGuard.h"

#include <QDialog>

namespace Dialog {

int runModal(QDialog& dialog, QWidget* owner)
{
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
