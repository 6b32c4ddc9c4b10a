/*
 * Makes runs of output samples from one-second source blocks. readAudio finds the source rate,
 * clears the output and turns the output position into a block, an index and a fraction. A reader
 * made for that one call then walks the blocks through fetchBlock and copies, interpolates or
 * averages, as the effective source rate equals, is below or is above the output rate.
 * preloadRange uses the same position arithmetic to ask for blocks ahead of a read. File blocks
 * come from the store's loader; scene blocks arrive through a callback and are silent if not there
 * when read.
 */
#include "cache/AudioCache.h"

#include "cache/InputFileLoader.h"
#include "cache/ImageCache.h"
#include "edit/Scene.h"
#include "plugin/InputFile.h"
#include "plugin/InputService.h"
#include "render/RenderObjectContext.h"
#include "render/RenderService.h"
#include "system/Singleton.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Cache {

// One read: the cursor over the source blocks and the three ways of making
// output samples from them.
class AudioCacheReader {
public:
    AudioCacheReader(AudioCache& cache, const std::wstring& name, uint32_t sourceRate, Media::AudioBuffer& output)
        : cache_(cache), name_(name), scene_(isSceneCacheName(name)), sourceRate_(sourceRate), output_(output),
          count_(output.samples)
    {
    }

    // The output must already be silent, since a missing first block returns without writing. A
    // reversed read walks the source forwards like a plain one and mirrors the finished buffer.
    void read(const AudioCache::BlockPosition& position, uint32_t outputRate)
    {
        reverse_ = position.reverse;
        block_ = position.block;
        index_ = position.index;
        current_ = cache_.fetchBlock(name_, scene_, block_);
        if (!current_)
            return; // silence
        const uint32_t G = position.rate;
        const uint32_t R = outputRate;
        bool complete;
        if (G == R)
            complete = copy();
        else if (G < R)
            complete = interpolate(G, R, position.fraction);
        else
            complete = average(G, R, position.fraction);
        // A read cut short was already mirrored by endAt; reversing the whole buffer again would
        // bring the trailing silence to the front.
        if (complete && reverse_)
            reverseFirst(count_);
    }

private:
    // The current source sample; samples past a short block count as
    // silence, so that a block always spans one second of the source.
    float sample(bool right) const
    {
        if (index_ >= current_->samples)
            return 0.0f;
        return current_->getChannel(right)[index_];
    }

    // Moves to the next source sample; the next block is fetched only when
    // a sample of it is needed.
    void advance()
    {
        // A block is as long as the source's own rate, not the effective rate G. Dropping current_
        // leaves the fetch to ensure, so a copy that ends exactly on a block's edge does not load
        // the block after it.
        if (++index_ >= sourceRate_) {
            index_ = 0;
            ++block_;
            current_.reset();
        }
    }

    // False when the source sample at the cursor does not exist.
    bool ensure()
    {
        if (!current_)
            current_ = cache_.fetchBlock(name_, scene_, block_);
        return current_ != nullptr;
    }

    // The data ended at output sample j.
    void endAt(uint32_t j)
    {
        // Only the samples made so far are mirrored. With count_ 1000 and j 600, samples 0 to 599
        // are reversed and the silence stays behind them in 600 to 999.
        if (reverse_)
            reverseFirst(std::min(count_, j));
        output_.clearFrom(j);
    }

    void reverseFirst(uint32_t n)
    {
        for (bool right : {false, true}) {
            float* channel = output_.getChannel(right);
            std::reverse(channel, channel + n);
        }
    }

    // The position's fraction plays no part here, so a start between two source samples takes the
    // earlier one.
    bool copy()
    {
        float* left = output_.getChannel(false);
        float* right = output_.getChannel(true);
        for (uint32_t j = 0; j < count_; ++j) {
            if (!ensure()) {
                endAt(j);
                return false;
            }
            left[j] = sample(false);
            right[j] = sample(true);
            advance();
        }
        return true;
    }

    // b is the distance from the output point to the next source sample in units of 1/R, and so
    // the weight of the previous one. With G 24000, R 48000 and F 0, b is 48000 and then 24000:
    // the first output is the previous sample itself, the second the midpoint, and then b reaches
    // 0 and the pair moves on. As G is below R, one move per output sample is enough.
    bool interpolate(uint32_t G, uint32_t R, uint32_t F)
    {
        float* left = output_.getChannel(false);
        float* right = output_.getChannel(true);
        float prevL = sample(false), prevR = sample(true);
        advance();
        // Reached only when the read starts on the last sample of a block and the block after it
        // is missing: there is no pair to interpolate between.
        if (!ensure()) {
            output_.clear();
            return false;
        }
        float nextL = sample(false), nextR = sample(true);
        bool nextMissing = false;
        int64_t b = int64_t(R) - F;
        const float rate = float(R);
        for (uint32_t j = 0; j < count_; ++j) {
            if (nextMissing) {
                endAt(j);
                return false;
            }
            const float w = float(b) / rate;
            left[j] = (prevL - nextL) * w + nextL;
            right[j] = (prevR - nextR) * w + nextR;
            b -= G;
            if (b <= 0) {
                b += R;
                prevL = nextL;
                prevR = nextR;
                advance();
                if (ensure()) {
                    nextL = sample(false);
                    nextR = sample(true);
                } else {
                    // The end is noted here but acted on only if another output sample is wanted,
                    // so a pair that runs out just after the last output sample still counts as a
                    // complete read.
                    nextMissing = true;
                }
            }
        }
        return true;
    }

    // An output sample covers G units and a source sample R units; b is what is left of the
    // current source sample and carries over between output samples. With G 72000, R 48000 and F
    // 0, the first output takes 48000 units of sample 0 and 24000 of sample 1, weighted 2/3 and
    // 1/3; the second takes the other 24000 of sample 1 and all of sample 2.
    bool average(uint32_t G, uint32_t R, uint32_t F)
    {
        float* left = output_.getChannel(false);
        float* right = output_.getChannel(true);
        int64_t b = int64_t(R) - F;
        const float units = float(G);
        for (uint32_t j = 0; j < count_; ++j) {
            int64_t e = G;
            float accL = 0.0f, accR = 0.0f;
            while (e > 0) {
                if (!ensure()) {
                    // The partial sums for output sample j are dropped, so the sound ends with the
                    // last output sample whose whole span had data.
                    endAt(j);
                    return false;
                }
                const int64_t m = std::min(e, b);
                e -= m;
                const float xL = sample(false), xR = sample(true);
                if (m == int64_t(G)) {
                    accL += xL;
                    accR += xR;
                } else {
                    const float w = float(m) / units;
                    accL += xL * w;
                    accR += xR * w;
                }
                if (b != m) {
                    b -= m;
                } else {
                    b = R;
                    advance();
                }
            }
            left[j] = accL;
            right[j] = accR;
        }
        return true;
    }

    AudioCache& cache_;
    // Held by reference, like output_, so both must outlive the reader.
    const std::wstring& name_;
    bool scene_;
    uint32_t sourceRate_;
    Media::AudioBuffer& output_;
    uint32_t count_;
    bool reverse_ = false;
    int64_t block_ = 0;
    uint32_t index_ = 0;
    AudioCache::BlockPtr current_;
};

AudioCache::AudioCache(Plugin::InputService* input) : input_(input) {}

AudioCache::~AudioCache() = default;

Plugin::InputService* AudioCache::input() const { return inputServiceOr(input_); }

// Any channel count other than 2 is counted as one channel. A stereo block of 48000 samples counts
// as 384000 bytes.
uint64_t AudioCache::sizeOf(const Media::AudioBlockBuffer& block)
{
    const uint64_t channels = block.channels == 2 ? 2 : 1;
    return channels * uint64_t(block.samples) * sizeof(float);
}

// Works in units of 1/R of a source sample. For position 48000, R 48000, S 44100, speed 1 and
// offset 0.5 the product is 2116800000 plus 1058400000, which is 3175200000; divided by R that is
// sample 66150 with fraction 0, so block 1, index 22050.
AudioCache::BlockPosition AudioCache::splitSamplePosition(int64_t position, uint32_t outputRate,
                                                          uint32_t sourceRate, double offset, double speed)
{
    BlockPosition result;
    result.reverse = speed < 0;
    if (speed == 1.0) {
        result.rate = sourceRate;
    } else {
        // A speed that is no number gives no sound; one beyond what a rate
        // holds is kept at the largest rate.
        const double g = std::fabs(std::round(double(sourceRate) * speed));
        result.rate = g >= 4294967295.0 ? 4294967295u : (g >= 0 ? uint32_t(g) : 0u);
    }
    if (outputRate == 0 || sourceRate == 0)
        return result;

    constexpr __int128 maxProduct = std::numeric_limits<int64_t>::max();
    __int128 product = __int128(position) * result.rate;
    if (offset != 0) {
        // The bound of 9.0e18 keeps the conversion to an integer defined. An offset that is not a
        // number, or is minus infinity, starts the read at the first sample.
        const double shift = std::round(double(uint64_t(outputRate) * sourceRate) * offset);
        if (std::isfinite(shift))
            product += __int128(std::clamp(shift, -9.0e18, 9.0e18));
        else if (shift > 0)
            product = maxProduct;
        else
            product = 0;
    }
    // Before the start the read begins at the first sample, with or
    // without an offset: a negative product would index before a block.
    product = std::clamp<__int128>(product, 0, maxProduct);
    const int64_t A = int64_t(product);
    result.sample = A / outputRate;
    result.fraction = uint32_t(A % outputRate);
    result.block = result.sample / sourceRate;
    result.index = uint32_t(result.sample % sourceRate);
    return result;
}

uint32_t AudioCache::getSourceRate(const std::wstring& name)
{
    if (isSceneCacheName(name)) {
        auto scene = ImageCache::findScene(name);
        return scene && scene->audioRate > 0 ? uint32_t(scene->audioRate) : 0u;
    }
    auto* service = input();
    if (!service)
        return 0;
    auto file = service->getInputFile(name, Plugin::InputService::TypeAudio);
    return file && file->sampleRate > 0 ? uint32_t(file->sampleRate) : 0u;
}

AudioCache::Store::Loader AudioCache::makeBlockLoader(const AudioCacheKey& key)
{
    return inputFileLoader(store_, input_, key, Plugin::InputService::TypeAudio,
                           [](Plugin::InputFile& file, int32_t block) { return file.readAudio(block); });
}

AudioCache::SceneBlockStore AudioCache::makeSceneBlockStore(const AudioCacheKey& key)
{
    // The callback holds a plain pointer to this cache and its own copy of the key, so it must not
    // run after the cache is gone.
    return [this, key](BlockPtr block) { store_.putOrAbandon(key, block); };
}

void AudioCache::setSceneBlockRequester(SceneBlockRequester requester) { requester_.set(std::move(requester)); }

AudioCache::SceneBlockRequester AudioCache::sceneBlockRequester()
{
    return requester_.get([]() -> SceneBlockRequester {
        auto* render = System::Singleton<Render::RenderService>::instance();
        if (!render)
            return {};
        return [render](const std::shared_ptr<Edit::Scene>& scene, int32_t block, SceneBlockStore store) {
            render->audio.createSceneAudioBlock(*scene, block, std::move(store));
        };
    });
}

AudioCache::BlockPtr AudioCache::fetchBlock(const std::wstring& name, bool scene, int64_t block)
{
    // A larger block number would wrap in the 32-bit key and name another block.
    if (block > std::numeric_limits<int32_t>::max())
        return nullptr;
    AudioCacheKey key{name, int32_t(block)};
    // Scene blocks are rendered by tasks queued ahead of this read: what is
    // there is taken, nothing is waited for and nothing is registered.
    BlockPtr result = scene ? store_.store().peek(key) : store_.store().load(key, makeBlockLoader(key));
    // An empty block counts as missing and ends the read, whereas a short one is padded with
    // silence by the reader.
    return result && result->samples > 0 ? result : nullptr;
}

std::unique_ptr<Media::AudioBuffer> AudioCache::readAudio(const std::wstring& path, int track,
                                                          const Render::AudioSampleRange& range, int32_t count,
                                                          double offset, double speed)
{
    return readAudio(path, track, range.sampleOffset, range.audioRate, count, offset, speed);
}

void AudioCache::preloadRange(const std::wstring& path, int track, const Render::AudioSampleRange& range,
                              int32_t count, double offset, double speed)
{
    preloadRange(path, track, range.sampleOffset, range.audioRate, count, offset, speed);
}

std::unique_ptr<Media::AudioBuffer> AudioCache::readAudio(const std::wstring& path, int track, int64_t position,
                                                          uint32_t outputRate, int32_t count, double offset,
                                                          double speed)
{
    const std::wstring name = Plugin::InputService::MakeMultiTrackFileName(path, static_cast<uint32_t>(track));
    const uint32_t S = getSourceRate(name);
    if (S == 0)
        return nullptr;
    auto output = std::make_unique<Media::AudioBuffer>();
    output->allocate(count > 0 ? uint32_t(count) : 0u, 2);
    output->clear();
    const BlockPosition where = splitSamplePosition(position, outputRate, S, offset, speed);
    // The rate is 0 for a speed of 0, one that is not a number, or one so small that it rounds
    // away.
    if (where.rate == 0 || outputRate == 0 || output->samples == 0)
        return output;
    AudioCacheReader reader(*this, name, S, *output);
    reader.read(where, outputRate);
    return output;
}

void AudioCache::preloadRange(const std::wstring& path, int track, int64_t position, uint32_t outputRate,
                              int32_t count, double offset, double speed)
{
    const std::wstring name = Plugin::InputService::MakeMultiTrackFileName(path, static_cast<uint32_t>(track));
    const uint32_t S = getSourceRate(name);
    if (S == 0 || outputRate == 0)
        return;
    // The end stops at the largest 64-bit value instead of overflowing.
    const int64_t end = position > std::numeric_limits<int64_t>::max() - std::max(count, 0)
                            ? std::numeric_limits<int64_t>::max()
                            : position + std::max(count, 0);
    const int64_t first = splitSamplePosition(position, outputRate, S, offset, speed).block;
    // The end position is exclusive, yet its block is included: 48000 samples from position 0 at
    // equal rates of 48000 ask for blocks 0 and 1.
    const int64_t last = std::min(splitSamplePosition(end, outputRate, S, offset, speed).block,
                                  std::min<int64_t>(first + MaxPreloadBlocks - 1, std::numeric_limits<int32_t>::max()));
    const bool scene = isSceneCacheName(name);
    std::shared_ptr<Edit::Scene> sceneRecord = scene ? ImageCache::findScene(name) : nullptr;
    for (int64_t k = first; k <= last; ++k) {
        AudioCacheKey key{name, int32_t(k)};
        if (!scene) {
            store_.store().preload(key, makeBlockLoader(key));
            continue;
        }
        // Once reserve succeeds the key is registered, so each path from here must store a block
        // or abandon the key, or later callers could wait on it.
        if (!sceneRecord || !store_.store().reserve(key))
            continue;
        SceneBlockRequester requester = sceneBlockRequester();
        if (!requester) {
            store_.store().abandon(key);
            continue;
        }
        try {
            requester(sceneRecord, key.index, makeSceneBlockStore(key));
        } catch (...) {
            store_.store().abandon(key);
            throw;
        }
    }
}

} // namespace Cache
