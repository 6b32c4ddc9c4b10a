#pragma once

#include <cstdint>
#include <memory>

namespace Media {
class ImageBuffer;
class AudioBlockBuffer;
} // namespace Media

namespace Plugin {

class InputPlugin;

// One open media file (or one track of it), made by a reader. Every field
// is zero where it does not apply. Files refer to their reader without
// owning it, so every file goes before its reader.
class InputFile {
public:
    static constexpr uint32_t FlagVideo = 1;
    static constexpr uint32_t FlagAudio = 2;
    static constexpr uint32_t FlagMultiTrack = 4;
    static constexpr uint32_t FlagTimeToFrame = 8;

    static constexpr int32_t SampleFormatPcm = 1;
    static constexpr int32_t SampleFormatFloat = 3;
    // The largest sound a reader takes: one second of it is made whole in
    // memory for every read.
    static constexpr uint32_t MaxChannels = 8;
    static constexpr uint32_t MaxSampleRate = 768000;
    static constexpr uint32_t MaxBitsPerSample = 64;

    InputFile() = default;
    virtual ~InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // The frame in the file's image format and size.
    virtual std::shared_ptr<Media::ImageBuffer> readVideo(int32_t frame);
    // Exactly one second of sound from sample block × sample rate; silence
    // beyond the end.
    virtual std::shared_ptr<Media::AudioBlockBuffer> readAudio(int32_t block);
    // rate × seconds ÷ scale, rounded half away from zero, within the
    // frames of the file.
    virtual int32_t timeToFrame(double seconds);

    bool hasVideo() const { return (flags & FlagVideo) != 0; }
    bool hasAudio() const { return (flags & FlagAudio) != 0; }
    // Video of two frames or more.
    bool isMovie() const { return hasVideo() && frameCount >= 2; }

    InputPlugin* reader = nullptr;
    uint32_t flags = 0;
    int32_t frameCount = 0;
    int32_t imageFormat = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t rate = 0;
    uint32_t scale = 0;
    int32_t videoTrackCount = 0;
    int64_t audioSampleCount = 0;
    int32_t sampleFormat = 0;
    int32_t bitsPerSample = 0;
    int32_t channels = 0;
    int32_t sampleRate = 0;
    int32_t audioTrackCount = 0;
    // What of the file's declared contents the reader could not find (a
    // file cut short); empty when it read the whole file. The file still
    // serves what was read.
    std::wstring partlyRead;
};

} // namespace Plugin
