// One second of 48 kHz stereo sound through the per-block sound work of
// rendering and playback: mixing, PCM conversion both ways, the band
// spectrum and the waveform columns.
#include "media/AudioBlockBuffer.h"
#include "media/AudioBuffer.h"
#include "media/RawAudioBuffer.h"
#include "media/WaveformBuffer.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// Items are counted in sample frames, so a left and right pair is one item and each pass adds
// 48,000.
constexpr uint32_t Rate = 48000;

// Fills the two channels with different waves, about 382 Hz and 229 Hz at 48 kHz, both peaking at
// half of full scale.
Media::AudioBuffer tone(uint32_t samples)
{
    Media::AudioBuffer buffer;
    buffer.allocate(samples, 2);
    for (uint32_t i = 0; i < samples; ++i) {
        buffer.getChannel(false)[i] = 0.5f * std::sin(float(i) * 0.05f);
        buffer.getChannel(true)[i] = 0.5f * std::cos(float(i) * 0.03f);
    }
    return buffer;
}

void Mix(benchmark::State& state)
{
    Media::AudioBuffer target = tone(Rate), source = tone(Rate);
    for (auto _ : state) {
        // The target is not restored between passes, so each mix starts from what the last one
        // left.
        target.mix(source, 0.5f, 0.25f);
        benchmark::DoNotOptimize(target.getChannel(false));
    }
    state.SetItemsProcessed(state.iterations() * Rate);
}
BENCHMARK(Mix);

void ConvertToInt16(benchmark::State& state)
{
    Media::AudioBuffer source = tone(Rate);
    Media::RawAudioBuffer raw;
    raw.formatTag = 1;
    raw.bitsPerSample = 16;
    raw.channels = 2;
    // Two channels of 16 bits make 2 * 2 = 4 bytes; this has to change along with either of them.
    raw.bytesPerFrame = 4;
    for (auto _ : state) {
        source.convertTo(raw);
        benchmark::DoNotOptimize(raw.bytes.data());
    }
    state.SetItemsProcessed(state.iterations() * Rate);
}
BENCHMARK(ConvertToInt16);

void BlockFromInt16(benchmark::State& state)
{
    Media::InterleavedAudio source;
    // One second at 4 bytes a frame is 192,000 bytes. As 37 is odd, the fill below runs through
    // all 256 byte values before it repeats.
    source.bytes.allocMemory(Rate * 4);
    for (uint32_t i = 0; i < Rate * 4; ++i)
        source.bytes.data()[i] = uint8_t(i * 37);
    for (auto _ : state) {
        Media::AudioBlockBuffer block(source);
        benchmark::DoNotOptimize(block.getChannel(true));
    }
    state.SetItemsProcessed(state.iterations() * Rate);
}
BENCHMARK(BlockFromInt16);

void Spectrum(benchmark::State& state)
{
    Media::AudioBuffer source = tone(Rate);
    for (auto _ : state)
        benchmark::DoNotOptimize(source.getSpectrum(uint32_t(state.range(0))));
}
// The argument reaches getSpectrum through state.range(0), giving one run with 64 and one with
// 1024.
BENCHMARK(Spectrum)->Arg(64)->Arg(1024);

void Waveform(benchmark::State& state)
{
    Media::AudioBuffer source = tone(Rate);
    Media::WaveformBuffer waveform;
    waveform.allocateBlocks(1);
    for (auto _ : state) {
        // Each pass overwrites block 0, the only one allocated, so the buffer doesn't grow with
        // the number of passes.
        waveform.setBlock(&source, 0);
        benchmark::DoNotOptimize(waveform.bytes.data());
    }
}
BENCHMARK(Waveform);

} // namespace
