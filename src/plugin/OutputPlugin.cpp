/*
 * Carries what output plug-ins share: choosing the file to write, refusing names the project
 * itself reads, keeping a settings section and describing the export for the save dialog's panel.
 * setRegistrationIndex needs `name` to be set already, since the section is named after it, and
 * the destructor ends the binding made there. askSaveFileName loops over the dialog:
 * refusesInputFile judges a single file's name and asksAgainAfterRefusal decides whether another
 * round makes sense. The window link and the EditService may both be null, and the code here
 * checks for that.
 */
#include "plugin/OutputPlugin.h"

#include "edit/DialogText.h"
#include "edit/EditService.h"
#include "edit/FrameRate.h"
#include "edit/Scene.h"
#include "plugin/OutputService.h"
#include "system/Exception.h"
#include "system/FileName.h"
#include "system/GlobalSetting.h"
#include "system/Log.h"
#include "system/ShortDecimal.h"
#include "system/Strings.h"

#include <algorithm>
#include <cmath>

namespace Plugin {

OutputPlugin::OutputPlugin() = default;

// The binding goes first and saves the section with every parameter still
// alive.
OutputPlugin::~OutputPlugin()
{
    // A destructor is noexcept by default, so an exception leaving reset() would end the process.
    try {
        binding_.reset();
    } catch (...) {
        // The settings file is gone already; there is nothing left to save to.
    }
}

// A plug-in with FlagSetting has its panel shown in the save dialog, so it has to override this;
// pressSettingButton lets the exception through.
void OutputPlugin::showSetting(OutputService&)
{
    throw System::Exception::message("Plugin::OutputPlugin::showSetting", "not implement.");
}

namespace {

// The first argument is the file, the second what reads it.
constexpr const wchar_t* InputFileRefusedText =
    L"このファイルはプロジェクトが読み込んでいるため出力先にできません\n%ls\n\n読み込んでいるもの: %ls";
constexpr const wchar_t* CompletionSoundUser = L"ファイル出力完了時のサウンド";
// The argument is the file's name.
constexpr const wchar_t* ReplaceFileText = L"%ls は既に存在します。\n置き換えますか?";

} // namespace

bool OutputPlugin::askSaveFileName(OutputService& service, std::wstring& path, bool single)
{
    OutputWindowLink* window = service.windowLink();
    if (!window)
        return false;
    // A single file is asked about replacing here, after the check of the
    // project's own files: a name that will be refused is never offered for
    // replacing first. Refused or not replaced, the dialog comes back with
    // the name, to be corrected, when a person answers it.
    do {
        if (!window->showSaveFileDialog(path, fileFilter, name, single, false,
                                        (flags & FlagSetting) ? this : nullptr))
            return false;
        // Without `single` the chosen name is not itself the file written, so neither the input
        // check nor the replace question applies to it.
        if (!single)
            return true;
        // `continue` in a do-while jumps to the condition, so a refused name still passes
        // asksAgainAfterRefusal and cannot loop when no person answers.
        if (refusesInputFile(service, path, currentProjectInputs()))
            continue;
        // A name with no file behind it is accepted without a question. Otherwise only OK accepts
        // it, and Cancel is the default.
        if (!System::FileName::isFile(path) ||
            window->showWarning(System::String::format(ReplaceFileText, System::FileName::getFileName(path).c_str()),
                                true, true))
            return true;
    } while (asksAgainAfterRefusal(service));
    // The caller gets the same false as for a cancelled dialog, although `path` now holds the
    // refused name.
    return false;
}

bool OutputPlugin::asksAgainAfterRefusal(OutputService& service)
{
    const OutputWindowLink* window = service.windowLink();
    if (window && window->answeredByPerson())
        return true;
    System::Log::warn("Plugin::OutputPlugin::asksAgainAfterRefusal", "%s",
                      "no one answers the save dialog: the export ends at the refused name.");
    return false;
}

std::vector<Edit::ProjectInput> OutputPlugin::currentProjectInputs()
{
    auto* edit = Edit::EditService::instance();
    return edit ? Edit::listProjectInputs(edit->project) : std::vector<Edit::ProjectInput>{};
}

bool OutputPlugin::refusesInputFile(OutputService& service, const std::wstring& path,
                                    const std::vector<Edit::ProjectInput>& inputs)
{
    // The completion sound is compared only when the project does not use the file, so the message
    // names a single user.
    std::wstring user = Edit::findProjectInput(inputs, path);
    auto* edit = Edit::EditService::instance();
    if (user.empty() && edit && !edit->settings.outputCompleteSoundFile.empty() &&
        System::FileName::isSameFile(edit->settings.outputCompleteSoundFile, path))
        user = Edit::translateMessageText(CompletionSoundUser);
    if (user.empty())
        return false;
    const std::wstring text = System::String::format(InputFileRefusedText, path.c_str(), user.c_str());
    System::Log::warn("Plugin::OutputPlugin::refusesInputFile", L"%ls", text.c_str());
    // Without a window the refusal is only logged, but it still counts.
    if (OutputWindowLink* window = service.windowLink())
        window->showWarning(text, false, false);
    return true;
}

std::wstring OutputPlugin::pressSettingButton(OutputService& service)
{
    showSetting(service);
    return getSettingText();
}

std::wstring OutputPlugin::getSettingText() const
{
    return name;
}

void OutputPlugin::bindSettings(const std::string&) {}

void OutputPlugin::setRegistrationIndex(int index)
{
    registrationIndex = index;
    sectionName = "Output." + System::toUtf8(name);
    section_ = std::make_unique<System::Config::Section>(sectionName.c_str());
    orderParameter_ = std::make_unique<System::Config::Int>(*section_, "order", &order, index);
    auto& file = System::GlobalSetting::get();
    // Loading comes after "order" joined the section, so a stored value can replace the default
    // `index`. Subclasses bind last, when `sectionName` is set.
    section_->load(file);
    binding_ = std::make_unique<System::Config::SectionBinding>(*section_, file);
    bindSettings(sectionName);
}

std::wstring OutputPlugin::getInfoText() const
{
    if (!(flags & (FlagVideo | FlagAudio)))
        return {};
    auto* edit = Edit::EditService::instance();
    if (!edit || !edit->currentScene())
        return {};
    const Edit::Scene& scene = *edit->currentScene();
    std::wstring text = System::String::format(L"%dx%d / ", scene.width, scene.height);
    // The separator at the end stays, because getPanelText appends the settings text directly.
    if (flags & FlagSingleImage)
        return text;
    const bool rated = scene.videoRate > 0 && scene.videoScale > 0;
    if (flags & FlagVideo)
        text += (rated ? Edit::formatFrameRate(scene.videoRate, scene.videoScale) : System::String::shortDecimal(0.0))
                + L"fps / ";
    if (flags & FlagAudio)
        text += System::String::shortDecimal(scene.audioRate / 1000.0) + L"khz / ";

    const int last = scene.lastFrame < 0 ? 0 : scene.lastFrame;
    int first = 0, count = last + 1;
    const bool selected = scene.frameSelectionStart >= 0 && scene.frameSelectionEnd >= 0;
    // Both ends belong to the selection, hence the + 1: frames 30 to 89 of a scene whose last
    // frame is 299 give a count of 60, which at 30/1 reads 00:02.00.
    if (selected) {
        first = std::clamp<int>(scene.frameSelectionStart, 0, last);
        count = std::clamp<int>(scene.frameSelectionEnd, 0, last) - first + 1;
    }
    const double seconds = rated ? double(count) * scene.videoScale / scene.videoRate : 0.0;
    // The sign is printed apart from the digits, since an end before the start makes the count
    // negative: 20 to 9 gives -10 frames, at 30/1 shown as -00:00.33. Minutes do not roll over
    // into hours, so 3725 seconds read 62:05.00.
    const double magnitude = std::fabs(seconds);
    const long long whole = static_cast<long long>(magnitude);
    const long long hundredths = static_cast<long long>(magnitude * 100.0) % 100;
    text += System::String::format(L"%ls%02lld:%02lld.%02lld", seconds < 0 ? L"-" : L"", whole / 60, whole % 60,
                                    hundredths);
    if (selected)
        text += L"(選択範囲)";
    text += L" / ";
    return text;
}

} // namespace Plugin
