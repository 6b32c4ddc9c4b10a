#pragma once

#include <functional>
#include <string>
#include <vector>

namespace Sync {
class Timer;
}

namespace Plugin {

class OutputPlugin;

// What an export needs of the windows: the status line, the input lock,
// the main loop's wait objects, the boxes and dialogs, the notification
// icon and the completion sound. The window side registers its
// implementation with the output service when it is created and clears it
// when it goes; with nothing registered nothing is shown, every question
// counts as answered "OK" and every file dialog as cancelled. Texts arrive
// untranslated: the window side passes them through its message table.
class OutputWindowLink {
public:
    virtual ~OutputWindowLink() = default;

    // Status line: message, detail and progress bar fraction (0..1).
    virtual void setStatus(const std::wstring& message, const std::wstring& detail, float fraction) = 0;
    // Locks (false) or unlocks (true) the main window's input. While
    // locked, close, Escape and right clicks reach `requestAbort` of the
    // output service through the export's message filter.
    virtual void setInputEnabled(bool enabled) = 0;
    // Runs the callback on the main thread whenever the timer fires.
    virtual void addWaitObject(Sync::Timer& timer, std::function<void()> callback) = 0;
    virtual void removeWaitObject(Sync::Timer& timer) = 0;

    // A warning box with OK (and Cancel when `okCancel`); true for OK.
    virtual bool showWarning(const std::wstring& text, bool okCancel, bool cancelDefault) = 0;
    // An error box (registration failures).
    virtual void showError(const std::wstring& text) = 0;

    // Whether a person answers the dialogs and boxes. Only then does a name
    // refused after the save dialog (a file the project reads, a replace
    // declined, a name the writer cannot use) bring the dialog back to be
    // corrected: a link that answers by itself (a benchmark, a batch) would
    // give the same name again for good. A link that does not say so ends
    // the export at the first refusal, with its message.
    virtual bool answeredByPerson() const { return false; }
    // The save-file dialog; `path` holds the initial name and, on true, the
    // chosen one. `panel` is the plug-in whose settings panel is shown, or
    // null.
    virtual bool showSaveFileDialog(std::wstring& path, const std::wstring& filter, const std::wstring& title,
                                    bool defaultExtension, bool overwritePrompt, OutputPlugin* panel) = 0;
    // A popup menu of radio items at the cursor; the chosen index or -1.
    virtual int choosePopupItem(const std::vector<std::wstring>& items, int checked) = 0;
    // The one-value integer dialog; true when confirmed (value updated).
    virtual bool inputInteger(const std::wstring& title, const std::wstring& label, int& value, int minimum,
                              int maximum) = 0;
    // The image sequence settings dialog; true when confirmed.
    virtual bool imageSaveSetting(const std::wstring& title, int& transparent, int& quality) = 0;
    // The AVI settings dialog: a video and an audio list preselected
    // with the current texts; true when confirmed (texts updated, empty for
    // a list left without a choice).
    virtual bool aviSaveSetting(const std::wstring& title, const std::vector<std::wstring>& videoTypes,
                                std::wstring& videoType, const std::vector<std::wstring>& audioTypes,
                                std::wstring& audioType)
    {
        (void)title, (void)videoTypes, (void)videoType, (void)audioTypes, (void)audioType;
        return false;
    }

    // The output-completed balloon of the notification icon.
    virtual void showOutputCompleted() = 0;
    // In its place when the export failed: the error box with the reason.
    virtual void showOutputFailed(const std::wstring& text) { showError(text); }
    // Plays the sound file asynchronously; false when it cannot be played.
    virtual bool playSound(const std::wstring& path) = 0;
};

} // namespace Plugin
