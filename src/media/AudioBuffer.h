#pragma once

#include "system/AlignedBuffer.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Media {

struct RawAudioBuffer;

// Sound as one or two planar channels of 32-bit float samples (full scale
// +-1.0). Each channel's memory is the sample count times 4 rounded up to 32
// bytes, so every loop may run over whole groups of 8 samples; the values
// past the sample count mean nothing. A mono buffer answers every request
// for its second channel with its first.
class AudioBuffer {
public:
    // The band count getSpectrum returns at most, and the bins of
    // getSpectrumFrame.
    static constexpr uint32_t SpectrumBins = 1024;

    AudioBuffer() = default;
    AudioBuffer(AudioBuffer&&) noexcept = default;
    AudioBuffer& operator=(AudioBuffer&&) noexcept = default;
    AudioBuffer(const AudioBuffer&) = delete;
    AudioBuffer& operator=(const AudioBuffer&) = delete;

    // Room for `samples` per channel, contents not cleared. A channel count
    // of 2 makes a stereo buffer, anything else a mono one (whose second
    // channel memory is freed). Throws the out-of-memory error.
    void allocate(uint32_t samples, int32_t channels);

    void clear();
    // Zeroes the samples from `index` to the end; nothing when index >= samples.
    void clearFrom(uint32_t index);

    std::unique_ptr<AudioBuffer> clone() const;

    // Copies source samples [begin, end) to this buffer from `index` on,
    // channel by channel with the mono rule on both sides. The count is cut
    // to what both buffers hold. Returns index + the count copied.
    uint32_t copyFrom(uint32_t index, const AudioBuffer& source, uint32_t begin, uint32_t end);

    // channel 0 += leftGain * source channel 0, channel 1 += rightGain *
    // source channel 1, as fused multiply-adds over the shorter length (a
    // mono destination receives both products).
    void mix(const AudioBuffer& source, float leftGain, float rightGain);

    // Interleaves into `raw`, whose format tag, bits, channels and bytes per
    // frame the caller has set: 16-bit integer stereo, float stereo or float
    // mono (left + right). Throws "audio format not supported." otherwise.
    void convertTo(RawAudioBuffer& raw) const;

    float* getChannel(bool second);
    const float* getChannel(bool second) const;

    // min(bands, 1024) band levels of the sound, at least one band.
    std::vector<float> getSpectrum(uint32_t bands) const;
    // The 1024 bin magnitudes of the last 2048-sample window, mixed to mono.
    std::vector<float> getSpectrumFrame() const;

    bool empty() const { return samples == 0; }

    System::AlignedBuffer left;
    System::AlignedBuffer right;
    int32_t channels = 0;
    uint32_t samples = 0;
};

} // namespace Media
