#pragma once

#include "plugin/OutputLinks.h"

class QWidget;

namespace Dialog {

class OutputPluginPanel;

// What an export shows of the windows: its progress in the status line,
// the locked input (close, Escape and right clicks ask the export to stop),
// the export's timers on the main loop, its boxes, settings dialogs and
// save dialog (with the writer's settings panel when it has settings), the
// completion balloon and sound. Registered with the output
// service at start-up; main thread only.
class OutputWindowDialogs : public Plugin::OutputWindowLink {
public:
    void setStatus(const std::wstring& message, const std::wstring& detail, float fraction) override;
    void setInputEnabled(bool enabled) override;
    void addWaitObject(Sync::Timer& timer, std::function<void()> callback) override;
    void removeWaitObject(Sync::Timer& timer) override;
    bool showWarning(const std::wstring& text, bool okCancel, bool cancelDefault) override;
    void showError(const std::wstring& text) override;
    // Where boxes are shown a person answers them; without a screen each
    // is answered with its default and nobody can correct a name.
    bool answeredByPerson() const override;
    bool showSaveFileDialog(std::wstring& path, const std::wstring& filter, const std::wstring& title,
                            bool defaultExtension, bool overwritePrompt, Plugin::OutputPlugin* panel) override;
    int choosePopupItem(const std::vector<std::wstring>& items, int checked) override;
    bool inputInteger(const std::wstring& title, const std::wstring& label, int& value, int minimum,
                      int maximum) override;
    bool imageSaveSetting(const std::wstring& title, int& transparent, int& quality) override;
    bool aviSaveSetting(const std::wstring& title, const std::vector<std::wstring>& videoTypes,
                        std::wstring& videoType, const std::vector<std::wstring>& audioTypes,
                        std::wstring& audioType) override;
    void showOutputCompleted() override;
    bool playSound(const std::wstring& path) override;

private:
    // The owner of a writer's settings dialog: the save dialog whose panel
    // opened it, else none (the main window).
    QWidget* settingOwner() const;

    // The panel of the save dialog that is open, null otherwise.
    OutputPluginPanel* openPanel_ = nullptr;
};

} // namespace Dialog
