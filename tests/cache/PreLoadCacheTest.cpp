/*
 * Checks the cache keys and a cache that fills itself through loaders, run ahead by preload or on
 * demand by load. A key is absent, in flight or cached: preload, load and reserve put it in
 * flight, and a store, an abandon, a failed or cancelled job, or stop ends that state and wakes
 * the callers waiting on it. Stored blocks count against a byte budget and leave in least recently
 * used order. The threaded tests use events to fix the order of steps, or accept either order
 * where both must give the same result.
 */
#include "cache/CacheKey.h"
#include "worker/PreLoadCache.h"
#include "sync/Event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Cache::CacheKey;

// The value tells which loader or store call made a block.
struct Block {
    int value = 0;
};
using BlockCache = Worker::PreLoadCache<CacheKey, Block>;
using BlockPtr = std::shared_ptr<Block>;

// The budget is given to the cache in these units, while entry sizes, total and limit are in
// bytes.
constexpr uint64_t MB = uint64_t(1) << 20;

// A loader that counts its calls and stores a block of the given value and
// size under the key.
BlockCache::Loader storing(BlockCache& cache, const CacheKey& key, int value, uint64_t size,
                           std::atomic<int>* calls = nullptr)
{
    // The cache and the counter are captured by reference and must outlive the job; the key is
    // copied, so a temporary will do.
    return [&cache, key, value, size, calls] {
        if (calls)
            ++*calls;
        cache.store(key, std::make_shared<Block>(Block{value}), size);
    };
}

// Waits on the future with a generous bound, so that a fault shows as a
// failure rather than a hung test.
template <typename T>
T take(std::future<T>& future)
{
    if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
        throw std::runtime_error("timed out waiting for a cache caller");
    return future.get();
}

} // namespace

TEST(CacheKey, HashIsFnvOfIndexXorFnvOfUtf16Name)
{
    struct Case {
        CacheKey key;
        uint64_t hash;
    };
    const Case cases[] = {
        {{L"", 0}, 0x633564d6ac381ae0ull},
        {{L"a", 1}, 0x8156d32ea86e1e40ull},
        {{L"*12", -1}, 0xcf1a5280016a3c29ull},
        // A character beyond the 16-bit plane hashes as its surrogate pair.
        {{L"動画\U0001F600", 7}, 0x1c5cf6de0cf5f71full},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.key.hash(), c.hash) << c.key.index;
    // Equality takes both parts of the key, and the name is compared with regard to case.
    EXPECT_EQ((CacheKey{L"a", 1}), (CacheKey{L"a", 1}));
    EXPECT_NE((CacheKey{L"a", 1}), (CacheKey{L"a", 2}));
    EXPECT_NE((CacheKey{L"a", 1}), (CacheKey{L"A", 1}));
}

TEST(CacheKey, SceneCacheNames)
{
    EXPECT_EQ(Cache::makeSceneCacheName(12), L"*12");
    EXPECT_EQ(Cache::makeSceneCacheName(0), L"*0");
    struct Case {
        const wchar_t* name;
        int id;
    };
    // A name that cannot be parsed gives 0, the same as the valid "*0". The largest int still
    // parses, and one more gives 0 instead of wrapping round.
    const Case cases[] = {{L"*12", 12},        {L"*0", 0},  {L"*", 0},   {L"12", 0},
                          {L"*1x", 0},         {L"*-3", 0}, {L"", 0},    {L"*2147483647", 2147483647},
                          {L"*2147483648", 0}, {L"*99999999999999999999", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(Cache::parseSceneCacheName(c.name), c.id) << std::string(c.name, c.name + wcslen(c.name));
}

TEST(PreLoadCache, PreloadThenLoadSharesOneBufferAndOneLoaderCall)
{
    BlockCache cache(16, 1);
    const CacheKey key{L"movie.avi", 3};
    std::atomic<int> calls{0};
    cache.preload(key, storing(cache, key, 7, 100, &calls));
    // The load finds the block or waits for the preload in flight. Either way its own loader stays
    // unused, so the value is 7 and not 8.
    BlockPtr first = cache.load(key, storing(cache, key, 8, 100, &calls));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->value, 7);
    BlockPtr second = cache.load(key, storing(cache, key, 9, 100, &calls));
    EXPECT_EQ(second, first);
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(cache.total(), 100u);
    EXPECT_EQ(cache.inFlightCount(), 0u);
}

TEST(PreLoadCache, ZeroLimitKeepsNothingYetEveryLoadDelivers)
{
    BlockCache cache(16, 0);
    const CacheKey key{L"a", 0};
    std::atomic<int> calls{0};
    // The block is evicted as soon as it is stored, yet load still hands it over. The second round
    // therefore finds nothing cached and calls the loader again, which makes two calls.
    for (int i = 0; i < 2; ++i) {
        BlockPtr block = cache.load(key, storing(cache, key, 5, 1, &calls));
        ASSERT_TRUE(block);
        EXPECT_EQ(block->value, 5);
        EXPECT_FALSE(cache.isCached(key));
    }
    EXPECT_EQ(calls.load(), 2);
    EXPECT_EQ(cache.total(), 0u);
}

TEST(PreLoadCache, EvictsLeastRecentlyUsedByTheByteBudget)
{
    BlockCache cache(16, 1);
    const CacheKey a{L"a", 0}, b{L"b", 0}, c{L"c", 0}, big{L"big", 0};
    // Three entries of 400 KiB make 1200 KiB against a budget of 1024, so the oldest goes and 800
    // KiB stay.
    cache.store(a, std::make_shared<Block>(), 400 * 1024);
    cache.store(b, std::make_shared<Block>(), 400 * 1024);
    cache.store(c, std::make_shared<Block>(), 400 * 1024);
    EXPECT_FALSE(cache.isCached(a));
    EXPECT_TRUE(cache.isCached(b));
    EXPECT_TRUE(cache.isCached(c));
    EXPECT_EQ(cache.total(), 800u * 1024);

    // An entry larger than the budget still reaches its caller; it and
    // every older entry are gone afterwards.
    BlockPtr loaded = cache.load(big, storing(cache, big, 42, 2 * MB));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->value, 42);
    EXPECT_EQ(cache.count(), 0u);
    EXPECT_EQ(cache.total(), 0u);

    // A lower limit evicts at once; a negative one counts as 0.
    cache.store(a, std::make_shared<Block>(), 100);
    cache.setLimit(-5);
    EXPECT_EQ(cache.limit(), 0u);
    EXPECT_FALSE(cache.isCached(a));
}

TEST(PreLoadCache, LoadMovesAKeyToTheFrontPreloadDoesNot)
{
    const CacheKey a{L"a", 0}, b{L"b", 0}, c{L"c", 0};
    for (bool useLoad : {false, true}) {
        BlockCache cache(16, 1);
        cache.store(a, std::make_shared<Block>(), MB / 2);
        cache.store(b, std::make_shared<Block>(), MB / 2);
        std::atomic<int> calls{0};
        // Entries a and b fill the budget exactly, so storing c must push one out. After a load, a
        // is the newer and b goes; after a preload, a is still the oldest and goes itself.
        if (useLoad)
            EXPECT_TRUE(cache.load(a, storing(cache, a, 0, 1, &calls)));
        else
            cache.preload(a, storing(cache, a, 0, 1, &calls));
        EXPECT_EQ(calls.load(), 0);
        cache.store(c, std::make_shared<Block>(), MB / 2);
        EXPECT_EQ(cache.isCached(a), useLoad);
        EXPECT_EQ(cache.isCached(b), !useLoad);
    }
}

TEST(PreLoadCache, StoringACachedKeyReplacesEntryAndSize)
{
    BlockCache cache(16, 1);
    const CacheKey key{L"k", 1};
    cache.store(key, std::make_shared<Block>(Block{1}), 10);
    cache.store(key, std::make_shared<Block>(Block{2}), 30);
    EXPECT_EQ(cache.count(), 1u);
    // The size of the replaced entry is taken off first: 30, not 10 + 30.
    EXPECT_EQ(cache.total(), 30u);
    // With an empty loader, load is a probe: it returns what is cached and starts nothing.
    EXPECT_EQ(cache.load(key, {})->value, 2);
    // An empty buffer changes nothing.
    cache.store(key, nullptr, 5);
    EXPECT_EQ(cache.total(), 30u);
}

TEST(PreLoadCache, TwoThreadsLoadingOneKeyShareOneLoaderCall)
{
    BlockCache cache(16, 1);
    const CacheKey key{L"shared", 0};
    std::atomic<int> calls{0};
    Sync::Event started, gate;
    auto loader = [&] {
        ++calls;
        started.set();
        // Holding the first loader here keeps the key in flight until the gate opens, after the
        // second caller has been launched.
        gate.wait();
        cache.store(key, std::make_shared<Block>(Block{11}), 10);
    };
    auto first = std::async(std::launch::async, [&] { return cache.load(key, loader); });
    started.wait();
    auto second = std::async(std::launch::async, [&] { return cache.load(key, loader); });
    // The second caller may arrive before or after the store. It then waits for the block or finds
    // it cached, and gets the same one both ways.
    gate.set();
    BlockPtr a = take(first);
    BlockPtr b = take(second);
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    EXPECT_EQ(calls.load(), 1);
}

TEST(PreLoadCache, ProbesRegisterNothingAndNeverWait)
{
    BlockCache cache(16, 1);
    const CacheKey key{L"*3", 12};
    EXPECT_FALSE(cache.load(key, {}));
    EXPECT_FALSE(cache.peek(key));
    EXPECT_EQ(cache.inFlightCount(), 0u);
    // A key in flight is not waited for by a probe or a peek.
    ASSERT_TRUE(cache.reserve(key));
    EXPECT_FALSE(cache.load(key, {}));
    EXPECT_FALSE(cache.peek(key));
    auto block = std::make_shared<Block>(Block{99});
    cache.store(key, block, 10);
    EXPECT_EQ(cache.load(key, {}), block);
    EXPECT_EQ(cache.peek(key), block);
}

TEST(PreLoadCache, ReserveRegistersOnceAndTheStoreReleasesWaiters)
{
    BlockCache cache(16, 1);
    const CacheKey key{L"*3", 12};
    // Reserve puts the key in flight without a loader. Whoever gets true has to store or abandon
    // the key, or callers of find keep waiting until the cache is stopped.
    EXPECT_TRUE(cache.reserve(key));
    EXPECT_TRUE(cache.isInFlight(key));
    EXPECT_FALSE(cache.reserve(key)); // in flight
    // The finder may run before or after the store; it waits or finds the block at once, with the
    // same result.
    auto finder = std::async(std::launch::async, [&] { return cache.find(key); });
    auto block = std::make_shared<Block>(Block{99});
    cache.store(key, block, 10);
    EXPECT_EQ(take(finder), block);
    EXPECT_FALSE(cache.isInFlight(key));
    EXPECT_FALSE(cache.reserve(key)); // cached
}

TEST(PreLoadCache, FindOfAnAbsentKeyRegistersNothing)
{
    BlockCache cache(16, 1);
    EXPECT_FALSE(cache.find(CacheKey{L"*1", 0}));
    EXPECT_EQ(cache.inFlightCount(), 0u);
}

TEST(PreLoadCache, AbandonedProbeWakesWaitersEmpty)
{
    BlockCache cache(16, 1);
    const CacheKey key{L"*4", 1};
    ASSERT_TRUE(cache.reserve(key));
    auto waiter = std::async(std::launch::async, [&] { return cache.find(key); });
    cache.abandon(key);
    EXPECT_FALSE(cache.isInFlight(key));
    // Either woken by the release or, arriving later, finding nothing:
    // empty both ways.
    EXPECT_FALSE(take(waiter));
    // Abandoning a key that is no longer in flight has no effect.
    cache.abandon(key);
    EXPECT_EQ(cache.inFlightCount(), 0u);
}

TEST(PreLoadCache, FailedLoadersWakeWaitersEmptyAndLeaveNoRecord)
{
    BlockCache cache(16, 1);
    const CacheKey key{L"broken", 0};
    // A standard exception, a thrown int and a loader that returns without storing look alike to
    // the caller: an empty result and no record left in flight.
    const BlockCache::Loader failing[] = {
        [] { throw std::runtime_error("damaged file"); },
        [] { throw 5; },
        [] {}, // finds nothing, stores nothing
    };
    for (const auto& loader : failing) {
        EXPECT_FALSE(cache.load(key, loader));
        EXPECT_EQ(cache.inFlightCount(), 0u);
    }
    // Preloading with an empty loader fails the same way.
    cache.preload(key, {});
    // The preload fails on the worker thread, so the count is read only after that job has ended.
    cache.thread().waitAllTasks();
    EXPECT_EQ(cache.inFlightCount(), 0u);
    // The next load tries again.
    BlockPtr block = cache.load(key, storing(cache, key, 3, 1));
    ASSERT_TRUE(block);
    EXPECT_EQ(block->value, 3);
}

TEST(PreLoadCache, CancelledJobsReleaseTheirKeys)
{
    BlockCache cache(16, 1);
    Sync::Event started, gate;
    const CacheKey blocker{L"blocker", 0}, queued{L"queued", 0};
    // This job occupies the worker, so the next one stays queued and can be cancelled before it
    // starts. It stores nothing; its own record goes when it ends.
    cache.preload(blocker, [&] {
        started.set();
        gate.wait();
    });
    started.wait();
    std::atomic<int> calls{0};
    cache.preload(queued, storing(cache, queued, 1, 1, &calls));
    EXPECT_TRUE(cache.isInFlight(queued));
    cache.thread().cancelTask(0);
    // The record is completed with the job, so no caller can wait on it.
    EXPECT_FALSE(cache.isInFlight(queued));
    EXPECT_FALSE(cache.find(queued));
    // The gate has to open before the wait below, which would otherwise never see the blocking job
    // end.
    gate.set();
    cache.thread().waitAllTasks();
    EXPECT_EQ(calls.load(), 0);
    EXPECT_EQ(cache.inFlightCount(), 0u);
}

TEST(PreLoadCache, StopDropsQueuedJobsAndWakesEveryWaiter)
{
    BlockCache cache(16, 1);
    Sync::Event started;
    const CacheKey running{L"running", 0}, queued{L"queued", 0}, probed{L"*7", 0};
    // The running job ends only once stop has begun, so that the job queued
    // behind it is dropped, never run.
    cache.preload(running, [&] {
        started.set();
        // This relies on stop clearing the running state before it waits for the current job; in
        // the other order neither would end.
        while (cache.thread().isRunning())
            std::this_thread::yield();
    });
    started.wait();
    std::atomic<int> calls{0};
    cache.preload(queued, storing(cache, queued, 1, 1, &calls));
    // No job stands behind this key, so stop itself has to release those who wait for it.
    ASSERT_TRUE(cache.reserve(probed));
    auto queuedWaiter = std::async(std::launch::async, [&] { return cache.find(queued); });
    auto probeWaiter = std::async(std::launch::async, [&] { return cache.find(probed); });
    // The waiters may reach find before or after this call; they are woken empty or find nothing,
    // so the checks hold in both cases.
    cache.stop();
    EXPECT_FALSE(take(queuedWaiter));
    EXPECT_FALSE(take(probeWaiter));
    EXPECT_EQ(calls.load(), 0);
    EXPECT_EQ(cache.inFlightCount(), 0u);

    // Afterwards nothing waits: a miss is empty at once, a stored entry is
    // still served.
    EXPECT_FALSE(cache.load(CacheKey{L"late", 0}, storing(cache, CacheKey{L"late", 0}, 1, 1)));
    EXPECT_EQ(cache.inFlightCount(), 0u);
    cache.store(CacheKey{L"kept", 0}, std::make_shared<Block>(Block{4}), 1);
    EXPECT_EQ(cache.load(CacheKey{L"kept", 0}, {})->value, 4);
}

TEST(PreLoadCache, ALoaderMayLoadFromItsOwnCache)
{
    BlockCache cache(16, 1);
    const CacheKey outer{L"outer", 0}, inner{L"inner", 0};
    BlockPtr innerSeen;
    cache.preload(CacheKey{L"other", 0}, {}); // a queued job must not block the nested load
    // The outer key is in flight while its loader loads and preloads other keys, so a loader must
    // not run under a lock that those calls need.
    BlockPtr block = cache.load(outer, [&] {
        innerSeen = cache.load(inner, storing(cache, inner, 2, 1));
        cache.preload(CacheKey{L"third", 0}, storing(cache, CacheKey{L"third", 0}, 3, 1));
        cache.store(outer, std::make_shared<Block>(Block{1}), 1);
    });
    ASSERT_TRUE(block);
    ASSERT_TRUE(innerSeen);
    EXPECT_EQ(innerSeen->value, 2);
    // Nothing waits for the worker here: the nested preload has to be finished by the time the
    // outer load returns.
    EXPECT_TRUE(cache.isCached(CacheKey{L"third", 0}));
}

TEST(PreLoadCache, RemoveIfTakesMatchingEntriesOnly)
{
    BlockCache cache(16, 1);
    cache.store(CacheKey{L"*1", 0}, std::make_shared<Block>(), 10);
    cache.store(CacheKey{L"*1", 1}, std::make_shared<Block>(), 20);
    cache.store(CacheKey{L"file.png", 0}, std::make_shared<Block>(), 40);
    EXPECT_TRUE(cache.reserve(CacheKey{L"*2", 0}));
    // Only stored entries are matched. The two "*1" entries go with their 30 bytes, while the
    // reserved "*2" stays in flight although its name fits too.
    cache.removeIf([](const CacheKey& key) { return Cache::isSceneCacheName(key.name); });
    EXPECT_EQ(cache.keys(), (std::vector<CacheKey>{{L"file.png", 0}}));
    EXPECT_EQ(cache.total(), 40u);
    EXPECT_TRUE(cache.isInFlight(CacheKey{L"*2", 0}));
    cache.abandon(CacheKey{L"*2", 0});
}

TEST(PreLoadCache, ClearRunsQueuedJobsThenEmptiesTheStore)
{
    BlockCache cache(16, 1);
    std::atomic<int> calls{0};
    for (int i = 0; i < 3; ++i) {
        const CacheKey key{L"f", i};
        cache.preload(key, storing(cache, key, i, 10, &calls));
    }
    // The queued jobs run before the store is emptied; a job that ran afterwards would leave its
    // entry behind.
    cache.clear();
    EXPECT_EQ(calls.load(), 3);
    EXPECT_EQ(cache.count(), 0u);
    EXPECT_EQ(cache.total(), 0u);
    EXPECT_EQ(cache.inFlightCount(), 0u);
}
