#pragma once

#include "plugin/OutputFile.h"
#include "plugin/OutputPlugin.h"
#include "system/AlignedBuffer.h"
#include "system/Config.h"
#include "system/File.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Plugin {

class OutputService;

// A RIFF part of an AVI file ends once its size passes this many bytes
// (just under 2 GB, where the 32-bit offsets of older readers end).
constexpr uint64_t AviRiffLimit = 0x7DFFFFFF;

// The scene, or its frame selection, as an uncompressed AVI file with
// interleaved video and sound. "VideoType" and "AudioType" of its settings
// section pick the pixel and sample formats.
class AviFileSave : public OutputPlugin {
public:
    // The names of the two settings, in the settings line and dialog.
    static constexpr const wchar_t* VideoLabel = L"映像";
    static constexpr const wchar_t* AudioLabel = L"音声";

    // The choices the settings dialog offers; the two 64-bit video types
    // are reached by editing the settings file only.
    static const std::vector<std::wstring>& videoTypes();
    static const std::vector<std::wstring>& audioTypes();

    AviFileSave();
    ~AviFileSave() override;
    std::shared_ptr<OutputFile> createOutputFile(OutputService& service) override;
    void showSetting(OutputService& service) override;
    std::wstring getSettingText() const override;
    void bindSettings(const std::string& name) override;

    std::wstring videoType = L"RGB24bit";
    std::wstring audioType = L"PCM16bit";
    // Bytes after which a RIFF part ends (AviRiffLimit);
    // tests lower it to reach the OpenDML layout with small files.
    uint64_t riffLimit = AviRiffLimit;

private:
    std::unique_ptr<System::Config::Section> section_;
    std::unique_ptr<System::Config::String> videoParameter_;
    std::unique_ptr<System::Config::String> audioParameter_;
    std::unique_ptr<System::Config::SectionBinding> binding_;
};

// The formats a "VideoType" text stands for: the frame's read-back format,
// its bits per pixel and the DIB compression code (also the video stream
// header's handler). Unknown texts give 24-bit RGB.
struct AviVideoFormat {
    uint32_t imageFormat;
    uint16_t bitsPerPixel;
    uint32_t compression;
};
AviVideoFormat aviVideoFormat(const std::wstring& videoType);
// Format tag 3 (32-bit float) for "PCM(float)32bit", else 1 (16-bit).
uint32_t aviAudioFormatTag(const std::wstring& audioType);

// One export to an AVI file. The file starts as a RIFF 'AVI ' with an
// 'idx1' index; once a RIFF grows past the size limit the file switches to
// the OpenDML layout: further RIFF 'AVIX' parts, each ending its 'movi'
// with standard indexes ('ix00', 'ix01') that super indexes ('indx') in the
// stream headers point to.
//
// The bytes go to a temporary file beside the target that replaces it only
// once complete (also after an abort, which leaves a valid shorter file);
// an exception discards it, so a failed export keeps the earlier file, and
// exporting over a source the scene is reading never truncates it.
//
// A frame or frame sound that cannot be rendered is written as a
// zero-filled frame or as silence of that frame's length, so the video
// never shifts against the sound.
class AviFileSaveFile : public OutputFile {
public:
    // Super index room: at most this many RIFF parts.
    static constexpr uint32_t MaxRiffCount = 100;
    // Frames rendered ahead of the one being written. Two: the next frame
    // renders while this one is written, and the export's read-back
    // pipeline already overlaps each frame's device work with the next
    // frame's recording; every further cached frame is a whole frame more
    // in memory.
    static constexpr int VideoPrefetch = 2;
    static constexpr int AudioPrefetch = 4;

    AviFileSaveFile(std::wstring path, OutputService& service, const AviFileSave& plugin);
    ~AviFileSaveFile() override;

    bool save() override;

private:
    struct ChunkEntry {
        uint64_t position; // of the chunk header
        uint32_t size;     // data bytes
        uint16_t stream;   // 0 video, 1 audio
        uint8_t notKeyFrame;
    };

    void resolveFormats();
    void writeHeaders();
    void writeFrame(int frame);
    void writeChunk(uint32_t code, const void* data, uint32_t size, uint16_t stream);
    void changeRiffChunk();
    void closeRiff();
    void writeStandardIndex(uint16_t stream, uint32_t duration, uint32_t entryCount);
    void writeAlignmentJunk();
    void write(const void* data, size_t size);
    void writeCode(uint32_t code);
    void write32(uint32_t value);
    // A list or chunk whose size is patched later: returns where the size
    // field is.
    uint64_t beginList(uint32_t listCode, uint32_t type);
    uint64_t beginChunk(uint32_t code);
    void patchSize(uint64_t sizeField);
    void rewrite(uint64_t position, const void* data, size_t size);

    const AviFileSave& plugin_;
    uint64_t riffLimit_;

    AviVideoFormat video_{};
    uint32_t audioTag_ = 1;
    uint16_t bitsPerSample_ = 16;
    uint16_t channels_ = 2;
    uint16_t blockAlign_ = 4;
    uint32_t frameBytes_ = 0; // biSizeImage of one frame

    System::File file_;
    uint64_t position_ = 0;

    uint64_t riffSize_ = 0;     // size fields to patch
    uint64_t moviSize_ = 0;
    uint64_t moviPosition_ = 0; // of the current 'movi' code
    uint64_t riffStart_ = 0;
    uint32_t riffIndex_ = 0;
    uint32_t framesBeforeRiff_ = 0;
    uint32_t samplesBeforeRiff_ = 0;
    bool openDml_ = false;

    uint64_t mainHeaderPosition_ = 0;
    std::array<uint64_t, 2> streamHeaderPosition_{};
    std::array<uint64_t, 2> superIndexPosition_{}; // of the placeholder chunk's code
    uint64_t odmlPosition_ = 0;                    // likewise

    std::array<uint8_t, 56> mainHeader_{};
    std::array<std::array<uint8_t, 64>, 2> streamHeader_{};
    std::array<std::vector<uint8_t>, 2> superIndex_;
    std::array<uint8_t, 260> odml_{};

    uint32_t videoFrames_ = 0;
    uint32_t audioSamples_ = 0;
    uint32_t largestVideoChunk_ = 0;
    uint32_t largestAudioChunk_ = 0;
    std::vector<ChunkEntry> chunks_;

    System::AlignedBuffer conversion_;
    std::vector<uint8_t> silence_;
};

} // namespace Plugin
