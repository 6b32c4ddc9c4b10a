#include "window/ModalWindowGuard.h"

#include "render/RenderService.h"
#include "system/Singleton.h"
#include "window/WindowCanvas.h"
#include "window/WindowClient.h"
#include "window/WindowFloating.h"
#include "window/WindowMouseService.h"
#include "window/WindowService.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

namespace Window {

ModalWindowGuard::ModalWindowGuard()
{
    if (auto* render = System::Singleton<Render::RenderService>::instance())
        render->player.stop(false);
    // The dialog takes the mouse: a press that opened it ends now, since its
    // release goes to the dialog.
    if (auto* mouse = WindowMouseService::instance()) {
        mouse->cancelMode();
        // The dialog takes the keyboard from the field that has it; the
        // field gets it back when the dialog ends.
        mouse->keptFocus.push_back({mouse->focusReceiver, mouse->imeState.associated});
        keptFocus_ = true;
    }
    WindowService* service = WindowService::instance();
    if (!service)
        return;
    // The keyboard comes back to the window that had it.
    focus_ = QApplication::focusWidget();
    // The main window's canvas and menu bar, not its frame: a dialog owned
    // by the frame must stay enabled.
    main_ = service->mainFrame();
    if (service->mainWindow)
        windows_.push_back({service->mainWindow, service->mainWindow->isEnabled()});
    if (QWidget* bar = service->menuBar())
        windows_.push_back({bar, bar->isEnabled()});
    for (auto& [name, reference] : service->registry) {
        if (reference.client && reference.client->floating && reference.client->floating->window) {
            QWidget* window = reference.client->floating->window;
            windows_.push_back({window, window->isEnabled()});
        }
    }
    for (const Entry& entry : windows_)
        if (entry.wasEnabled)
            entry.window->setEnabled(false);
}

ModalWindowGuard::~ModalWindowGuard()
{
    for (const Entry& entry : windows_)
        if (entry.wasEnabled && entry.window)
            entry.window->setEnabled(true);
    if (main_)
        main_->activateWindow();
    if (focus_ && focus_->isEnabled())
        focus_->setFocus(Qt::ActiveWindowFocusReason);
    auto* mouse = WindowMouseService::instance();
    if (!keptFocus_ || !mouse || mouse->keptFocus.empty())
        return;
    const WindowMouseService::KeptFocus kept = mouse->keptFocus.back();
    mouse->keptFocus.pop_back();
    // Unless the dialog's work removed, hid or disabled the field, or gave
    // the keyboard to another.
    if (kept.receiver && kept.receiver->shown && kept.receiver->enabled && !mouse->focusReceiver)
        kept.receiver->setFocus(true, kept.inputMethod);
}

} // namespace Window
