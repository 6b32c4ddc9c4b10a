#pragma once

#include "cache/CacheKey.h"
#include "worker/PreLoadCache.h"
#include "event/EventInstance.h"
#include "media/WaveformBuffer.h"
#include "system/Config.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace Plugin {
class InputService;
}

namespace Cache {

class AudioCache;

// Per audio track, the timeline's summary of the whole track, built in the
// background from the audio cache while nothing else needs the machine (no
// playback, no export). Keyed by {track file name, 0}.
//
// Threads: getWaveform runs on the main thread and never blocks; the
// builder runs on the cache's loader thread and waits on the audio loader
// block by block.
class WaveformCache {
public:
    using Store = Worker::PreLoadCache<WaveformCacheKey, Media::WaveformBuffer>;
    using WaveformPtr = std::shared_ptr<Media::WaveformBuffer>;
    // Whether a build may run now: true while no export runs and the player
    // is not playing. Bound at start-up; unbound, builds always run.
    using IdleCheck = std::function<bool()>;

    static constexpr int32_t QueueBound = 2;
    static constexpr int DefaultMegabytes = 64;

    // Without an input service the one of the running program is used.
    explicit WaveformCache(AudioCache& audio, Plugin::InputService* input = nullptr);
    ~WaveformCache();
    WaveformCache(const WaveformCache&) = delete;
    WaveformCache& operator=(const WaveformCache&) = delete;

    // The summary of the track, or empty when it is not built yet; asks for
    // a build unless two are already waiting. Never waits.
    WaveformPtr getWaveform(const std::wstring& path, int track);

    // Makes a running build give up, waits until the loader has run its
    // queue, and lets later builds run again.
    void abortAndWait();
    bool isAborting() const { return abort_.load(); }
    // Marks the cache as closing and stops its loader thread.
    void stop();
    void clear() { cache_.clear(); }
    void setLimit(int megabytes);
    int sizeMegabytes() const { return megabytes_; }
    void setIdleCheck(IdleCheck check);

    Store& cache() { return cache_; }
    // Builds and stores the summary of the key's track.
    Store::Loader makeBuilder(const WaveformCacheKey& key);

private:
    Plugin::InputService* input() const;
    bool mayBuild();

    AudioCache& audio_;
    Plugin::InputService* input_;
    Event::EventInstance event_;
    System::Config::Section section_{"Cache"};
    int megabytes_ = DefaultMegabytes;
    System::Config::Int megabytesParameter_{section_, "WaveformCacheSize", &megabytes_, DefaultMegabytes};
    std::optional<System::Config::SectionBinding> binding_;
    std::atomic<bool> abort_{false};
    std::mutex idleMutex_;
    IdleCheck idle_;
    // Last, so that its loader thread stops before the members above go.
    Store cache_{QueueBound, 0};
};

} // namespace Cache
