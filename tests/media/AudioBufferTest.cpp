/*
 * Pins down the sample arithmetic of audio buffers: memory layout, clearing, copying, mixing and
 * the conversion to and from interleaved bytes. Expected values are written out by hand or
 * computed in the test with plain scalar code, and mostly compared bit for bit. Several tests
 * start from a ramp whose values tell where each sample came from. The tests share helpers but no
 * state, so they can run in any order.
 */
#include "media/AudioBlockBuffer.h"
#include "media/AudioBuffer.h"
#include "media/RawAudioBuffer.h"
#include "system/Log.h"

#include "support/ErrorText.h"
#include "support/LogLines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace Media;

namespace {

// The left channel ramps up from `base` and the right one is its negative, so a value tells both
// index and channel: with base 1, index 14 holds 15 and -15. In mono the right write must be
// skipped, because getChannel(true) then answers with the first channel and the ramp would be
// overwritten with negatives.
void fill(AudioBuffer& buffer, uint32_t samples, int channels, float base)
{
    buffer.allocate(samples, channels);
    for (uint32_t i = 0; i < samples; ++i) {
        buffer.getChannel(false)[i] = base + float(i);
        if (channels == 2)
            buffer.getChannel(true)[i] = -base - float(i);
    }
}

using ::Test::errorText;
using ::Test::LogLines;

} // namespace

TEST(AudioBuffer, AllocateRoundsChannelMemoryToWholeGroupsOfEight)
{
    AudioBuffer buffer;
    buffer.allocate(13, 2);
    EXPECT_EQ(buffer.samples, 13u);
    EXPECT_EQ(buffer.channels, 2);
    // size() counts bytes here: 13 samples round up to 16, and 16 floats of 4 bytes make 64.
    EXPECT_EQ(buffer.left.size(), 64u);
    EXPECT_EQ(buffer.right.size(), 64u);
    // 32 bytes are one group of eight floats, so groups start on aligned addresses.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.getChannel(true)) % 32, 0u);

    // Going mono frees the second channel; it answers with the first.
    buffer.allocate(9, 1);
    EXPECT_EQ(buffer.right.data(), nullptr);
    EXPECT_EQ(buffer.getChannel(true), buffer.getChannel(false));
}

TEST(AudioBuffer, ClearAndClearFrom)
{
    AudioBuffer buffer;
    fill(buffer, 20, 2, 1.0f);
    // The given index is the first one cleared: 14 keeps its 1 + 14 = 15, while 15 is already
    // zero.
    buffer.clearFrom(15);
    EXPECT_EQ(buffer.getChannel(false)[14], 15.0f);
    EXPECT_EQ(buffer.getChannel(true)[14], -15.0f);
    for (uint32_t i = 15; i < 20; ++i) {
        EXPECT_EQ(buffer.getChannel(false)[i], 0.0f);
        EXPECT_EQ(buffer.getChannel(true)[i], 0.0f);
    }
    buffer.clearFrom(20); // at the end: nothing
    buffer.clearFrom(100);
    EXPECT_EQ(buffer.getChannel(false)[0], 1.0f);
    buffer.clear();
    for (uint32_t i = 0; i < 20; ++i)
        EXPECT_EQ(buffer.getChannel(false)[i] + buffer.getChannel(true)[i], 0.0f);
}

TEST(AudioBuffer, CloneCopiesLayoutAndValues)
{
    AudioBuffer buffer;
    fill(buffer, 37, 2, 0.25f);
    auto copy = buffer.clone();
    ASSERT_EQ(copy->samples, 37u);
    ASSERT_EQ(copy->channels, 2);
    // Different addresses show that the clone owns its samples. The comparisons cover just the 37
    // samples in use, not the padding up to 40.
    EXPECT_NE(copy->getChannel(false), buffer.getChannel(false));
    EXPECT_EQ(0, std::memcmp(copy->getChannel(false), buffer.getChannel(false), 37 * 4));
    EXPECT_EQ(0, std::memcmp(copy->getChannel(true), buffer.getChannel(true), 37 * 4));
}

TEST(AudioBuffer, CopyFromCutsToBothBuffersAndAppliesTheMonoRule)
{
    // `returned` is the destination position behind the last copied sample, not a count. In the
    // first row 90 + 50 would reach 140, so ten samples fit and the result is 100. In the fifth,
    // the source ends at 64, which leaves 64 - 50 = 14. An empty or reversed range gives the index
    // back unchanged, but an index past the end comes back as the buffer's length.
    struct Case {
        uint32_t destSamples;
        int destChannels;
        int sourceChannels;
        uint32_t index, begin, end;
        uint32_t returned;
        uint32_t copied;
    } cases[] = {
        {100, 2, 2, 90, 0, 50, 100, 10},  // cut by the destination
        {100, 2, 2, 0, 10, 30, 20, 20},   // whole range
        {100, 2, 2, 5, 30, 30, 5, 0},     // empty range
        {100, 2, 2, 5, 40, 30, 5, 0},     // reversed range
        {100, 2, 2, 0, 50, 500, 14, 14},  // cut by the source's 64 samples
        {100, 2, 2, 120, 0, 10, 100, 0},  // index past the end
        {100, 1, 2, 0, 0, 10, 10, 10},
        {100, 2, 1, 0, 0, 10, 10, 10},
    };
    for (const Case& c : cases) {
        AudioBuffer source;
        fill(source, 64, c.sourceChannels, 1000.0f);
        AudioBuffer dest;
        dest.allocate(c.destSamples, c.destChannels);
        dest.clear();
        EXPECT_EQ(dest.copyFrom(c.index, source, c.begin, c.end), c.returned) << c.index << " " << c.begin;
        for (uint32_t i = 0; i < c.copied; ++i) {
            // A mono destination ends with the source's second channel.
            float left = c.destChannels == 1 ? source.getChannel(true)[c.begin + i] : source.getChannel(false)[c.begin + i];
            EXPECT_EQ(dest.getChannel(false)[c.index + i], left);
            EXPECT_EQ(dest.getChannel(true)[c.index + i], source.getChannel(true)[c.begin + i]);
        }
        // The sample right behind the copied range must still hold the zero from clear(), which
        // exposes a copy that runs one too far. Rows that reach the end of the destination have no
        // such sample.
        if (c.index + c.copied < c.destSamples) {
            EXPECT_EQ(dest.getChannel(false)[c.index + c.copied], 0.0f);
        }
    }
}

TEST(AudioBuffer, MixIsOneFusedMultiplyAddPerSampleOverTheShorterBuffer)
{
    // A fixed seed gives the same samples on every run, so a failing index can be reproduced.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (int destChannels : {1, 2}) {
        for (int sourceChannels : {1, 2}) {
            AudioBuffer dest, source;
            dest.allocate(400, destChannels);
            source.allocate(480, sourceChannels);
            // For a mono buffer both writes hit the same channel and the second value stays. That
            // does no harm, since the expected results are computed from what the buffers hold
            // afterwards.
            for (uint32_t i = 0; i < 480; ++i) {
                if (i < 400) {
                    dest.getChannel(false)[i] = value(random);
                    dest.getChannel(true)[i] = value(random);
                }
                source.getChannel(false)[i] = value(random);
                source.getChannel(true)[i] = value(random);
            }
            // mix() overwrites its destination, so the values from before are needed as input for
            // the expected sums.
            auto before = dest.clone();
            const float lg = 0.3f, rg = 1.7f;
            dest.mix(source, lg, rg);
            for (uint32_t i = 0; i < 400; ++i) {
                float l = before->getChannel(false)[i];
                float r = before->getChannel(true)[i];
                if (destChannels == 1) {
                    // A mono destination takes both source channels into its one channel, left
                    // first. Each fused step rounds once, so swapping the two or adding the
                    // products beforehand could change the last bit and break the exact
                    // comparison.
                    l = std::fma(lg, source.getChannel(false)[i], l);
                    l = std::fma(rg, source.getChannel(true)[i], l);
                    ASSERT_EQ(dest.getChannel(false)[i], l) << i;
                } else {
                    ASSERT_EQ(dest.getChannel(false)[i], std::fma(lg, source.getChannel(false)[i], l)) << i;
                    ASSERT_EQ(dest.getChannel(true)[i], std::fma(rg, source.getChannel(true)[i], r)) << i;
                }
            }
        }
    }
    // `empty` was never allocated, so the shorter length is zero and the destination keeps its
    // values.
    AudioBuffer empty, dest;
    fill(dest, 8, 2, 1.0f);
    dest.mix(empty, 1.0f, 1.0f);
    EXPECT_EQ(dest.getChannel(false)[0], 1.0f);
}

TEST(AudioBuffer, ConvertToInt16RoundsToEvenAndSaturates)
{
    // Samples are scaled by 32768, so 1.0 becomes 32768 and saturates to 32767, while -1.0 fits
    // exactly. The values divided by 32768 land between two integers: 0.5 goes to 0, 1.5 and 2.5
    // both go to 2. NaN has to come out as silence.
    const float values[] = {1.0f, -1.0f, 0.5f, 2.0f, -3.0f, 0.5f / 32768, 1.5f / 32768, 2.5f / 32768,
                            -0.5f / 32768, std::numeric_limits<float>::quiet_NaN(), 32767.4f / 32768};
    const int16_t expected[] = {32767, -32768, 16384, 32767, -32768, 0, 2, 2, 0, 0, 32767};
    const uint32_t n = sizeof values / sizeof values[0];
    AudioBuffer buffer;
    buffer.allocate(n, 2);
    for (uint32_t i = 0; i < n; ++i) {
        buffer.getChannel(false)[i] = values[i];
        buffer.getChannel(true)[i] = -values[i];
    }
    RawAudioBuffer raw;
    raw.formatTag = 1;
    raw.bitsPerSample = 16;
    raw.channels = 2;
    raw.bytesPerFrame = 4;
    buffer.convertTo(raw);
    EXPECT_EQ(raw.frames, n);
    EXPECT_EQ(raw.bytes.size(), n * 4);
    // Eleven frames of 4 bytes need 44 bytes; the reserved memory is rounded up to whole blocks of
    // 64.
    EXPECT_GE(raw.bytes.capacity(), 64u);
    EXPECT_EQ(raw.bytes.capacity() % 64, 0u);
    const int16_t* out = reinterpret_cast<const int16_t*>(raw.bytes.data());
    for (uint32_t i = 0; i < n; ++i) {
        EXPECT_EQ(out[i * 2], expected[i]) << i;
        // Negating moves the saturation to the other inputs: -1.0 now gives 32768 and is cut to
        // 32767. NaN is handled apart because fmax would drop it and return -32768. nearbyint
        // rounds halves to even under the default rounding mode.
        float negated = -values[i] * 32768.0f;
        int16_t right = std::isnan(negated) ? 0
                                            : int16_t(std::nearbyint(std::fmin(std::fmax(negated, -32768.0f), 32767.0f)));
        EXPECT_EQ(out[i * 2 + 1], right) << i;
    }
}

TEST(AudioBuffer, ConvertToFloatStereoAndMono)
{
    for (int channels : {1, 2}) {
        AudioBuffer buffer;
        // 21 samples are two groups of eight and five more, so a remainder that fills no group is
        // checked as well.
        fill(buffer, 21, channels, 0.5f);
        RawAudioBuffer stereo;
        stereo.formatTag = 3;
        stereo.bitsPerSample = 32;
        stereo.channels = 2;
        stereo.bytesPerFrame = 8;
        buffer.convertTo(stereo);
        RawAudioBuffer mono;
        mono.formatTag = 3;
        mono.bitsPerSample = 32;
        mono.channels = 1;
        mono.bytesPerFrame = 4;
        buffer.convertTo(mono);
        ASSERT_EQ(stereo.bytes.size(), 21u * 8);
        ASSERT_EQ(mono.bytes.size(), 21u * 4);
        const float* s = reinterpret_cast<const float*>(stereo.bytes.data());
        const float* m = reinterpret_cast<const float*>(mono.bytes.data());
        for (uint32_t i = 0; i < 21; ++i) {
            EXPECT_EQ(s[i * 2], buffer.getChannel(false)[i]);
            EXPECT_EQ(s[i * 2 + 1], buffer.getChannel(true)[i]);
            // No halving: a mono buffer gives twice its one channel.
            EXPECT_EQ(m[i], buffer.getChannel(false)[i] + buffer.getChannel(true)[i]);
        }
    }
}

TEST(AudioBuffer, ConvertToRefusesOtherFormatsAndShortFrames)
{
    AudioBuffer buffer;
    fill(buffer, 4, 2, 0.0f);
    // `note` is the part of the message that names the refused values. The last row has a
    // supported tag, depth and channel count, so its frame size alone causes the refusal: two
    // floats need 8 bytes, not 4.
    struct Case {
        uint32_t tag, bits, channels, bytesPerFrame;
        const char* note;
    } cases[] = {
        {1, 16, 1, 2, "format = 1, bit = 16, ch = 1"}, // 16-bit mono is not offered
        {1, 24, 2, 6, "format = 1, bit = 24, ch = 2"},
        {3, 16, 2, 4, "format = 3, bit = 16, ch = 2"},
        {2, 32, 2, 8, "format = 2, bit = 32, ch = 2"},
        {3, 32, 2, 4, "bytes per frame = 4"}, // would write past the buffer
    };
    for (const Case& c : cases) {
        RawAudioBuffer raw;
        raw.formatTag = c.tag;
        raw.bitsPerSample = c.bits;
        raw.channels = c.channels;
        raw.bytesPerFrame = c.bytesPerFrame;
        std::string error = errorText([&] { buffer.convertTo(raw); });
        EXPECT_NE(error.find("audio format not supported."), std::string::npos) << error;
        EXPECT_NE(error.find(c.note), std::string::npos) << error;
        EXPECT_NE(error.find("Media::AudioBuffer::convertTo"), std::string::npos) << error;
    }
}

TEST(AudioBlockBuffer, ConvertsInterleavedSources)
{
    // `samples` counts whole frames and drops a partial one: 1001 bytes at 4 per frame give 250,
    // 601 bytes at 3 give 200. Integer mono is widened to two channels, but float mono stays at
    // one.
    struct Case {
        uint32_t tag, bits, channels, bytes;
        int resultChannels;
        uint32_t samples;
    } cases[] = {
        {1, 16, 1, 1000, 2, 500}, {3, 32, 1, 1000, 1, 250}, {3, 32, 2, 1000, 2, 125},
        {1, 16, 2, 1001, 2, 250}, {1, 24, 2, 600, 2, 100},  {1, 24, 1, 601, 2, 200},
    };
    std::mt19937 random(3);
    for (const Case& c : cases) {
        InterleavedAudio source;
        source.formatTag = c.tag;
        source.bitsPerSample = c.bits;
        source.channels = c.channels;
        source.bytes.allocMemory(c.bytes);
        for (uint32_t i = 0; i < c.bytes; ++i)
            source.bytes.data()[i] = uint8_t(random());
        AudioBlockBuffer block(source);
        ASSERT_EQ(block.channels, c.resultChannels) << c.tag << "/" << c.bits << "/" << c.channels;
        ASSERT_EQ(block.samples, c.samples);
        const uint8_t* in = source.bytes.data();
        const uint32_t sampleBytes = c.bits / 8;
        for (uint32_t i = 0; i < c.samples; ++i) {
            for (uint32_t ch = 0; ch < 2; ++ch) {
                // For a mono source both channels are expected to hold the same sample. This also
                // suits the float result with one channel, because getChannel(true) answers with
                // the first.
                const uint8_t* p = in + (size_t(i) * c.channels + (c.channels == 2 ? ch : 0)) * sampleBytes;
                float expected;
                if (c.tag == 3) {
                    std::memcpy(&expected, p, 4);
                } else if (c.bits == 16) {
                    expected = float(int16_t(p[0] | (p[1] << 8))) / 32768.0f;
                } else {
                    int32_t v = int32_t(p[0] | (p[1] << 8) | (p[2] << 16));
                    // Extends the sign of a 24-bit value: 0x800000 minus 0x1000000 is -8388608,
                    // which scales to -1.0.
                    if (v & 0x800000)
                        v -= 0x1000000;
                    expected = float(v) / 8388608.0f;
                }
                const float actual = block.getChannel(ch == 1)[i];
                // Random bytes can form a NaN float, which is unequal even to itself and so needs
                // its own check.
                if (std::isnan(expected))
                    EXPECT_TRUE(std::isnan(actual));
                else
                    ASSERT_EQ(actual, expected) << i;
            }
        }
    }
}

TEST(AudioBlockBuffer, KnownSampleValues)
{
    InterleavedAudio source;
    source.formatTag = 1;
    source.bitsPerSample = 24;
    source.channels = 2;
    // Lowest byte first: FF FF 7F is 8388607, just below full scale, and 00 00 80 is -8388608,
    // exactly -1.0.
    const uint8_t bytes[] = {0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80};
    source.bytes.allocMemory(sizeof bytes);
    std::memcpy(source.bytes.data(), bytes, sizeof bytes);
    AudioBlockBuffer block(source);
    ASSERT_EQ(block.samples, 1u);
    EXPECT_FLOAT_EQ(block.getChannel(false)[0], 0.99999988f);
    EXPECT_EQ(block.getChannel(true)[0], -1.0f);

    const int16_t words[] = {-32768, 32767};
    // The tag and the two channels carry over from above, so these four bytes are one 16-bit
    // stereo frame; 32767 / 32768 gives 0.99996948.
    source.bitsPerSample = 16;
    source.bytes.allocMemory(sizeof words);
    std::memcpy(source.bytes.data(), words, sizeof words);
    AudioBlockBuffer pcm(source);
    EXPECT_EQ(pcm.getChannel(false)[0], -1.0f);
    EXPECT_FLOAT_EQ(pcm.getChannel(true)[0], 0.99996948f);
}

TEST(AudioBlockBuffer, UnsupportedFormatsWarnAndGiveAnEmptyStereoBlock)
{
    // Has to exist before the blocks are built, as the warnings come from their constructor.
    LogLines log;
    for (auto [tag, bits, channels] : {std::tuple{1u, 8u, 2u}, std::tuple{1u, 32u, 2u}, std::tuple{3u, 64u, 1u},
                                       std::tuple{1u, 16u, 6u}, std::tuple{85u, 16u, 2u}}) {
        InterleavedAudio source;
        source.formatTag = tag;
        source.bitsPerSample = bits;
        source.channels = channels;
        // 96 bytes hold whole frames of each listed format, so zero samples can only come from the
        // refusal, not from missing data.
        source.bytes.allocMemory(96);
        AudioBlockBuffer block(source);
        EXPECT_EQ(block.samples, 0u);
        EXPECT_EQ(block.channels, 2);
    }
    ASSERT_EQ(log.lines.size(), 5u);
    EXPECT_EQ(log.lines[0],
              "WARN|Media::AudioBlockBuffer::AudioBlockBuffer|can not convert audio data. format=1 bit=8 channel=2");
}
