// The information tooltip of the media inputs.
#include "effect/InputMovieEffect.h"

#include <algorithm>
#include <cmath>

#include "edit/DialogText.h"
#include "edit/EditLinks.h"
#include "edit/EditService.h"
#include "edit/FrameRate.h"
#include "effect/EffectItemFile.h"
#include "effect/EffectItemInteger.h"
#include "effect/InputFileSource.h"
#include "effect/SceneLookup.h"
#include "effect/SettingControlLink.h"
#include "system/ShortDecimal.h"
#include "system/Strings.h"

namespace Effect {

namespace {

// An unknown code gives an empty string rather than null, so the result can go straight into a %ls
// format. The pointers refer to literals and need no freeing.
const wchar_t* videoFormatName(int32_t code)
{
    switch (code) {
    case InputFileFacts::FormatHF64:
        return L"RGBA64bit(HF64)";
    case InputFileFacts::FormatPA64:
        return L"RGBA64bit(PA64)";
    case InputFileFacts::FormatYC48:
        return L"YC48";
    case InputFileFacts::FormatRGB32:
        return L"RGB32bit";
    case InputFileFacts::FormatRGB24:
        return L"RGB24bit";
    case InputFileFacts::FormatYUY2:
        return L"YUY2";
    default:
        return L"";
    }
}

const wchar_t* audioFormatName(int32_t tag)
{
    switch (tag) {
    case InputFileFacts::TagPcm:
        return L"PCM";
    case InputFileFacts::TagFloat:
        return L"PCM(float)";
    default:
        return L"";
    }
}

// Hours, minutes and seconds of two digits each; fractions dropped. Lengths
// beyond any real media are shown at a bound rather than overflowing.
std::wstring totalTime(double seconds)
{
    constexpr double bound = 1e12;
    wchar_t buffer[16];
    // Infinity and NaN are shown as zero, not at the bound; std::clamp alone would let NaN
    // through.
    System::String::formatTime(buffer, std::isfinite(seconds) ? std::clamp(seconds, -bound, bound) : 0.0);
    return buffer;
}

} // namespace

// Asks the source directly and leaves the stored facts alone, so it needs no lock and does not
// alter what the position methods read.
std::optional<std::wstring> InputMovieEffect::getInformationText() const
{
    if (!fileItem || fileItem->path.empty())
        return std::nullopt;
    const std::wstring& path = fileItem->path;
    InputFileSource* source = InputFileSource::current();
    InputFileFacts facts;
    double length = 0.0, frameRate = 0.0;
    // When the file cannot be read or its timing worked out, the bare path is still returned, so
    // the tooltip at least names the file. The length follows mediaMode: samples over sample rate
    // for audio, frames over frame rate otherwise.
    if (!source || !source->getInputFile(path, mediaMode, facts) || !fileTiming(facts, length, frameRate))
        return path;
    // The path is appended, never formatted: it may be long and hold "%".
    std::wstring text = path;
    using Edit::translateMessageText;
    namespace InfoText = Edit::InfoText;
    text += L"\n" + translateMessageText(InfoText::TotalTime) + L": " + totalTime(length) + L"\n";
    // The stream lines depend on the file's flags and not on mediaMode, so a file with both
    // streams gets both lines even in an audio input. The temporary strings behind c_str() live
    // until the whole expression ends, which covers the format call.
    if (facts.flags & InputFileFacts::FlagVideo)
        text += translateMessageText(InfoText::Video) +
                System::String::format(L": %d x %d / %lsfps / %ls\n", facts.width, facts.height,
                                       Edit::formatFrameRate(facts.videoRate, facts.videoScale).c_str(),
                                       videoFormatName(facts.videoFormat));
    // The sample rate is shown in thousands: 44100 becomes 44.1. The division by 1000.0 keeps the
    // fraction that an integer division would drop.
    if (facts.flags & InputFileFacts::FlagAudio)
        text += translateMessageText(InfoText::Audio) +
                System::String::format(L": %lskhz / %dch / %ls%dbit\n",
                                       System::String::shortDecimal(facts.sampleRate / 1000.0).c_str(), facts.channelCount,
                                       audioFormatName(facts.audioFormatTag), facts.bitsPerSample);
    text += translateMessageText(InfoText::Plugin) + L": " + facts.pluginName;
    return text;
}

// The result tells whether there was something to show. A scene input is handled first and never
// reaches the file text.
bool InputMovieEffect::getInformation()
{
    Edit::EditService* edit = Edit::EditService::instance();
    if (sceneItem) {
        // Zero means that no scene is chosen, so it is not looked up.
        const Edit::Scene* scene = sceneItem->value != 0 ? findScene(sceneItem->value) : nullptr;
        if (!scene)
            return false;
        // Without an edit service nothing is displayed, yet a scene that was found still counts as
        // success.
        if (edit)
            edit->showSceneInfo(*scene);
        return true;
    }
    const std::optional<std::wstring> text = getInformationText();
    if (!text)
        return false;
    showFileActionTip(*text);
    return true;
}

} // namespace Effect
