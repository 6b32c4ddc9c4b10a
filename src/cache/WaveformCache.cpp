/*
 * Serves waveform summaries per audio track and builds missing ones on the loader thread of a
 * preload cache. A request returns the cached summary or queues a builder, which pulls the track's
 * audio through the audio cache one block at a time, stores the finished summary and posts
 * WaveformChanged. The abort flag, the loader's running state and the idle check are tested before
 * the work and after each block, so a build can end early and then stores nothing.
 */
#include "cache/WaveformCache.h"

#include "cache/AudioCache.h"
#include "cache/CacheSettings.h"
#include "event/EventService.h"
#include "plugin/InputFile.h"
#include "plugin/InputService.h"

#include <limits>

namespace Cache {

WaveformCache::WaveformCache(AudioCache& audio, Plugin::InputService* input) : audio_(audio), input_(input)
{
    loadCacheSection(section_, binding_);
    cache_.setLimit(megabytes_);
}

WaveformCache::~WaveformCache()
{
    stop();
    binding_.reset();
}

Plugin::InputService* WaveformCache::input() const { return input_ ? input_ : Plugin::InputService::instance(); }

void WaveformCache::setLimit(int megabytes)
{
    megabytes_ = megabytes;
    cache_.setLimit(megabytes);
}

void WaveformCache::setIdleCheck(IdleCheck check)
{
    std::lock_guard lock(idleMutex_);
    idle_ = std::move(check);
}

void WaveformCache::stop()
{
    abort_ = true;
    cache_.stop();
}

void WaveformCache::abortAndWait()
{
    // The flag goes up before the wait, so that queued builders return at their first mayBuild and
    // a running one ends after its current block.
    abort_ = true;
    cache_.thread().waitAllTasks();
    abort_ = false;
}

bool WaveformCache::mayBuild()
{
    if (abort_ || !cache_.thread().isRunning())
        return false;
    std::lock_guard lock(idleMutex_);
    // The check runs with idleMutex_ held, so it must not call setIdleCheck itself.
    return !idle_ || idle_();
}

WaveformCache::WaveformPtr WaveformCache::getWaveform(const std::wstring& path, int track)
{
    const WaveformCacheKey key{Plugin::InputService::MakeMultiTrackFileName(path, static_cast<uint32_t>(track)), 0};
    if (cache_.isCached(key))
        return cache_.find(key);
    // Two builds waiting are enough; the timeline asks again when it
    // repaints, and a full queue would make this call wait for a slot.
    if (cache_.thread().taskCount() < size_t(QueueBound))
        cache_.preload(key, makeBuilder(key));
    return nullptr;
}

WaveformCache::Store::Loader WaveformCache::makeBuilder(const WaveformCacheKey& key)
{
    return [this, key] {
        if (!mayBuild())
            return;
        auto* service = input();
        if (!service)
            return;
        auto file = service->getInputFile(key.name, Plugin::InputService::TypeAudio);
        if (!file || file->sampleRate <= 0 || file->audioSampleCount < 0 || !mayBuild())
            return;
        const uint64_t rate = uint64_t(file->sampleRate);
        // Rounds up to one block per second of audio: at 48000 Hz, 48001 samples give 2 blocks and
        // 0 samples give none.
        const uint64_t blocks = (uint64_t(file->audioSampleCount) + rate - 1) / rate;
        // Dividing the limit avoids overflow and keeps the summary's byte size within int32_t.
        if (blocks > std::numeric_limits<int32_t>::max() / Media::WaveformBuffer::BytesPerBlock)
            return;
        auto summary = std::make_shared<Media::WaveformBuffer>();
        summary->allocateBlocks(uint32_t(blocks));
        auto& store = audio_.cache();
        for (uint32_t i = 0; i < uint32_t(blocks); ++i) {
            const AudioCacheKey blockKey{key.name, int32_t(i)};
            auto block = store.load(blockKey, audio_.makeBlockLoader(blockKey));
            summary->setBlock(block.get(), i);
            if (!mayBuild())
                return;
        }
        cache_.store(key, summary, blocks * Media::WaveformBuffer::BytesPerBlock);
        if (auto* events = event_.eventService())
            events->postCommand(Event::EventCommandType::WaveformChanged);
    };
}

} // namespace Cache
