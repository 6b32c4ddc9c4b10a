#pragma once

#include "sync/Event.h"
#include "system/LruCache.h"
#include "worker/WorkerThread.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Worker {

namespace PreLoadCacheDetail {
// The cache whose load job runs on this thread right now, so that a loader
// that asks its own cache for more runs that load in place instead of
// queueing it behind itself and waiting forever.
inline thread_local const void* runningCache = nullptr;
} // namespace PreLoadCacheDetail

// A size-bounded least-recently-used store of shared, read-only buffers
// with its own loader thread. Each key is absent, in flight (one LoadTask
// that every caller waits on) or cached. The mutex guards the tables only:
// it is never held while a loader runs, a job is posted or a caller waits,
// so loaders may use other caches and store may be called from any thread.
// Keys hash through std::hash<Key>.
template <typename Key, typename Buffer>
class PreLoadCache {
public:
    using BufferPtr = std::shared_ptr<Buffer>;
    // Runs on the loader thread and delivers its buffer through store().
    using Loader = std::function<void()>;

    struct LoadTask {
        Sync::Event done;
        BufferPtr result;
    };

    // `queueBound` jobs may wait for the loader thread (the running one not
    // counted); `megabytes` is the first budget.
    PreLoadCache(int32_t queueBound, int megabytes) : thread_("PreLoadCache")
    {
        thread_.semaphore().setMax(queueBound);
        setLimit(megabytes);
    }

    ~PreLoadCache() { stop(); }

    PreLoadCache(const PreLoadCache&) = delete;
    PreLoadCache& operator=(const PreLoadCache&) = delete;

    // The cached buffer, or the one the key's load delivers (empty when it
    // fails). An empty loader makes this a probe (peek): it registers
    // nothing and never waits, since no load of its own would complete a
    // record it left. After stop() nothing is waited for.
    BufferPtr load(const Key& key, const Loader& loader)
    {
        if (!loader)
            return peek(key);
        std::shared_ptr<LoadTask> task;
        bool inserted = false;
        {
            std::lock_guard lock(mutex_);
            if (auto* entry = lru_.touch(key); entry && entry->value)
                return entry->value;
            if (stopped_)
                return {};
            auto found = inFlight_.find(key);
            if (found == inFlight_.end()) {
                task = std::make_shared<LoadTask>();
                inFlight_.emplace(key, task);
                inserted = true;
            } else {
                task = found->second;
            }
        }
        if (inserted) {
            if (onOwnThread()) {
                runLoad(key, task, loader);
                return resultOf(*task);
            }
            postJob(key, task, loader);
        } else if (onOwnThread()) {
            // A key in flight on this very thread is queued behind the
            // running job: waiting here would never end.
            return {};
        }
        task->done.wait();
        return resultOf(*task);
    }

    // The cached buffer, or the in-flight one waited for; empty for an
    // absent key, which stays absent (nothing is registered or loaded).
    BufferPtr find(const Key& key)
    {
        std::shared_ptr<LoadTask> task;
        {
            std::lock_guard lock(mutex_);
            if (auto* entry = lru_.touch(key); entry && entry->value)
                return entry->value;
            auto found = inFlight_.find(key);
            if (found == inFlight_.end() || stopped_ || onOwnThread())
                return {};
            task = found->second;
        }
        task->done.wait();
        return resultOf(*task);
    }

    // The cached buffer (moved to the front) or empty; registers nothing and
    // never waits. What object render threads use for keys that a render
    // queued on their own thread produces: waiting there would never end.
    BufferPtr peek(const Key& key)
    {
        std::lock_guard lock(mutex_);
        if (auto* entry = lru_.touch(key); entry && entry->value)
            return entry->value;
        return {};
    }

    // Registers the key as in flight when it is neither cached nor in
    // flight, for a producer outside the cache (a render worker) that will
    // complete it with store() or abandon(); true when it did. Never waits.
    bool reserve(const Key& key)
    {
        std::lock_guard lock(mutex_);
        if (stopped_ || lru_.find(key) || inFlight_.count(key))
            return false;
        inFlight_.emplace(key, std::make_shared<LoadTask>());
        return true;
    }

    // Starts the load of a missing key in the background and returns; a
    // cached key keeps its place in the use order.
    void preload(const Key& key, const Loader& loader)
    {
        std::shared_ptr<LoadTask> task;
        {
            std::lock_guard lock(mutex_);
            if (stopped_ || lru_.find(key))
                return;
            if (inFlight_.count(key))
                return;
            task = std::make_shared<LoadTask>();
            inFlight_.emplace(key, task);
        }
        if (onOwnThread())
            runLoad(key, task, loader);
        else
            postJob(key, task, loader);
    }

    // Caches the buffer at the front (replacing an entry of the key), evicts
    // down to the budget, then hands the buffer to the key's waiters, who
    // get it even when it did not fit. An empty buffer changes nothing.
    void store(const Key& key, BufferPtr buffer, uint64_t size)
    {
        if (!buffer)
            return;
        std::lock_guard lock(mutex_);
        lru_.put(key, buffer, static_cast<int64_t>(size));
        if (auto found = inFlight_.find(key); found != inFlight_.end()) {
            found->second->result = std::move(buffer);
            found->second->done.set();
            inFlight_.erase(found);
        }
    }

    // Completes the key's in-flight record with an empty result: what a
    // producer calls when it cannot deliver a key that a probe registered.
    void abandon(const Key& key)
    {
        std::lock_guard lock(mutex_);
        completeLocked(key);
    }

    // Budget = megabytes × 2^20 (a negative value counts as 0), applied at
    // once.
    void setLimit(int megabytes)
    {
        const int64_t bytes = megabytes > 0 ? int64_t(megabytes) << 20 : 0;
        std::lock_guard lock(mutex_);
        lru_.setLimit(bytes);
        lru_.trim();
    }

    // Removes every cached entry whose key satisfies the predicate; loads
    // in flight are left alone.
    template <typename Predicate>
    void removeIf(Predicate predicate)
    {
        std::vector<BufferPtr> released;
        std::lock_guard lock(mutex_);
        std::vector<Key> keys;
        for (const auto& entry : lru_.entries())
            if (predicate(static_cast<const Key&>(entry.key)))
                keys.push_back(entry.key);
        for (const Key& key : keys) {
            if (auto* entry = lru_.find(key))
                released.push_back(std::move(entry->value));
            lru_.erase(key);
        }
    }

    // Ends the loader thread after its running job (queued jobs are
    // dropped) and wakes every waiter with an empty result. Later loads
    // return cached buffers or empty at once.
    void stop()
    {
        thread_.stop();
        std::lock_guard lock(mutex_);
        stopped_ = true;
        for (auto& [key, task] : inFlight_)
            task->done.set();
        inFlight_.clear();
    }

    // Waits for every job queued so far, then empties the store; loads in
    // flight stay.
    void clear()
    {
        thread_.waitAllTasks();
        std::lock_guard lock(mutex_);
        lru_.clear();
    }

    bool isCached(const Key& key)
    {
        std::lock_guard lock(mutex_);
        return lru_.find(key) != nullptr;
    }
    bool isInFlight(const Key& key)
    {
        std::lock_guard lock(mutex_);
        return inFlight_.count(key) != 0;
    }
    size_t inFlightCount()
    {
        std::lock_guard lock(mutex_);
        return inFlight_.size();
    }
    size_t count()
    {
        std::lock_guard lock(mutex_);
        return lru_.count();
    }
    uint64_t total()
    {
        std::lock_guard lock(mutex_);
        return static_cast<uint64_t>(lru_.total());
    }
    uint64_t limit()
    {
        std::lock_guard lock(mutex_);
        return static_cast<uint64_t>(lru_.limit());
    }
    // Keys from the most to the least recently used.
    std::vector<Key> keys()
    {
        std::lock_guard lock(mutex_);
        std::vector<Key> result;
        for (const auto& entry : lru_.entries())
            result.push_back(entry.key);
        return result;
    }

    Worker::WorkerThread& thread() { return thread_; }

private:
    // Completes the job's own record when the job goes: after it ran (the
    // loader stored nothing or threw) or unrun (dropped by stop or
    // cancelled), so that no waiter is left behind. Only that record: once
    // the loader has stored, a new load of the same key may already have
    // put a fresh record in its place.
    struct JobGuard {
        JobGuard(PreLoadCache* cache, Key key, std::shared_ptr<LoadTask> task)
            : cache(cache), key(std::move(key)), task(std::move(task))
        {
        }
        JobGuard(const JobGuard&) = delete;
        JobGuard& operator=(const JobGuard&) = delete;
        PreLoadCache* cache;
        Key key;
        std::shared_ptr<LoadTask> task;
        ~JobGuard()
        {
            try {
                cache->completeTask(key, task);
            } catch (...) {
                // Setting an event does not fail in practice; a destructor
                // must not throw in any case.
            }
        }
    };

    class ThreadMark {
    public:
        explicit ThreadMark(const void* cache) : previous_(PreLoadCacheDetail::runningCache)
        {
            PreLoadCacheDetail::runningCache = cache;
        }
        ~ThreadMark() { PreLoadCacheDetail::runningCache = previous_; }

    private:
        const void* previous_;
    };

    bool onOwnThread() const { return PreLoadCacheDetail::runningCache == this; }

    static void callLoader(const Loader& loader)
    {
        try {
            loader();
        } catch (...) {
            // A failed load leaves the key absent; the next load tries again.
        }
    }

    void runLoad(const Key& key, const std::shared_ptr<LoadTask>& task, const Loader& loader)
    {
        JobGuard guard(this, key, task);
        callLoader(loader);
    }

    void postJob(const Key& key, const std::shared_ptr<LoadTask>& task, const Loader& loader)
    {
        auto guard = std::make_shared<JobGuard>(this, key, task);
        thread_.addTask(0, [this, guard = std::move(guard), loader] {
            ThreadMark mark(this);
            callLoader(loader);
        });
    }

    void completeTask(const Key& key, const std::shared_ptr<LoadTask>& task)
    {
        std::lock_guard lock(mutex_);
        if (auto found = inFlight_.find(key); found != inFlight_.end() && found->second == task) {
            task->done.set();
            inFlight_.erase(found);
        }
    }

    void completeLocked(const Key& key)
    {
        if (auto found = inFlight_.find(key); found != inFlight_.end()) {
            found->second->done.set();
            inFlight_.erase(found);
        }
    }

    BufferPtr resultOf(const LoadTask& task)
    {
        std::lock_guard lock(mutex_);
        return task.result;
    }

    Worker::WorkerThread thread_;
    std::mutex mutex_;
    std::unordered_map<Key, std::shared_ptr<LoadTask>> inFlight_;
    System::LruCache<Key, BufferPtr> lru_{0};
    bool stopped_ = false;
};

} // namespace Worker
