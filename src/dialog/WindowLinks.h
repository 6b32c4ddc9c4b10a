#pragma once

#include "edit/CommandLinks.h"
#include "edit/EditLinks.h"
#include "plugin/ModuleService.h"

namespace Dialog {

// The questions, dialogs and boxes of the editing commands, shown over the
// main window. Registered with the edit service at start-up; while they are
// registered the headless answers of the engine no longer apply.
class EditDialogs : public Edit::DialogLink, public Edit::CommandDialogLink {
public:
    // The object names of the buttons of the changed-file question.
    static constexpr const char* overwriteButtonName = "Overwrite";
    static constexpr const char* saveAsButtonName = "SaveAs";
    static constexpr const char* cancelButtonName = "Cancel";

    // Edit::DialogLink
    bool showSceneDialog(const wchar_t* title, Edit::SceneDialogValues& values) override;
    bool inputString(const wchar_t* title, std::wstring& text) override;
    bool confirmWarning(const wchar_t* text, bool okDefault) override;
    bool showSaveFileDialog(std::wstring& path, const wchar_t* filter) override;
    bool showOpenFileDialog(std::wstring& path, const wchar_t* filter) override;
    void showToolTip(const std::wstring& text) override;
    Answer askYesNoCancel(const wchar_t* text) override;
    ChangedFileAnswer askOverwriteChangedFile(const wchar_t* text) override;
    void showError(const wchar_t* text) override;
    bool showProjectDialog(Edit::SceneDialogValues& values) override;

    // Edit::CommandDialogLink
    bool inputFrameLength(const std::wstring& title, int videoRate, int videoScale, int& frames) override;
    bool inputText(const std::wstring& title, std::wstring& text) override;
    bool inputNumber(const std::wstring& title, const std::wstring& label, double& value, double minimum,
                     double maximum) override;
    bool inputNameLabel(const std::wstring& title, const std::wstring& nameLabel,
                        const std::vector<std::wstring>& labels, std::wstring& name, std::wstring& label) override;
    bool showConfirm(const std::wstring& text, bool okDefault) override;
    void showError(const std::wstring& text) override;
};

// The trust question of plug-in and script files and the installer's boxes.
class ModuleDialogs : public Plugin::ModuleDialogLink {
public:
    bool confirmTrust(const Plugin::TrustQuestion& question) override;
    void showExceptionBox(const std::exception& e) override;
    bool saveRestartProject(const std::wstring& path) override;
    void postQuit() override;
    // A warning box; with plug-ins Yes turns them off, No loads them, and
    // Cancel (the default, and Escape) keeps them off for this start.
    UnexplainedEndAnswer askAfterUnexplainedEnds(const std::wstring& text, bool plugins) override;
};

} // namespace Dialog
