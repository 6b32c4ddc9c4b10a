#include "plugin/SharedFileBuffer.h"

#include <cstring>

namespace Plugin {

void SharedFileAudioBuffer::prepareSecond(uint32_t formatTag, uint32_t sampleRate, uint32_t bitsPerSample,
                                          uint32_t channels)
{
    audio.formatTag = formatTag;
    audio.sampleRate = sampleRate;
    audio.bitsPerSample = bitsPerSample;
    audio.channels = channels;
    audio.frames = sampleRate;
    const uint64_t bytes = uint64_t(channels) * (bitsPerSample / 8) * sampleRate;
    const uint64_t rounded = (bytes + 31) / 32 * 32;
    // Readers bound the format before they get here; this keeps a bad one
    // from wrapping the 32-bit sizes all the same.
    if (rounded > UINT32_MAX) {
        audio.bytes.allocMemory(0);
        return;
    }
    audio.bytes.allocMemory(uint32_t(rounded));
    if (rounded > 0)
        std::memset(audio.bytes.data(), 0, size_t(rounded));
    audio.bytes.allocMemory(uint32_t(bytes));
}

SharedFileBuffer& sharedFileBuffer()
{
    static SharedFileBuffer buffer;
    return buffer;
}

SharedFileAudioBuffer& sharedFileAudioBuffer()
{
    static SharedFileAudioBuffer buffer;
    return buffer;
}

} // namespace Plugin
