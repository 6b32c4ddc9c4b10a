/*
 * Turns a sound's samples into levels from 0 to 32767. The whole-sound path transforms 2048-sample
 * windows, folds their power into 512 uneven bands and keeps the highest level per band across
 * windows and channels. Those peaks are smoothed, refitted to the requested band count and
 * smoothed again by an amount that depends on that count. The frame path converts to mono and
 * transforms just the last window, without folding. The twiddle and band-edge tables are built on
 * first use and then shared.
 */
#include "media/AudioBuffer.h"

#include "media/RawAudioBuffer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

// The band display of the audio-visual effect and the scripts' "spectrum"
// and "fourier" requests: 2048-point transforms over the sound, folded into
// up to 1024 bands on a curve that gives the low frequencies room.
namespace Media {

namespace {

constexpr uint32_t WindowSize = 2048;
constexpr uint32_t HalfWindow = WindowSize / 2;
constexpr uint32_t PeakBands = 512;

// Half a turn of angles is enough, since the butterflies in transform use angles below pi.
struct Twiddles {
    std::array<float, HalfWindow> cosine;
    std::array<float, HalfWindow> sine;
    Twiddles()
    {
        for (uint32_t j = 0; j < HalfWindow; ++j) {
            double angle = double(j) * 2.0 * std::numbers::pi / WindowSize;
            cosine[j] = static_cast<float>(std::cos(angle));
            sine[j] = static_cast<float>(std::sin(angle));
        }
    }
};

const Twiddles& twiddles()
{
    static const Twiddles table;
    return table;
}

// Reverses the low 11 bits, as 2048 is 2 to the 11th: 1 becomes 1024 and 3 becomes 1536.
uint32_t reverse11(uint32_t value)
{
    uint32_t result = 0;
    for (int bit = 0; bit < 11; ++bit) {
        result = (result << 1) | (value & 1);
        value >>= 1;
    }
    return result;
}

// In-place radix-2 transform of 2048 complex values, no scaling.
void transform(float* re, float* im)
{
    for (uint32_t i = 0; i < WindowSize; ++i) {
        uint32_t j = reverse11(i);
        if (j > i) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
    const Twiddles& table = twiddles();
    for (uint32_t span = 1; span < WindowSize; span <<= 1) {
        // A stage needs the angles pi * k / span, so the table is read with a stride: 1024 for
        // span 1, down to 1 for span 1024. The index k * step stays below 1024.
        const uint32_t step = HalfWindow / span;
        for (uint32_t start = 0; start < WindowSize; start += span * 2) {
            for (uint32_t k = 0; k < span; ++k) {
                const float c = table.cosine[k * step];
                const float s = -table.sine[k * step];
                const uint32_t a = start + k;
                const uint32_t b = a + span;
                const float tr = re[b] * c - im[b] * s;
                const float ti = re[b] * s + im[b] * c;
                re[b] = re[a] - tr;
                im[b] = im[a] - ti;
                re[a] += tr;
                im[a] += ti;
            }
        }
    }
}

// Loads the window starting at `start`, wrapping to the buffer's start.
void loadWindow(float* re, float* im, const float* samples, uint32_t count, uint32_t start)
{
    for (uint32_t k = 0; k < WindowSize; ++k) {
        // The sum is taken in 64 bits so it cannot overflow before the modulo. count must not be
        // zero; a sound shorter than the window repeats within it.
        re[k] = samples[(uint64_t(start) + k) % count];
        im[k] = 0.0f;
    }
}

float clampLevel(float level)
{
    // The negated test also turns NaN into 0.
    if (!(level > 0.0f))
        return 0.0f;
    return std::min(level, 32767.0f);
}

// The upper edge of band e (in bins) of the 512 peak bands.
double bandEdge(uint32_t e)
{
    double x = double(e) / PeakBands;
    return 256.0 * std::pow(x, 9.0) + 2.0 * std::pow(384.0, x);
}

struct BandEdges {
    std::array<double, PeakBands + 1> edge;
    BandEdges()
    {
        for (uint32_t e = 0; e <= PeakBands; ++e)
            edge[e] = bandEdge(e);
        // The formula's ends are 2 and 256 + 768 = 1024. Fixing them keeps rounding in pow from
        // moving the last edge past the spectrum, where bandPower's loop reads p unchecked.
        edge[0] = 2.0;
        edge[PeakBands] = HalfWindow;
    }
};

const BandEdges& bandEdges()
{
    static const BandEdges table;
    return table;
}

float power(const float* p, uint32_t bin)
{
    return bin < HalfWindow ? p[bin] : 0.0f;
}

// Sum of the power over the fractional bin range [low, high).
float bandPower(const float* p, double low, double high)
{
    const double width = high - low;
    const uint32_t first = static_cast<uint32_t>(low);
    // A band narrower than one bin takes the power interpolated at its lower edge, times its
    // width: the first band, 2.0 to about 2.023, gets some 2.3 percent of bin 2.
    if (width < 1.0) {
        const double f = low - first;
        return static_cast<float>((power(p, first) * (1.0 - f) + power(p, first + 1) * f) * width);
    }
    const uint32_t last = static_cast<uint32_t>(high);
    // From 10.25 to 12.5 the sum is 0.75 of bin 10, all of bin 11 and half of bin 12.
    double sum = power(p, first) * (first + 1 - low);
    for (uint32_t bin = first + 1; bin < last; ++bin)
        sum += p[bin];
    const double tail = high - last;
    if (tail > 0.0)
        sum += power(p, last) * tail;
    return static_cast<float>(sum);
}

// One channel's windows folded into the running peaks.
void addPeaks(std::array<float, PeakBands>& peaks, const float* samples, uint32_t count, float* re, float* im,
              float* p)
{
    const BandEdges& edges = bandEdges();
    for (uint32_t w = 0; w < count; w += WindowSize) {
        loadWindow(re, im, samples, count, w);
        transform(re, im);
        for (uint32_t k = 0; k < HalfWindow; ++k)
            p[k] = re[k] * re[k] + im[k] * im[k];
        // Fill single-bin dips from the values before this pass.
        float previous = p[0];
        for (uint32_t k = 1; k <= 510; ++k) {
            // The powers 9, 1, 4 become 9, 4, 4; current is saved first so that the fill does not
            // reach the next comparison.
            const float current = p[k];
            const float next = p[k + 1];
            if (current < previous && current < next)
                p[k] = std::min(previous, next);
            previous = current;
        }
        for (uint32_t e = 1; e <= PeakBands; ++e) {
            // The offset of 64 silences weak bands: a root of 4/3 or less ends at 0 after
            // clamping.
            float level = std::sqrt(bandPower(p, edges.edge[e - 1], edges.edge[e])) * 48.0f - 64.0f;
            peaks[e - 1] = std::max(peaks[e - 1], clampLevel(level));
        }
        // Adding 2048 here would wrap w to a small value and the loop would never end.
        if (w > UINT32_MAX - WindowSize)
            break;
    }
}

std::vector<float> smoothThreeTaps(const std::vector<float>& values, float side, float centre)
{
    const size_t n = values.size();
    std::vector<float> out(n);
    for (size_t i = 0; i < n; ++i) {
        float sum = values[i] * centre;
        float weight = centre;
        if (i > 0) {
            sum += values[i - 1] * side;
            weight += side;
        }
        if (i + 1 < n) {
            sum += values[i + 1] * side;
            weight += side;
        }
        // Dividing by the weights actually used keeps a flat curve flat at the ends, where a
        // neighbour is missing.
        out[i] = sum / weight;
    }
    return out;
}

} // namespace

std::vector<float> AudioBuffer::getSpectrum(uint32_t bands) const
{
    const uint32_t count = std::clamp<uint32_t>(bands, 1, SpectrumBins);
    std::vector<float> re(WindowSize), im(WindowSize), p(HalfWindow);

    std::array<float, PeakBands> peaks{};
    if (samples > 0) {
        addPeaks(peaks, getChannel(false), samples, re.data(), im.data(), p.data());
        // A mono buffer's second channel is its first: the same peaks again.
        if (channels == 2)
            addPeaks(peaks, getChannel(true), samples, re.data(), im.data(), p.data());
    }

    std::vector<float> smooth = smoothThreeTaps(std::vector<float>(peaks.begin(), peaks.end()), 256.0f, 512.0f);

    std::vector<float> fitted(count, 0.0f);
    if (count <= PeakBands) {
        for (uint32_t m = 0; m < PeakBands; ++m) {
            // Rounds to the nearest output band, which keeps the maximum of its peaks. With 4
            // bands, m = 64 gives 512 / 512 = 1, while m = 448 gives 4, which is outside and
            // dropped.
            const uint32_t index = (count * m + 256) / PeakBands;
            if (index < count)
                fitted[index] = std::max(fitted[index], smooth[m]);
        }
    } else {
        for (uint32_t j = 0; j < count; ++j) {
            // With 1024 bands, j = 3 falls at 1.5 and averages peaks 1 and 2; beyond the last peak
            // the curve runs towards 0.
            const float position = float(j) * PeakBands / float(count);
            const uint32_t i = static_cast<uint32_t>(position);
            const float f = float(i + 1) - position;
            const float upper = i + 1 < PeakBands ? smooth[i + 1] : 0.0f;
            fitted[j] = f * smooth[i] + (1.0f - f) * upper;
        }
    }

    // The second smoothing follows the band count: none below 16 bands, three taps below 128, a
    // wider triangle from there on.
    const uint32_t width = count * 2;
    if (width < 32)
        return fitted;
    if (width < 256)
        return smoothThreeTaps(fitted, float(width), 512.0f);
    // The radius is 1 at 128 bands, with weights 256, 512, 256, and 8 at 1024 bands.
    const int32_t radius = static_cast<int32_t>(width / 256);
    std::vector<float> out(count);
    for (int32_t j = 0; j < int32_t(count); ++j) {
        float sum = 0.0f;
        float weight = 0.0f;
        for (int32_t d = -radius; d <= radius; ++d) {
            const int32_t k = j + d;
            if (k < 0 || k >= int32_t(count))
                continue;
            const float w = float((radius - std::abs(d) + 1) * 256);
            sum += fitted[k] * w;
            weight += w;
        }
        out[j] = sum / weight;
    }
    return out;
}

std::vector<float> AudioBuffer::getSpectrumFrame() const
{
    std::vector<float> out(SpectrumBins, 0.0f);
    if (samples == 0)
        return out;
    RawAudioBuffer mono;
    mono.formatTag = RawAudioBuffer::FormatFloat;
    mono.bitsPerSample = 32;
    mono.channels = 1;
    mono.bytesPerFrame = 4;
    convertTo(mono);
    // Each window replaces the previous one's values, so only the last
    // window counts.
    const uint32_t last = (samples - 1) / WindowSize * WindowSize;
    std::vector<float> re(WindowSize), im(WindowSize);
    // For 5000 samples the window starts at 4096: the 904 samples left are followed by the first
    // 1144 of the sound.
    loadWindow(re.data(), im.data(), reinterpret_cast<const float*>(mono.bytes.data()), samples, last);
    transform(re.data(), im.data());
    for (uint32_t k = 0; k < SpectrumBins; ++k)
        out[k] = clampLevel(std::sqrt(re[k] * re[k] + im[k] * im[k]) * 48.0f);
    return out;
}

} // namespace Media
