#pragma once

#include "cache/BudgetedStore.h"
#include "cache/CacheKey.h"
#include "cache/KeyedCache.h"
#include "cache/ReplaceableRequester.h"
#include "event/EventInstance.h"
#include "media/AudioBlockBuffer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Edit {
class Scene;
}
namespace Plugin {
class InputService;
}
namespace Render {
struct AudioSampleRange;
}

namespace Cache {

// Source sound in one-second blocks per track, and the sound of nested
// scenes in blocks the audio render worker produces, keyed by {track file
// name or scene cache name, block}; on top of them a reader of any run of
// samples at any speed, resampled to the output rate.
class AudioCache : public KeyedCache<AudioCache, AudioCacheKey, Media::AudioBlockBuffer> {
public:
    using BlockPtr = std::shared_ptr<Media::AudioBlockBuffer>;
    // Called by the audio render worker with the finished scene block
    // (empty when it could not render it).
    using SceneBlockStore = std::function<void(BlockPtr block)>;
    using SceneBlockRequester =
        std::function<void(const std::shared_ptr<Edit::Scene>& scene, int32_t block, SceneBlockStore store)>;

    static constexpr int32_t QueueBound = 16;
    static constexpr int DefaultMegabytes = 64;
    // preloadRange asks for at most this many blocks per call, so that an
    // absurd speed cannot queue a whole file's worth of decoding.
    static constexpr int64_t MaxPreloadBlocks = 256;

    // Where a read starts in the source; see splitSamplePosition.
    struct BlockPosition {
        uint32_t rate = 0;      // effective source rate G
        int64_t sample = 0;     // source sample n
        uint32_t fraction = 0;  // F, in units of 1/R of a source sample
        int64_t block = 0;      // n / S
        uint32_t index = 0;     // n mod S
        bool reverse = false;
    };

    // Without an input service the one of the running program is used.
    explicit AudioCache(Plugin::InputService* input = nullptr);
    ~AudioCache();
    AudioCache(const AudioCache&) = delete;
    AudioCache& operator=(const AudioCache&) = delete;

    // `count` samples of stereo sound from the track (or the scene "*id")
    // starting `offset` + |speed| × position ÷ rate seconds into the source,
    // reversed for a negative speed, at the range's output rate. Null when
    // the source has no rate (missing, no sound); silence where blocks are
    // missing. A track above 50 throws "invalid track index".
    std::unique_ptr<Media::AudioBuffer> readAudio(const std::wstring& path, int track,
                                                  const Render::AudioSampleRange& range, int32_t count,
                                                  double offset, double speed);
    // Asks for every block the same read will need and returns without
    // waiting; a scene block is asked of the render worker once.
    void preloadRange(const std::wstring& path, int track, const Render::AudioSampleRange& range, int32_t count,
                      double offset, double speed);

    // The same with the output position and rate given directly.
    std::unique_ptr<Media::AudioBuffer> readAudio(const std::wstring& path, int track, int64_t position,
                                                  uint32_t outputRate, int32_t count, double offset, double speed);
    void preloadRange(const std::wstring& path, int track, int64_t position, uint32_t outputRate, int32_t count,
                      double offset, double speed);

    // The block position of output sample `position` at output rate R for
    // a source of rate S. The product is kept at 0 or above (a position
    // before the start reads from the first sample) and within 64 bits.
    static BlockPosition splitSamplePosition(int64_t position, uint32_t outputRate, uint32_t sourceRate,
                                             double offset, double speed);

    // The source rate of a track file name or scene cache name; 0 when
    // there is no such source or it has no sound.
    uint32_t getSourceRate(const std::wstring& name);

    Store::Loader makeBlockLoader(const AudioCacheKey& key);
    SceneBlockStore makeSceneBlockStore(const AudioCacheKey& key);
    // Replaces the audio render worker as the producer of scene blocks
    // (an empty function goes back to it).
    void setSceneBlockRequester(SceneBlockRequester requester);

    // Bytes counted against the budget: 4 bytes per sample per channel.
    static uint64_t sizeOf(const Media::AudioBlockBuffer& block);

private:
    friend class KeyedCache<AudioCache, AudioCacheKey, Media::AudioBlockBuffer>;
    friend class AudioCacheReader;

    Plugin::InputService* input() const;
    // The block for a read: files are loaded and waited for; scene blocks
    // are only taken when rendered (or being rendered). Null when missing.
    BlockPtr fetchBlock(const std::wstring& name, bool scene, int64_t block);
    SceneBlockRequester sceneBlockRequester();

    Plugin::InputService* input_;
    Event::EventInstance event_;
    ReplaceableRequester<SceneBlockRequester> requester_;
    BudgetedStore<AudioCacheKey, Media::AudioBlockBuffer> store_{"AudioCacheSize", DefaultMegabytes, QueueBound,
                                                                 &sizeOf};
};

} // namespace Cache
