#pragma once

#include "dialog/FileDialog.h"

#include <cstdint>

class QLabel;

namespace Plugin {
class OutputPlugin;
class OutputService;
} // namespace Plugin

namespace Dialog {

// The panel an output plug-in with settings shows under the save dialog's
// controls: one right-aligned line with the scene information and the
// plug-in's settings text, and the "設定" button that opens the plug-in's
// settings over the dialog and then shows the new settings text alone.
// Lives while one save dialog runs; main thread only.
class OutputPluginPanel : public FileDialogTemplate {
public:
    // The command of the settings button.
    static constexpr int SettingButtonId = 1002;
    // Object names by which the controls are found.
    static constexpr const char* LabelName = "OutputPanelLabel";
    static constexpr const char* SettingButtonName = "OutputPanelSetting";
    // The panel is this many pixels higher than the dialog's OK button.
    static constexpr int PanelExtraHeight = 16;
    // Pixels between the label's end and the button.
    static constexpr int LabelGap = 8;

    OutputPluginPanel(Plugin::OutputPlugin& plugin, Plugin::OutputService& service);

    void procInitDialog() override;
    void procSize() override;
    void procDestroy() override;
    void procCommand(int id) override;

    // The native window id of the dialog holding the panel; 0 before it is
    // shown.
    uintptr_t nativeWindow() const;

private:
    Plugin::OutputPlugin& plugin_;
    Plugin::OutputService& service_;
    QLabel* label_ = nullptr;
    QPushButton* button_ = nullptr;
};

} // namespace Dialog
