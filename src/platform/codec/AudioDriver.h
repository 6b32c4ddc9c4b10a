#pragma once

#include "platform/codec/AudioFormat.h"

#include <cstdint>
#include <map>

namespace Platform::Codec {

// One decoder able to read a format: what an installed compression driver
// is to the audio compression manager.
struct AudioDriver {
    const void* codec = nullptr; // the FFmpeg decoder
    explicit operator bool() const { return codec != nullptr; }
};

// The decoders for a format, by priority (lower first). A WAVE format tag
// finds its codec through FFmpeg's RIFF tag table; WAVE_FORMAT_EXTENSIBLE
// uses the tag of its sub-format GUID. Plain integer and float PCM (tags 1
// and 3) need no decoder and find none. Each format is looked up once per
// process; the table is shared by all threads.
std::map<uint32_t, AudioDriver> findAudioDrivers(const AudioFormat& format);

// The name of the decoder, for log lines.
const char* audioDriverName(const AudioDriver& driver);

} // namespace Platform::Codec
