/*
 * Connects a running export to the windows: status line, input lock, timers, boxes, settings
 * dialogs and save dialog. Calls that need the window service do nothing when it does not exist.
 * The state held here is openPanel_, set while a save dialog with a plug-in panel runs, so that
 * settings dialogs opened from that panel get the save dialog as their owner.
 */
#include "dialog/OutputWindowDialogs.h"

#include "dialog/FileDialog.h"
#include "dialog/MessageBox.h"
#include "dialog/OutputPluginPanel.h"
#include "dialog/OutputSettingDialogs.h"
#include "platform/audio/SoundFile.h"
#include "plugin/OutputService.h"
#include "sync/Timer.h"
#include "window/Menu.h"
#include "window/NotifyIcon.h"
#include "window/VirtualKey.h"
#include "window/WindowFooter.h"
#include "window/WindowMessage.h"
#include "window/WindowService.h"

#include <QFileDialog>

namespace Dialog {

namespace {

// While an export runs: closing the window, Escape and a right click ask it
// to stop (the locked window then discards the message).
bool abortOnRequest(Window::WindowMessage& message)
{
    const bool request = message.message == Window::Message::Close || message.message == Window::Message::RButtonDown ||
                         (message.message == Window::Message::KeyDown &&
                          static_cast<int32_t>(message.wParam) == Window::VirtualKey::Escape);
    if (request) {
        if (auto* output = Plugin::OutputService::instance())
            output->requestAbort();
    }
    // False is returned for requests too: this function just notes the wish to stop and leaves the
    // message itself to the locked window.
    return false;
}

// The dialog's list of NUL-ended name and pattern pairs. Writers give either
// such a list or one display name with its patterns in brackets
// ("AVI File (*.avi)").
std::wstring filterList(const std::wstring& filter)
{
    std::wstring list = filter;
    if (filter.find(L'\0') == std::wstring::npos) {
        // The last brackets count, so a display name may contain others: "Image (old) (*.png)"
        // gives the pattern "*.png". Missing, empty or reversed brackets fall back to "*.*".
        const size_t open = filter.rfind(L'('), close = filter.rfind(L')');
        const bool bracketed = open != std::wstring::npos && close != std::wstring::npos && close > open + 1;
        list.push_back(L'\0');
        list += bracketed ? filter.substr(open + 1, close - open - 1) : L"*.*";
    }
    // One null ends the last pattern and the second ends the list. "AVI File (*.avi)" becomes that
    // name, a null, "*.avi" and two nulls; a filter that already is a list just gets two more.
    list.push_back(L'\0');
    list.push_back(L'\0');
    return list;
}

} // namespace

void OutputWindowDialogs::setStatus(const std::wstring& message, const std::wstring& detail, float fraction)
{
    if (auto* window = Window::WindowService::instance())
        window->footer().setStatus(message, detail.empty() ? nullptr : &detail, fraction);
}

void OutputWindowDialogs::setInputEnabled(bool enabled)
{
    // The abort filter is installed together with the lock and replaced by an empty function on
    // unlocking, so Escape and right clicks regain their normal meaning after the export.
    if (auto* window = Window::WindowService::instance())
        window->setInputEnabled(enabled, enabled ? nullptr : std::function<bool(Window::WindowMessage&)>(abortOnRequest));
}

void OutputWindowDialogs::addWaitObject(Sync::Timer& timer, std::function<void()> callback)
{
    // The timer's handle identifies the registration, and removeWaitObject passes the same handle,
    // so the timer must still exist when it is removed. Without a window service the callback is
    // discarded and will not run.
    if (auto* window = Window::WindowService::instance())
        window->addWaitObject(timer.handle(), std::move(callback));
}

void OutputWindowDialogs::removeWaitObject(Sync::Timer& timer)
{
    if (auto* window = Window::WindowService::instance())
        window->removeWaitObject(timer.handle());
}

bool OutputWindowDialogs::showWarning(const std::wstring& text, bool okCancel, bool cancelDefault)
{
    // A warning without a choice cannot be declined, so it returns true once it is closed.
    if (!okCancel) {
        showErrorText(text);
        return true;
    }
    // The flag is inverted because showConfirm asks whether OK is the default. With cancelDefault
    // set and no screen, the answer is false.
    return showConfirm(text, !cancelDefault);
}

void OutputWindowDialogs::showError(const std::wstring& text)
{
    showErrorText(text);
}

bool OutputWindowDialogs::answeredByPerson() const
{
    return boxesAreShown();
}

bool OutputWindowDialogs::showSaveFileDialog(std::wstring& path, const std::wstring& filter, const std::wstring& title,
                                             bool defaultExtension, bool overwritePrompt, Plugin::OutputPlugin* plugin)
{
    // The list contains nulls, so it is passed on by pointer and read up to its double null; the
    // local string keeps it alive while the dialog runs.
    const std::wstring list = filterList(filter);
    Plugin::OutputService* service = Plugin::OutputService::instance();
    // The Dialog:: prefix is needed, as the plain name would find this member function instead of
    // the free one.
    if (!plugin || !service)
        return Dialog::showSaveFileDialog(path, list.c_str(), title.c_str(), nullptr, defaultExtension, overwritePrompt);

    // While the panel is up the plug-in's settings open over the dialog.
    OutputPluginPanel panel(*plugin, *service);
    openPanel_ = &panel;
    // Resets openPanel_ on return and on an exception alike. Being declared after the panel, it is
    // destroyed first, so the pointer never refers to a panel that is gone.
    struct Closed {
        OutputPluginPanel*& open;
        ~Closed() { open = nullptr; }
    } closed{openPanel_};
    return Dialog::showSaveFileDialog(path, list.c_str(), title.c_str(), &panel, defaultExtension, overwritePrompt);
}

QWidget* OutputWindowDialogs::settingOwner() const
{
    return openPanel_ ? openPanel_->fileDialog : nullptr;
}

int OutputWindowDialogs::choosePopupItem(const std::vector<std::wstring>& items, int checked)
{
    Window::PopupMenu menu;
    // Stays -1 when the menu is closed without a choice. The callbacks write to this local by
    // reference, so they must not run after this call; each holds its own copy of the index.
    int chosen = -1;
    for (size_t i = 0; i < items.size(); ++i) {
        const Window::MenuItem item = menu.insertItem(items[i], [&chosen, i] { chosen = static_cast<int>(i); });
        item.setRadioCheck();
        item.setChecked(static_cast<int>(i) == checked);
    }
    menu.show();
    return chosen;
}

bool OutputWindowDialogs::inputInteger(const std::wstring& title, const std::wstring& label, int& value, int minimum,
                                       int maximum)
{
    // The temporary dialog lives until open has returned, and each question gets a new one, so no
    // items remain from an earlier call. The two settings methods below work the same way.
    return InputIntegerDialog(title.c_str()).open(settingOwner(), label, value, minimum, maximum);
}

bool OutputWindowDialogs::imageSaveSetting(const std::wstring& title, int& transparent, int& quality)
{
    return ImageSaveSettingDialog(title.c_str()).open(settingOwner(), transparent, quality);
}

bool OutputWindowDialogs::aviSaveSetting(const std::wstring& title, const std::vector<std::wstring>& videoTypes,
                                         std::wstring& videoType, const std::vector<std::wstring>& audioTypes,
                                         std::wstring& audioType)
{
    return AviFileSaveDialog(title.c_str()).open(settingOwner(), videoTypes, videoType, audioTypes, audioType);
}

void OutputWindowDialogs::showOutputCompleted()
{
    Window::NotifyIcon::showOutputCompleted();
}

bool OutputWindowDialogs::playSound(const std::wstring& path)
{
    return Platform::Audio::playSoundFile(path);
}

} // namespace Dialog
