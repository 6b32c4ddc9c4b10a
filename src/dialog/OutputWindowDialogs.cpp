#include "dialog/OutputWindowDialogs.h"

#include "dialog/DialogItemComboBox.h"
#include "dialog/DialogItemNumber.h"
#include "dialog/DialogTemplate.h"
#include "dialog/FileDialog.h"
#include "dialog/MessageBox.h"
#include "platform/audio/SoundFile.h"
#include "plugin/OutputService.h"
#include "sync/Timer.h"
#include "window/Menu.h"
#include "window/NotifyIcon.h"
#include "window/VirtualKey.h"
#include "window/WindowFooter.h"
#include "window/WindowMessage.h"
#include "window/WindowService.h"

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
    return false;
}

// The dialog's list of NUL-ended name and pattern pairs. Writers give either
// such a list or one display name with its patterns in brackets
// ("AVI File (*.avi)").
std::wstring filterList(const std::wstring& filter)
{
    std::wstring list = filter;
    if (filter.find(L'\0') == std::wstring::npos) {
        const size_t open = filter.rfind(L'('), close = filter.rfind(L')');
        const bool bracketed = open != std::wstring::npos && close != std::wstring::npos && close > open + 1;
        list.push_back(L'\0');
        list += bracketed ? filter.substr(open + 1, close - open - 1) : L"*.*";
    }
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
    if (auto* window = Window::WindowService::instance())
        window->setInputEnabled(enabled, enabled ? nullptr : std::function<bool(Window::WindowMessage&)>(abortOnRequest));
}

void OutputWindowDialogs::addWaitObject(Sync::Timer& timer, std::function<void()> callback)
{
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
    if (!okCancel) {
        showErrorText(text);
        return true;
    }
    return showConfirm(text, !cancelDefault);
}

void OutputWindowDialogs::showError(const std::wstring& text)
{
    showErrorText(text);
}

bool OutputWindowDialogs::showSaveFileDialog(std::wstring& path, const std::wstring& filter, const std::wstring& title,
                                             bool defaultExtension, bool overwritePrompt, Plugin::OutputPlugin*)
{
    const std::wstring list = filterList(filter);
    return Dialog::showSaveFileDialog(path, list.c_str(), title.c_str(), nullptr, defaultExtension, overwritePrompt);
}

int OutputWindowDialogs::choosePopupItem(const std::vector<std::wstring>& items, int checked)
{
    Window::PopupMenu menu;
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
    DialogTemplate dialog(title.c_str());
    DialogItemInteger* item = dialog.addInteger(label.c_str(), value, minimum, maximum);
    if (!dialog.create(0))
        return false;
    value = item->value;
    return true;
}

bool OutputWindowDialogs::imageSaveSetting(const std::wstring& title, int& transparent, int& quality)
{
    DialogTemplate dialog(title.c_str());
    DialogItemListBox* alpha = dialog.addListBox(L"透過", transparent != 0 ? 1 : 0);
    alpha->addString(L"なし");
    alpha->addString(L"あり");
    DialogItemInteger* level = dialog.addInteger(L"品質", quality, 1, 100);
    if (!dialog.create(0))
        return false;
    transparent = alpha->selected;
    quality = level->value;
    return true;
}

bool OutputWindowDialogs::aviSaveSetting(const std::wstring& title, const std::vector<std::wstring>& videoTypes,
                                         std::wstring& videoType, const std::vector<std::wstring>& audioTypes,
                                         std::wstring& audioType)
{
    DialogTemplate dialog(title.c_str());
    DialogItemListBox* video = dialog.addListBox(L"Video", 0);
    video->choices = videoTypes;
    video->selectString(videoType);
    DialogItemListBox* audio = dialog.addListBox(L"Audio", 0);
    audio->choices = audioTypes;
    audio->selectString(audioType);
    if (!dialog.create(0))
        return false;
    if (video->selected >= 0 && video->selected < static_cast<int>(videoTypes.size()))
        videoType = videoTypes[static_cast<size_t>(video->selected)];
    if (audio->selected >= 0 && audio->selected < static_cast<int>(audioTypes.size()))
        audioType = audioTypes[static_cast<size_t>(audio->selected)];
    return true;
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
