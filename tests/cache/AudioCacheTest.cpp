/*
 * Checks how AudioCache answers a request for output samples from cached blocks of one second,
 * both for sound files and for rendered scenes. The fixture writes a WAV file in which no two
 * samples are equal, so a wrong offset, direction or block shows up as a wrong number. No scene is
 * rendered here: the requester set in SetUp records the block index and the store callback, and a
 * test plays the render worker by calling that callback with a block or with null. Results are
 * then compared with the source formula, or with midpoints and averages where the rates differ.
 */
#include "cache/AudioCache.h"
#include "cache/CacheKey.h"
#include "edit/EditService.h"
#include "edit/Scene.h"
#include "plugin/InputService.h"
#include "support/TempDir.h"
#include "system/Singleton.h"
#include "undo/UndoService.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Cache::AudioCache;
using Cache::CacheKey;

constexpr uint32_t SourceRate = 1000;
// At 1000 samples per block the file fills blocks 0 and 1 and half of block 2, so a read starting
// at 990 crosses a block edge.
constexpr int SourceSamples = 2500;

// The value of source sample i: exact in single precision.
float value(int64_t i) { return float(i + 1) / 4096.0f; }

// Appends the lowest byte first, as WAV fields require: put(out, 3, 2) adds the bytes 3 and 0.
void put(std::string& out, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(char((v >> (8 * i)) & 0xff));
}

// A mono 32-bit float WAV file of SourceSamples samples at SourceRate.
std::string floatWav()
{
    std::string data;
    for (int i = 0; i < SourceSamples; ++i) {
        uint32_t bits;
        const float v = value(i);
        // Copies the bit pattern; converting the number instead would turn these values, all below
        // 1, into 0.
        std::memcpy(&bits, &v, 4);
        put(data, bits, 4);
    }
    std::string fmt;
    put(fmt, 3, 2);              // float
    put(fmt, 1, 2);              // mono
    put(fmt, SourceRate, 4);
    put(fmt, SourceRate * 4, 4); // bytes per second
    put(fmt, 4, 2);              // block align
    put(fmt, 32, 2);
    // A RIFF size counts what follows the size field, so "WAVE" belongs to the body: 4 + 8 + 16 +
    // 8 + 10000 = 10036 bytes.
    std::string body = "WAVE";
    body += "fmt ";
    put(body, uint32_t(fmt.size()), 4);
    body += fmt;
    body += "data";
    put(body, uint32_t(data.size()), 4);
    body += data;
    std::string file = "RIFF";
    put(file, uint32_t(body.size()), 4);
    return file + body;
}

// Numbers its samples on from the block before, so block 1 starts with value(1000). The right
// channel is the left one negated, which exposes swapped or duplicated channels.
std::shared_ptr<Media::AudioBlockBuffer> sceneBlock(int block)
{
    auto result = std::make_shared<Media::AudioBlockBuffer>();
    result->allocate(SourceRate, 2);
    for (uint32_t i = 0; i < SourceRate; ++i) {
        result->getChannel(false)[i] = value(int64_t(block) * SourceRate + i);
        result->getChannel(true)[i] = -value(int64_t(block) * SourceRate + i);
    }
    return result;
}

class AudioCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::Test::writeFile(dir / "sound.wav", floatWav());
        path = (dir / "sound.wav").wstring();
        scene = Edit::EditService::instance()->project.getScene(5);
        scene->audioRate = SourceRate;
        sceneName = Cache::makeSceneCacheName(5);
        // The callback is kept uncalled, so a requested block stays in flight until the test
        // stores something.
        cache.setSceneBlockRequester([this](const Edit::ScenePtr&, int32_t block, AudioCache::SceneBlockStore store) {
            requested.push_back(block);
            stores.push_back(std::move(store));
        });
    }

    // Expects left = right = the source samples from `first` on, with
    // `valid` samples of data and zeros after.
    static void expectRun(const Media::AudioBuffer& out, int64_t first, uint32_t valid, bool reversed = false,
                          float rightSign = 1.0f)
    {
        for (uint32_t j = 0; j < out.samples; ++j) {
            float expected = 0.0f;
            // Reversed runs start at the last valid sample: with first 990 and valid 20, output 0
            // is source sample 1009 and output 19 is 990.
            if (j < valid)
                expected = value(reversed ? first + valid - 1 - j : first + j);
            EXPECT_FLOAT_EQ(out.getChannel(false)[j], expected) << j;
            EXPECT_FLOAT_EQ(out.getChannel(true)[j], rightSign * expected) << j;
        }
    }

    ::Test::TempDir dir;
    // The services are declared before the cache and so outlive it, while the kept callbacks are
    // destroyed before it.
    System::Singleton<Plugin::InputService> inputScope;
    System::Singleton<Undo::UndoService> undoScope;
    System::Singleton<Edit::EditService> editScope;
    AudioCache cache;
    std::wstring path;
    Edit::ScenePtr scene;
    std::wstring sceneName;
    std::vector<int32_t> requested;
    std::vector<AudioCache::SceneBlockStore> stores;
};

} // namespace

TEST(AudioCachePosition, SplitsTheReadPositionIntoBlockIndexAndFraction)
{
    struct Case {
        int64_t p;
        uint32_t R, S;
        double o, v;
        uint32_t G;
        int64_t n;
        uint32_t F;
        int64_t block;
        uint32_t index;
        bool reverse;
    };
    // Second row: 48001 * 44100 / 48000 is 44100 with a remainder of 44100, hence that sample and
    // that fraction, in block 1 at index 0. In the row with offset 2.5, sample 2500 falls in block
    // 2 at index 500.
    const Case cases[] = {
        {48000, 48000, 48000, 0, 1.0, 48000, 48000, 0, 1, 0, false},
        {48001, 48000, 44100, 0, 1.0, 44100, 44100, 44100, 1, 0, false},
        {10, 48000, 48000, 0, 2.0, 96000, 20, 0, 0, 20, false},
        {10, 48000, 48000, 0, -1.0, 48000, 10, 0, 0, 10, true},
        {3, 2000, 1000, 0, 1.0, 1000, 1, 1000, 0, 1, false},
        {0, 1000, 1000, 2.5, 1.0, 1000, 2500, 0, 2, 500, false},
        {100, 1000, 1000, -1.0, 1.0, 1000, 0, 0, 0, 0, false},  // before the start: the first sample
        {-100, 1000, 1000, 0, 1.0, 1000, 0, 0, 0, 0, false},    // likewise without an offset
        {10, 1000, 1000, 0, 0.4996, 500, 5, 0, 0, 5, false},    // G rounded half away from zero
    };
    for (const auto& c : cases) {
        const auto at = AudioCache::splitSamplePosition(c.p, c.R, c.S, c.o, c.v);
        EXPECT_EQ(at.rate, c.G) << c.p << " " << c.v;
        EXPECT_EQ(at.sample, c.n) << c.p << " " << c.v;
        EXPECT_EQ(at.fraction, c.F) << c.p << " " << c.v;
        EXPECT_EQ(at.block, c.block) << c.p << " " << c.v;
        EXPECT_EQ(at.index, c.index) << c.p << " " << c.v;
        EXPECT_EQ(at.reverse, c.reverse) << c.p << " " << c.v;
    }
    // Figures beyond 64 bits stay in range instead of wrapping.
    const auto huge = AudioCache::splitSamplePosition(INT64_MAX, 1, 48000, 0, 1e12);
    EXPECT_GE(huge.sample, 0);
    // A speed that is not a number must come out as rate 0, not as an arbitrary conversion.
    EXPECT_EQ(AudioCache::splitSamplePosition(5, 1000, 1000, 0, std::nan("")).rate, 0u);
}

TEST_F(AudioCacheTest, EqualRatesCopyTheSourceAcrossBlocksForwardAndReversed)
{
    auto out = cache.readAudio(path, 0, 990, SourceRate, 20, 0.0, 1.0);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->samples, 20u);
    EXPECT_EQ(out->channels, 2);
    expectRun(*out, 990, 20); // a mono source fills both channels
    EXPECT_TRUE(cache.cache().isCached(CacheKey{path, 0}));
    EXPECT_TRUE(cache.cache().isCached(CacheKey{path, 1}));
    // Mono blocks are counted with one channel of 4-byte samples, 8000 bytes for two blocks; the
    // second channel appears in the output alone.
    EXPECT_EQ(cache.cache().total(), 2u * SourceRate * 4);

    out = cache.readAudio(path, 0, 990, SourceRate, 20, 0.0, -1.0);
    expectRun(*out, 990, 20, true);
    // An offset before the start reads from the first sample.
    out = cache.readAudio(path, 0, 100, SourceRate, 4, -1.0, 1.0);
    expectRun(*out, 0, 4);
}

TEST_F(AudioCacheTest, UpsamplingInterpolatesLinearly)
{
    auto out = cache.readAudio(path, 0, 0, 2 * SourceRate, 8, 0.0, 1.0);
    ASSERT_TRUE(out);
    // Even outputs hit a source sample and odd ones lie midway: output 3 is the mean of samples 1
    // and 2.
    for (uint32_t j = 0; j < 8; ++j) {
        const int64_t i = j / 2;
        const float expected = j % 2 ? (value(i) + value(i + 1)) / 2 : value(i);
        EXPECT_NEAR(out->getChannel(false)[j], expected, 1e-7) << j;
    }
}

TEST_F(AudioCacheTest, DownsamplingAndDoubleSpeedAverageSamplePairs)
{
    struct Case {
        uint32_t outputRate;
        double speed;
    };
    // Both cases use two source samples per output sample. The 600 outputs span 1200 source
    // samples, so output 500 already reads samples 1000 and 1001 from block 1.
    for (const Case& c : {Case{SourceRate / 2, 1.0}, Case{SourceRate, 2.0}}) {
        auto out = cache.readAudio(path, 0, 0, c.outputRate, 600, 0.0, c.speed);
        ASSERT_TRUE(out);
        for (uint32_t j = 0; j < out->samples; ++j)
            EXPECT_NEAR(out->getChannel(false)[j], (value(2 * j) + value(2 * j + 1)) / 2, 1e-6) << j;
    }
}

TEST_F(AudioCacheTest, MissingSourcesGiveNothing)
{
    EXPECT_FALSE(cache.readAudio((dir / "none.wav").wstring(), 0, 0, SourceRate, 10, 0, 1.0));
    EXPECT_FALSE(cache.readAudio(L"*77", 0, 0, SourceRate, 10, 0, 1.0));
    ::Test::writeFile(dir / "broken.wav", "RIFF\x04\0\0\0WAVE");
    EXPECT_FALSE(cache.readAudio((dir / "broken.wav").wstring(), 0, 0, SourceRate, 10, 0, 1.0));
    // A preload that fails must also close its in-flight record before returning.
    cache.preloadRange((dir / "broken.wav").wstring(), 0, 0, SourceRate, 10, 0, 1.0);
    EXPECT_EQ(cache.cache().inFlightCount(), 0u);
    // A track number out of range throws, whereas an unreadable source gives an empty result.
    EXPECT_THROW(cache.readAudio(path, 51, 0, SourceRate, 10, 0, 1.0), std::exception);
}

TEST_F(AudioCacheTest, PreloadedFileBlocksAreServedFromTheCache)
{
    cache.preloadRange(path, 0, 900, SourceRate, 200, 0.0, 1.0);
    // The blocks are loaded on the cache's thread, so the checks have to wait for it. Samples 900
    // to 1099 touch blocks 0 and 1, not 2.
    cache.cache().thread().waitAllTasks();
    EXPECT_TRUE(cache.cache().isCached(CacheKey{path, 0}));
    EXPECT_TRUE(cache.cache().isCached(CacheKey{path, 1}));
    EXPECT_FALSE(cache.cache().isCached(CacheKey{path, 2}));
}

TEST_F(AudioCacheTest, SceneSoundIsSilentUntilRenderedThenReadWithEndOfData)
{
    // An existing scene without rendered blocks gives a buffer of zeros instead of null. The read
    // requests nothing either, as the list checked after the preload shows.
    auto out = cache.readAudio(sceneName, 0, 0, SourceRate, 10, 0.0, 1.0);
    ASSERT_TRUE(out);
    expectRun(*out, 0, 0);
    EXPECT_EQ(cache.cache().inFlightCount(), 0u);

    // Only block 0 gets rendered: the data ends where block 1 would start.
    cache.preloadRange(sceneName, 0, 990, SourceRate, 20, 0.0, 1.0);
    ASSERT_EQ(requested, (std::vector<int32_t>{0, 1}));
    stores[0](sceneBlock(0));
    stores[1](nullptr); // the worker could not render it
    EXPECT_EQ(cache.cache().inFlightCount(), 0u);
    out = cache.readAudio(sceneName, 0, 990, SourceRate, 20, 0.0, 1.0);
    expectRun(*out, 990, 10, false, -1.0f);
    out = cache.readAudio(sceneName, 0, 990, SourceRate, 20, 0.0, -1.0);
    // Played backwards, the run starts at sample 999, the last one there is, and the missing ten
    // samples are zeros at the end, not at the start.
    expectRun(*out, 990, 10, true, -1.0f);

    // A second preload asks only for what is missing.
    cache.preloadRange(sceneName, 0, 990, SourceRate, 20, 0.0, 1.0);
    // Block 0 is cached and not asked for again; block 1 was answered with null, which is not
    // remembered, so it is requested once more.
    EXPECT_EQ(requested, (std::vector<int32_t>{0, 1, 1}));
    stores[2](sceneBlock(1));
    out = cache.readAudio(sceneName, 0, 990, SourceRate, 20, 0.0, 1.0);
    expectRun(*out, 990, 20, false, -1.0f);

    // Scene blocks go when scenes change.
    cache.removeIf([](const CacheKey& key) { return Cache::isSceneCacheName(key.name); });
    EXPECT_EQ(cache.cache().count(), 0u);
}
