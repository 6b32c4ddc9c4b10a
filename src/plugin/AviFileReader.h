#pragma once

#include "media/AudioDecompressor.h"
#include "media/RiffFile.h"
#include "media/VideoDecompressor.h"
#include "plugin/DecodedAudioCursor.h"
#include "plugin/InputFile.h"
#include "plugin/InputPlugin.h"
#include "system/File.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Plugin {

// One open AVI or AVI 2.0 (OpenDML) file: a frame index and an audio chunk
// index built at open, video decoded through a decompressor unless stored
// uncompressed, compressed sound decoded through the audio decompressor.
//
// Everything in the file is outside input: index entries are checked
// against the file's size at open (an entry past the end becomes a dropped
// frame or is cut to what the file holds), and reads never run past a
// buffer whatever the headers say.
class AviFileInput : public InputFile {
public:
    struct VideoEntry {
        int64_t offset = 0;
        uint32_t size = 0;
        bool notKeyFrame = false;
    };
    struct AudioEntry {
        int64_t position = 0; // byte of the audio stream where the chunk begins
        int64_t offset = 0;
        uint32_t size = 0;
    };

    // The walk of the headers and indexes; exists only while a file opens.
    class FileParse {
    public:
        explicit FileParse(AviFileInput& input);
        // Throws on structural errors ("invalid RIFF file.", "AVI chunk not
        // found.", "hdrl chunk not found.", "movi chunk not found.") and on
        // read and seek failures.
        void open(const std::wstring& path);
        void getVideoStreamHeader(const uint8_t* header, uint16_t prefix);
        void getAudioStreamHeader(const uint8_t* header, uint16_t prefix);

    private:
        void readStreamHeader(uint32_t streamNumber);
        void readSuperIndex(bool video);
        void readStandardIndexes();
        void readIdx1();
        void scanMovi();
        void finishAudioIndex(uint64_t byteSum);
        bool readChunkWhole(const Media::RiffFile::Chunk& chunk, System::DataBuffer& out);
        // The format chunk of the current stream list, read whole; false
        // (logged under `place` when too large) when there is none to use.
        bool readStreamFormat(const char* place, System::DataBuffer& format);
        bool dataInsideFile(int64_t offset, uint64_t size) const;
        void addVideoEntry(int64_t offset, uint32_t size, bool notKeyFrame);
        void addAudioEntry(int64_t offset, uint32_t size, uint64_t& byteSum);

        AviFileInput& input_;
        System::File file_;
        std::unique_ptr<Media::RiffFile> riff_;
        Media::RiffFile::Chunk riffChunk_, hdrlChunk_, strlChunk_, moviChunk_, chunk_;
        std::vector<uint64_t> indexOffsets_;
        uint16_t videoPrefix_ = 0;
        uint16_t audioPrefix_ = 0;
        uint64_t videoIndexExpected_ = 0;
        uint64_t audioIndexExpected_ = 0;
        bool openDml_ = false;
        int64_t fileSize_ = 0;
        uint32_t videoLength_ = 0; // stream header length, before it is checked
        bool videoTopDown_ = false;
        // What the index points at outside the file: frames kept as
        // dropped ones, sound bytes kept as silence.
        uint64_t videoOutside_ = 0;
        uint64_t audioBytesIndexed_ = 0;
        uint64_t audioBytesHeld_ = 0;
    };

    AviFileInput() = default;
    ~AviFileInput() override;

    // Parses the file and sets up the decoders; false when neither video
    // nor sound is usable. Throws what the parse throws.
    bool openFile(const std::wstring& path);

    std::shared_ptr<Media::ImageBuffer> readVideo(int32_t frame) override;
    std::shared_ptr<Media::AudioBlockBuffer> readAudio(int32_t block) override;

    // Four-character codes compared as the AVI headers use them: letters
    // without case, "DIB " standing for uncompressed RGB (code 0).
    static bool sameCode(uint32_t a, uint32_t b);
    static uint32_t normalizeCode(uint32_t code);

private:
    bool setupVideo();
    bool setupAudio();
    int32_t lastNonEmptyFrame(int32_t frame) const;
    void readFrameData(const VideoEntry& entry, System::AlignedBuffer& buffer, uint32_t minimumSize);
    int64_t audioStartByte(int32_t block) const;
    void fillAudioDirect(uint8_t* out, uint64_t need, int64_t startByte);
    void fillAudioDecoded(uint8_t* out, uint64_t need, int32_t block);

    System::File videoFile_;
    System::File audioFile_;
    std::wstring path_;
    std::vector<VideoEntry> videoIndex_;
    std::vector<AudioEntry> audioIndex_;
    Media::VideoDecompressor videoDecompressor_;
    Media::AudioDecompressor audioDecompressor_;
    bool videoDecompressorOpen_ = false;
    bool audioDecompressorOpen_ = false;
    Media::BitmapInfoHeader outputHeader_{};
    bool videoTopDown_ = false;
    uint32_t codecCode_ = 0;
    int32_t lastDecodedFrame_ = -256;

    Media::WaveFormatEx audioFormat_{};
    uint32_t sourceBlockAlign_ = 0;
    uint64_t indexedBlockCount_ = 0;
    uint32_t audioRate_ = 0;
    uint32_t audioScale_ = 0;
    uint32_t audioLength_ = 0;
    uint32_t nextAudioChunk_ = 0;
    uint32_t nextAudioChunkOffset_ = 0; // inside that chunk, for a chunk fed in parts
    DecodedAudioCursor decoded_;
    int32_t lastAudioBlock_ = -256;
};

// The built-in reader of AVI and AVI 2.0 files.
class AviFileReader : public InputPlugin {
public:
    AviFileReader();
    std::shared_ptr<InputFile> open(const std::wstring& path, uint32_t track) override;
};

} // namespace Plugin
