#pragma once

#include "media/AudioBlockBuffer.h"
#include "media/ImageBuffer.h"
#include "system/AlignedBuffer.h"

#include <mutex>

namespace Plugin {

// The scratch area that the video reads of the AVI, BMP, TGA and input
// plug-in readers borrow: the source bytes of one frame and the header that
// describes them. A reader holds `mutex` for the whole read, so all frame
// reads of all files are serialised and the memory is reused from frame to
// frame instead of being allocated for each one.
struct SharedFileBuffer {
    std::mutex mutex;
    System::AlignedBuffer buffer;
    Media::BitmapInfoHeader header{};
};

// The scratch area that the audio reads of the AVI, WAV and input plug-in
// readers borrow: one second of interleaved source sound and its format,
// from which the block buffer is made. Held under `mutex` for a whole read.
struct SharedFileAudioBuffer {
    std::mutex mutex;
    Media::InterleavedAudio audio;

    // Sets the format and makes exactly one second of zeroed sound
    // (channels * bits / 8 * rate bytes), the capacity rounded up to a
    // multiple of 32 bytes. Call with the mutex held.
    void prepareSecond(uint32_t formatTag, uint32_t sampleRate, uint32_t bitsPerSample, uint32_t channels);
};

// The process-wide records, made on first use and kept until the program
// ends, so that readers work before and after the cache service runs.
SharedFileBuffer& sharedFileBuffer();
SharedFileAudioBuffer& sharedFileAudioBuffer();

} // namespace Plugin
