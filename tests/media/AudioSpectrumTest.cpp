/*
 * Checks the spectrum and waveform code against slow, direct calculations done in double
 * precision. The reference path runs from a 2048-sample window to bin powers, then to 512 peak
 * levels, and then to the requested number of bands, so a mismatch can be traced stage by stage.
 * The peaks do not depend on the band count and are worked out once for a whole series of counts.
 * The waveform tests instead compare exact bytes, worked out by hand from the sample values.
 */
#include "media/AudioBuffer.h"
#include "media/WaveformBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

using namespace Media;

namespace {

// A plain O(n^2) transform in double precision, for comparison with the
// program's FFT.
std::vector<double> powerOfWindow(const float* samples, uint32_t count, uint32_t start)
{
    // Sample indices wrap modulo count, which lets a window run past the end of the buffer; count
    // must therefore not be zero. The result is the squared magnitude of bins 0 to 1023.
    std::vector<double> power(1024);
    for (uint32_t k = 0; k < 1024; ++k) {
        std::complex<double> sum;
        for (uint32_t n = 0; n < 2048; ++n) {
            double angle = -2.0 * std::numbers::pi * double(k) * double(n) / 2048.0;
            sum += double(samples[(start + n) % count]) * std::polar(1.0, angle);
        }
        power[k] = std::norm(sum);
    }
    return power;
}

// Upper end of band e in units of bins. The curve runs from edge(0) = 0 + 2 = 2 to edge(512) = 256
// + 2 * 384 = 1024, with narrow bands at the bottom and wide ones at the top.
double edge(uint32_t e)
{
    return 256.0 * std::pow(e / 512.0, 9.0) + 2.0 * std::pow(384.0, e / 512.0);
}

// The 512 peak levels of the band display, from the definition in double
// precision.
std::vector<double> referencePeaks(const AudioBuffer& buffer)
{
    std::vector<double> peaks(512, 0.0);
    // The last window may be incomplete and then wraps: with 3000 samples, the one at 2048 takes
    // 952 samples to the end and 1096 from the start.
    for (uint32_t w = 0; w < buffer.samples; w += 2048) {
        for (bool second : {false, true}) {
            std::vector<double> p = powerOfWindow(buffer.getChannel(second), buffer.samples, w);
            // Dips are filled in a copy while the comparisons read p, so a filled bin cannot
            // influence its neighbour. A bin lower than both neighbours rises to the lower of the
            // two.
            std::vector<double> q = p;
            for (uint32_t k = 1; k <= 510; ++k)
                if (p[k] < p[k - 1] && p[k] < p[k + 1])
                    q[k] = std::min(p[k - 1], p[k + 1]);
            // The extra zero gives q[i + 1] a value when i is 1023.
            q.push_back(0.0);
            for (uint32_t e = 1; e <= 512; ++e) {
                // The outer limits are written as exact numbers, so rounding in pow cannot move
                // them off 2 and 1024.
                double lo = e == 1 ? 2.0 : edge(e - 1), hi = e == 512 ? 1024.0 : edge(e);
                double sum = 0;
                // A band narrower than one bin takes the power interpolated at its lower end,
                // times its width. Band 1 runs from 2 to about 2.023, so it gets roughly 0.023 of
                // q[2].
                if (hi - lo < 1.0) {
                    uint32_t i = uint32_t(lo);
                    sum = (q[i] * (1 - (lo - i)) + q[i + 1] * (lo - i)) * (hi - lo);
                } else {
                    // Wider bands add up each bin in proportion to the part covered, bin k
                    // spanning k to k + 1. From 10.5 to 12.25 that is half of bin 10, all of bin
                    // 11 and a quarter of bin 12.
                    for (uint32_t k = uint32_t(lo); k < 1024; ++k) {
                        double overlap = std::min<double>(hi, k + 1) - std::max<double>(lo, k);
                        if (overlap > 0)
                            sum += q[k] * overlap;
                    }
                }
                // The offset of 64 hides quiet bands: the level stays 0 until the root of the sum
                // exceeds 64 / 48, about 1.33.
                double level = std::clamp(std::sqrt(sum) * 48.0 - 64.0, 0.0, 32767.0);
                peaks[e - 1] = std::max(peaks[e - 1], level);
            }
        }
    }
    return peaks;
}

// The bands fitted and smoothed from the peaks.
std::vector<double> referenceSpectrum(const std::vector<double>& peaks, uint32_t bands)
{
    // A request for 0 bands counts as 1, and anything above 1024 counts as 1024.
    const uint32_t b = std::min<uint32_t>(std::max<uint32_t>(bands, 1), 1024);
    // Dividing by the weights actually used keeps the first and last values from sinking for lack
    // of a neighbour.
    auto smooth3 = [](const std::vector<double>& v, double side, double centre) {
        std::vector<double> out(v.size());
        for (size_t i = 0; i < v.size(); ++i) {
            double s = v[i] * centre, w = centre;
            if (i > 0)
                s += v[i - 1] * side, w += side;
            if (i + 1 < v.size())
                s += v[i + 1] * side, w += side;
            out[i] = s / w;
        }
        return out;
    };
    std::vector<double> t = smooth3(peaks, 256, 512);
    std::vector<double> r(b, 0.0);
    if (b <= 512) {
        for (uint32_t m = 0; m < 512; ++m) {
            // Rounds each level to its nearest band and keeps the largest. Levels that round up to
            // b are dropped: with b = 1, levels 256 to 511 give index 1 and do not count.
            uint32_t index = (b * m + 256) / 512;
            if (index < b)
                r[index] = std::max(r[index], t[m]);
        }
    } else {
        // With more bands than levels, the last ones interpolate towards this zero. For b = 1024
        // and j = 1023, p is 511.5, so the result is half of t[511].
        t.push_back(0.0);
        for (uint32_t j = 0; j < b; ++j) {
            double p = double(j) * 512 / b;
            uint32_t i = uint32_t(p);
            double f = i + 1 - p;
            r[j] = f * t[i] + (1 - f) * t[i + 1];
        }
    }
    // The smoothing grows with the band count: none below 16 bands, then three weights up to 127
    // bands (32, 512, 32 at 16 bands), then a triangle whose radius is 1 at 128 bands and 8 at
    // 1024.
    const uint32_t width = 2 * b;
    if (width < 32)
        return r;
    if (width < 256)
        return smooth3(r, width, 512);
    int radius = int(width / 256);
    std::vector<double> out(b);
    // Signed indices are needed here, because j + d goes below zero at the left end.
    for (int j = 0; j < int(b); ++j) {
        double s = 0, w = 0;
        for (int d = -radius; d <= radius; ++d)
            if (j + d >= 0 && j + d < int(b))
                s += r[j + d] * (radius - std::abs(d) + 1) * 256, w += (radius - std::abs(d) + 1) * 256;
        out[j] = s / w;
    }
    return out;
}

// The seed is fixed, so repeated runs see the same samples. Stereo draws alternate between the
// channels sample by sample.
AudioBuffer noise(uint32_t samples, int channels, uint32_t seed, float amplitude)
{
    AudioBuffer buffer;
    buffer.allocate(samples, channels);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-amplitude, amplitude);
    for (uint32_t i = 0; i < samples; ++i) {
        buffer.getChannel(false)[i] = value(random);
        if (channels == 2)
            buffer.getChannel(true)[i] = value(random);
    }
    return buffer;
}

} // namespace

TEST(AudioSpectrum, MatchesTheDefinitionForEveryFittingRule)
{
    // 3000 samples: two windows, the second wrapping to the start.
    AudioBuffer buffer = noise(3000, 2, 11, 0.02f);
    const std::vector<double> peaks = referencePeaks(buffer);
    // The counts reach each branch of the fitting and smoothing: 1 and 7 are unsmoothed, 16 to 100
    // use three weights, 128 and up use the triangle, and 700 and 1024 interpolate.
    for (uint32_t bands : {1u, 7u, 16u, 64u, 100u, 128u, 300u, 512u, 700u, 1024u}) {
        std::vector<float> actual = buffer.getSpectrum(bands);
        std::vector<double> expected = referenceSpectrum(peaks, bands);
        ASSERT_EQ(actual.size(), expected.size()) << bands;
        for (size_t i = 0; i < actual.size(); ++i)
            ASSERT_NEAR(actual[i], expected[i], 0.05 + std::abs(expected[i]) * 2e-3) << bands << " band " << i;
    }
}

TEST(AudioSpectrum, SilenceBandLimitsAndShortBuffers)
{
    AudioBuffer silence;
    silence.allocate(4800, 2);
    silence.clear();
    for (uint32_t bands : {0u, 1u, 40u, 2000u}) {
        std::vector<float> values = silence.getSpectrum(bands);
        EXPECT_EQ(values.size(), std::clamp(bands, 1u, 1024u));
        // Exact zero is expected, since a zero sum gives -64 before the clamp.
        EXPECT_TRUE(std::all_of(values.begin(), values.end(), [](float v) { return v == 0.0f; }));
    }
    // A buffer that was never allocated has no window to transform, yet the results keep their
    // full size.
    AudioBuffer empty;
    EXPECT_EQ(empty.getSpectrum(32), std::vector<float>(32, 0.0f));
    EXPECT_EQ(empty.getSpectrumFrame(), std::vector<float>(1024, 0.0f));

    // A buffer shorter than a window repeats cyclically: 1000 samples give
    // what their cyclic extension to 2048 samples gives.
    AudioBuffer shortBuffer = noise(1000, 1, 5, 0.1f);
    AudioBuffer extended;
    extended.allocate(2048, 1);
    for (uint32_t i = 0; i < 2048; ++i)
        extended.getChannel(false)[i] = shortBuffer.getChannel(false)[i % 1000];
    // Both calls see the same 2048 sample values, so the results must agree exactly, without a
    // tolerance.
    EXPECT_EQ(shortBuffer.getSpectrum(200), extended.getSpectrum(200));
}

TEST(AudioSpectrum, ToneLandsInItsBand)
{
    // A tone exactly on bin 100 of a 2048-point window.
    AudioBuffer tone;
    tone.allocate(2048, 2);
    for (uint32_t i = 0; i < 2048; ++i)
        tone.getChannel(false)[i] = tone.getChannel(true)[i] =
            0.5f * float(std::sin(2.0 * std::numbers::pi * 100.0 * i / 2048.0));
    std::vector<float> bands = tone.getSpectrum(512);
    size_t peak = size_t(std::max_element(bands.begin(), bands.end()) - bands.begin());
    // Band e - 1 ends at edge(e); the one holding bin 100 peaks.
    size_t expected = 0;
    while (edge(uint32_t(expected) + 1) <= 100.0)
        ++expected;
    // Bands are little more than one bin wide here, so bin 100 can be split between two
    // neighbours, and the smoothing spreads it further; one band of difference is allowed.
    EXPECT_NEAR(double(peak), double(expected), 1.0);

    std::vector<float> bins = tone.getSpectrumFrame();
    // |X[100]| = 0.5 * 2 channels * 2048 / 2, times 48, over the clamp.
    EXPECT_EQ(bins[100], 32767.0f);
    // The tone completes exactly 100 cycles in the window, so nothing but rounding error remains
    // in distant bins.
    EXPECT_LT(bins[200], 1.0f);
}

TEST(AudioSpectrum, FrameIsTheLastWindowOfTheMonoMix)
{
    // The first window is loud noise, the second a quiet stereo signal; only
    // the second counts.
    AudioBuffer buffer = noise(4096, 2, 9, 0.001f);
    // The constant 0.9 would give a huge bin 0 if the first window leaked into the result.
    for (uint32_t i = 0; i < 2048; ++i)
        buffer.getChannel(false)[i] = buffer.getChannel(true)[i] = 0.9f;
    std::vector<float> actual = buffer.getSpectrumFrame();
    std::vector<float> mono(4096);
    // The mix is the sum of the channels, not their average.
    for (uint32_t i = 0; i < 4096; ++i)
        mono[i] = buffer.getChannel(false)[i] + buffer.getChannel(true)[i];
    std::vector<double> power = powerOfWindow(mono.data(), 4096, 2048);
    for (uint32_t k = 0; k < 1024; ++k) {
        // Frame values are scaled by 48 and capped like the bands, but without subtracting 64.
        double expected = std::min(std::sqrt(power[k]) * 48.0, 32767.0);
        ASSERT_NEAR(actual[k], expected, 0.02 + expected * 1e-3) << k;
    }
}

TEST(WaveformBuffer, ColumnsHoldMinimumAndMaximumBytes)
{
    WaveformBuffer waveform;
    waveform.allocateBlocks(3);
    // A block is 128 columns of two bytes, minimum then maximum, so 3 blocks make 384 columns and
    // 768 bytes.
    EXPECT_EQ(waveform.columns, 384u);
    EXPECT_EQ(waveform.bytes.size(), 768u);

    // No audio: 256 zero bytes.
    std::fill_n(waveform.bytes.data(), 768, uint8_t(0x55));
    waveform.setBlock(nullptr, 1);
    // The 0x55 filling on both sides shows that block 1 writes bytes 256 to 511 and nothing else.
    EXPECT_EQ(waveform.bytes.data()[255], 0x55);
    for (uint32_t i = 256; i < 512; ++i)
        ASSERT_EQ(waveform.bytes.data()[i], 0);
    EXPECT_EQ(waveform.bytes.data()[512], 0x55);

    // Constant 0.5: min 0 (columns always include zero), max 0.5.
    AudioBuffer half;
    half.allocate(1000, 2);
    std::fill_n(half.getChannel(false), 1000, 0.5f);
    std::fill_n(half.getChannel(true), 1000, 0.5f);
    waveform.setBlock(&half, 0);
    for (uint32_t c = 0; c < 128; ++c) {
        // A sample v becomes (v + 1) * 128, so 0 gives 128 and 0.5 gives 192.
        ASSERT_EQ(waveform.bytes.data()[c * 2], 128);
        ASSERT_EQ(waveform.bytes.data()[c * 2 + 1], 192);
    }

    // Past the columns: nothing.
    waveform.setBlock(&half, 3);
    waveform.setBlock(nullptr, 7);
    EXPECT_EQ(waveform.bytes.data()[767], 0x55);

    // An empty buffer gives 128, 128.
    AudioBuffer empty;
    // Zero samples differ from a null buffer: the block reads as silence, 128, instead of 0.
    empty.allocate(0, 2);
    waveform.setBlock(&empty, 2);
    EXPECT_EQ(waveform.bytes.data()[512], 128);
    EXPECT_EQ(waveform.bytes.data()[767], 128);
}

TEST(WaveformBuffer, ColumnRangesAndBothChannels)
{
    // 300 samples: column c covers [300 * (c - 1) / 128, 300 * c / 128).
    AudioBuffer audio;
    audio.allocate(300, 2);
    audio.clear();
    audio.getChannel(false)[2] = -1.0f;  // column 0 covers 0..1: not there
    audio.getChannel(true)[2] = 0.999f;  // column 1 covers 2..3
    audio.getChannel(false)[299] = 2.0f; // last column; clamped
    audio.getChannel(true)[298] = -0.25f;
    // Sample 150 is the first of column 64 (64 * 300 / 128 = 150), whose bytes are 128 and 129.
    audio.getChannel(false)[150] = std::numeric_limits<float>::quiet_NaN();
    WaveformBuffer waveform;
    waveform.allocateBlocks(1);
    waveform.setBlock(&audio, 0);
    // This pointer is used again after the second setBlock, so the test relies on the byte storage
    // staying in place.
    const uint8_t* b = waveform.bytes.data();
    EXPECT_EQ(b[0], 128);
    EXPECT_EQ(b[1], 128);
    EXPECT_EQ(b[2], 0);   // (-1 + 1) * 128
    EXPECT_EQ(b[3], 255); // (0.999 + 1) * 128 = 255.87, truncated
    EXPECT_EQ(b[254], 96);
    EXPECT_EQ(b[255], 255);
    EXPECT_EQ(b[128], 128); // the NaN column reads as silence
    EXPECT_EQ(b[129], 128);

    // A mono buffer counts its one channel for both.
    AudioBuffer mono;
    mono.allocate(128, 1);
    // With 128 samples each column holds exactly one, so even columns span -0.5 to 0 and odd ones
    // 0 to 0.5.
    for (uint32_t i = 0; i < 128; ++i)
        mono.getChannel(false)[i] = i % 2 ? 0.5f : -0.5f;
    waveform.setBlock(&mono, 0);
    EXPECT_EQ(b[0], 64);
    EXPECT_EQ(b[1], 128);
    EXPECT_EQ(b[2], 128);
    EXPECT_EQ(b[3], 192);
}
