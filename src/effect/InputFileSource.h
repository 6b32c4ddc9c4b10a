#pragma once

#include <cstdint>
#include <string>

namespace Effect {

// What an opened media file reports to the media inputs.
struct InputFileFacts {
    enum : uint32_t {
        FlagVideo = 1,
        FlagAudio = 2,
        FlagTrackInfo = 4,
    };
    // Video format codes.
    enum : int32_t {
        FormatHF64 = 10,
        FormatPA64 = 11,
        FormatYC48 = 13,
        FormatRGB32 = 87,
        FormatRGB24 = 88,
        FormatYUY2 = 107,
    };
    // Audio format tags.
    enum : int32_t {
        TagPcm = 1,
        TagFloat = 3,
    };

    uint32_t flags = 0;
    int32_t frameCount = 0;
    int32_t videoFormat = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t videoRate = 0;
    int32_t videoScale = 0;
    int32_t videoTrackCount = 0;
    int64_t audioSampleCount = 0;
    int32_t audioFormatTag = 0;
    int32_t bitsPerSample = 0;
    int32_t channelCount = 0;
    int32_t sampleRate = 0;
    int32_t audioTrackCount = 0;
    // The display name of the input plug-in that opened the file.
    std::wstring pluginName;
};

// The input service as the media inputs reach it: the open-file cache and
// the program-wide media information generation counter. The input service
// is built by the plug-in host after the effect library; it registers itself
// here when it is made and clears the registration before it goes. Without
// one no media file can be read.
class InputFileSource {
public:
    enum : int32_t {
        ModeVideo = 1,
        ModeAudio = 2,
    };

    virtual ~InputFileSource() = default;

    // Opens (or finds in the open-file cache) the file for that media mode;
    // false when the path is empty, the file cannot be opened or it does not
    // offer that kind of media. Called from render workers as well as from
    // the user-interface thread.
    virtual bool getInputFile(const std::wstring& path, int32_t mode, InputFileFacts& out) = 0;
    // The counter that the cache-clearing command and the input plug-in
    // settings dialog advance; readers compare it with the value they
    // stored. Never 0: 0 marks facts that were never read.
    virtual int32_t mediaGeneration() const = 0;
    // Whether a reader takes files with the path's extension as video or as
    // sound.
    virtual bool isMediaFileName(const std::wstring& path) const = 0;

    // The registered source, or null.
    static InputFileSource* current();
    static void setCurrent(InputFileSource* source);
};

} // namespace Effect
