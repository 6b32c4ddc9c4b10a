#pragma once

#include "edit/ProjectInputs.h"
#include "system/Config.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Plugin {

class OutputFile;
class OutputService;

// The base of every output plug-in: the name shown in the File menu and
// used as the save dialog's title and settings key, the dialog's filter,
// the capability flags and the "Output." + name settings section of
// "plomer2.ini", read when the plug-in gets its registration index and
// written when it goes.
class OutputPlugin {
public:
    static constexpr int FlagVideo = 1;
    static constexpr int FlagAudio = 2;
    static constexpr int FlagSetting = 4;
    static constexpr int FlagSingleImage = 8;
    // The settings panel's dialog resource.
    static constexpr int PanelResource = 146;

    OutputPlugin();
    virtual ~OutputPlugin();
    OutputPlugin(const OutputPlugin&) = delete;
    OutputPlugin& operator=(const OutputPlugin&) = delete;

    // Main thread: shows the save dialog and makes the job, or returns
    // empty when the user cancels.
    virtual std::shared_ptr<OutputFile> createOutputFile(OutputService& service) = 0;
    // The plug-in's settings over the panel; the base has none.
    virtual void showSetting(OutputService& service);
    virtual std::wstring getSettingText() const;
    // Scene size, rate, sound rate and duration of the export range.
    virtual std::wstring getInfoText() const;
    // Subclasses bind their own parameters to the section of that name and
    // load them.
    virtual void bindSettings(const std::string& sectionName);

    // Called once, right after the plug-in joined the service's list.
    void setRegistrationIndex(int index);

    // The label of the settings panel: the information line and the
    // settings text.
    std::wstring getPanelText() const { return getInfoText() + getSettingText(); }
    // The settings button of the panel: the settings, then the label shows
    // the settings text alone.
    std::wstring pressSettingButton(OutputService& service);

    // The native window id of the save dialog whose panel opens this
    // plug-in's settings, set by the panel around `showSetting` (the owner
    // of a plug-in's own settings window); 0 otherwise. Main thread only.
    uintptr_t panelWindow = 0;

    std::wstring name;
    std::wstring fileFilter;
    std::wstring information;
    int flags = 0;
    int order = 0;
    int registrationIndex = -1;
    std::string sectionName;

protected:
    // The save-file dialog with this plug-in's filter and name as title and
    // its panel when it has settings; `single` asks for the default
    // extension and the overwrite prompt. False when cancelled or without
    // windows.
    // `single` (the name is the file written) also refuses, and asks
    // again for, a file the project reads (see refusesInputFile).
    bool askSaveFileName(OutputService& service, std::wstring& path, bool single);
    // After a name chosen in the save dialog was refused: whether the
    // dialog comes back for another. Only a person gives another answer;
    // without one the refusal ends the export.
    static bool asksAgainAfterRefusal(OutputService& service);

public:
    // An export never writes over what it reads: true, after telling the
    // user which object (or the project file, or the completion sound)
    // uses it, when the file at `path` is one of `inputs` or the sound
    // played when an export completes. Main thread.
    static bool refusesInputFile(OutputService& service, const std::wstring& path,
                                 const std::vector<Edit::ProjectInput>& inputs);
    // The files of the current project.
    static std::vector<Edit::ProjectInput> currentProjectInputs();

private:
    std::unique_ptr<System::Config::Section> section_;
    std::unique_ptr<System::Config::Int> orderParameter_;
    std::unique_ptr<System::Config::SectionBinding> binding_;
};

} // namespace Plugin
