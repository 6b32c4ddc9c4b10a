#pragma once

#include "media/WaveFormat.h"
#include "system/DataBuffer.h"

#include <cstdint>
#include <memory>

namespace Platform::Codec {
class AudioStream;
}

namespace Media {

// Decodes one compressed sound stream of an AVI or WAV file into 16-bit PCM
// with the source's channel count and rate.
//
// The reader stores the stream's WAVEFORMATEX (with its extra bytes) in
// `sourceFormat` and calls initialize. Then, in rounds, it appends
// compressed bytes (insertSourceData, or straight into sourceSpace followed
// by addSourceData) and calls decode; afterwards `header.destinationUsed`
// bytes of PCM lie at the start of the destination buffer and what the
// codec did not take waits at the start of the source buffer. Each decode
// overwrites the previous PCM. Not thread-safe: one reader calls it under
// its file's lock.
class AudioDecompressor {
public:
    // The conversion header: the source and destination buffers with their
    // used counts.
    struct StreamHeader {
        uint8_t* source = nullptr;
        uint32_t sourceLength = 0; // bytes waiting
        uint32_t sourceLengthUsed = 0;
        uint8_t* destination = nullptr;
        uint32_t destinationLength = 0;
        uint32_t destinationLengthUsed = 0;
    };

    AudioDecompressor();
    ~AudioDecompressor();
    AudioDecompressor(const AudioDecompressor&) = delete;
    AudioDecompressor& operator=(const AudioDecompressor&) = delete;

    // False when there is no source format, when its channel count (1 to 8)
    // or rate (1 to 768000) is out of range, or when no decoder takes it.
    bool initialize();

    // Appends compressed bytes; more than the source buffer holds throws
    // "not enough source buffer." and appends nothing.
    void insertSourceData(const void* bytes, uint32_t count);
    // The free room after the waiting bytes, for reading file data straight
    // in; addSourceData then counts what was written (same check).
    uint8_t* sourceSpace();
    uint32_t sourceSpaceSize() const;
    void addSourceData(uint32_t count);
    // Drops the waiting bytes and whatever the codec holds between calls,
    // for a jump to another place in the stream.
    void discardSourceData();

    // Converts what is waiting; a failing codec throws "acmStreamConvert
    // failed." with the code in the note.
    void decode();

    const uint8_t* decodedData() const { return destinationBuffer.data(); }
    bool isPrepared() const { return prepared; }

    System::DataBuffer sourceFormat;
    WaveFormatEx outputFormat{};
    StreamHeader header;
    bool prepared = false;
    System::DataBuffer sourceBuffer;
    System::DataBuffer destinationBuffer;
    uint32_t decodedBytes = 0;

private:
    void closeStream();

    std::unique_ptr<Platform::Codec::AudioStream> stream_;
};

} // namespace Media
