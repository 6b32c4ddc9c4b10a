/*
 * Checks ImageCache, which hands out pictures and scene frames as shared buffers, and
 * CacheService, which sizes the caches from the settings. Picture files are loaded by a get or
 * ahead of it by a preload, and both use the same entry. Scene frames work differently: a get
 * returns what is already stored, a preload asks the requester for a render, and the store
 * callback delivers the result. The scene fixture keeps those callbacks, so a test decides when a
 * render succeeds or fails. Many tests also look at the in-flight count, because a record left
 * behind would stand for work that nobody will finish.
 */
#include "cache/CacheKey.h"
#include "cache/CacheService.h"
#include "cache/ImageCache.h"
#include "edit/EditService.h"
#include "edit/Scene.h"
#include "media/ImageService.h"
#include "plugin/InputService.h"
#include "support/ErrorText.h"
#include "support/TempDir.h"
#include "system/GlobalSetting.h"
#include "system/Singleton.h"
#include "undo/UndoService.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Cache::CacheKey;
using Cache::ImageCache;

template <typename T>
T take(std::future<T>& future)
{
    if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
        throw std::runtime_error("timed out waiting for a cache caller");
    return future.get();
}

class ImageCacheTest : public ::testing::Test {
protected:
    // An 8 × 4 picture, red on the left half and blue on the right.
    std::wstring writePng(const std::string& name)
    {
        std::vector<uint8_t> pixels(8 * 4 * 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x) {
                // Four bytes per pixel, rows without padding: pixel (5, 2) starts at byte (2 * 8 +
                // 5) * 4 = 84.
                uint8_t* p = &pixels[size_t(y * 8 + x) * 4];
                p[0] = x < 4 ? 255 : 0;
                p[2] = x < 4 ? 0 : 255;
                p[3] = 255;
            }
        const std::wstring path = (dir / name).wstring();
        Media::ImageService::Get().saveToFile(path, pixels.data(), 8, 4, 32, Media::ImageService::PixelFormat::RGBA32,
                                              Media::ImageService::ContainerFormat::Png);
        return path;
    }

    ::Test::TempDir dir;
    // Declared before the cache, so both services exist when it is built and still exist when it
    // is destroyed.
    System::Singleton<Media::ImageService> imageScope;
    System::Singleton<Plugin::InputService> inputScope;
    ImageCache cache;
};

} // namespace

TEST_F(ImageCacheTest, StillImageIsSharedByFileAndFrameReads)
{
    const std::wstring path = writePng("still.png");
    auto image = cache.getImageFile(path);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 8u);
    EXPECT_EQ(image->height, 4u);
    // Compares pointers: the second read must return the same buffer, not an equal copy.
    EXPECT_EQ(cache.getImageFile(path), image);
    // A still picture read as frame 0 of track 0 shares the entry of the plain file read, so the
    // count stays at 1.
    EXPECT_EQ(cache.getVideoFrame(path, 0, 0.0), image);
    EXPECT_EQ(cache.cache().count(), 1u);
    EXPECT_EQ(cache.cache().total(), ImageCache::sizeOf(*image));
    // The size is the pitch times the 4 rows, so bytes that a row holds beyond its visible pixels
    // count against the budget too.
    EXPECT_EQ(ImageCache::sizeOf(*image), uint64_t(image->pitch) * 4);
    EXPECT_EQ(image->pitch % 32, 0u);
}

TEST_F(ImageCacheTest, PreloadThenGet)
{
    const std::wstring path = writePng("pre.png");
    cache.preloadImageFile(path);
    cache.preloadVideoFrame(path, 0, 0.0);
    // There is no wait before this read, so it has to cope with a load that may still be running
    // and must not add a second entry.
    auto image = cache.getImageFile(path);
    ASSERT_TRUE(image);
    EXPECT_TRUE(cache.cache().isCached(CacheKey{path, 0}));
    EXPECT_EQ(cache.cache().count(), 1u);
}

TEST_F(ImageCacheTest, BudgetOfZeroStillHandsTheImageOver)
{
    cache.setLimit(0);
    const std::wstring path = writePng("zero.png");
    // The returned pointer owns the image, so the caller can use it although the cache keeps
    // nothing.
    EXPECT_TRUE(cache.getImageFile(path));
    EXPECT_EQ(cache.cache().count(), 0u);
}

TEST_F(ImageCacheTest, MissingOrDamagedFilesGiveNothingAndAreTriedAgain)
{
    const std::wstring missing = (dir / "missing.png").wstring();
    ::Test::writeFile(dir / "damaged.png", "\x89PNG\r\n\x1a\nnot really a picture");
    const std::wstring damaged = (dir / "damaged.png").wstring();
    ::Test::writeFile(dir / "unknown.xyz", "whatever");
    const std::vector<std::wstring> paths{missing, damaged, (dir / "unknown.xyz").wstring(), std::wstring()};
    for (const auto& path : paths) {
        EXPECT_FALSE(cache.getImageFile(path));
        EXPECT_FALSE(cache.getVideoFrame(path, 0, 0.0));
        cache.preloadVideoFrame(path, 0, 0.0);
        cache.preloadImageFile(path);
    }
    // Preloads may still be running on the cache's thread; the counts mean something once they are
    // done.
    cache.cache().thread().waitAllTasks();
    EXPECT_EQ(cache.cache().count(), 0u);
    EXPECT_EQ(cache.cache().inFlightCount(), 0u);

    // Repaired, the same name loads.
    std::filesystem::remove(dir / "damaged.png");
    // Writes to the path that damaged already names, so a remembered failure would make the next
    // read come back empty.
    writePng("damaged.png");
    EXPECT_TRUE(cache.getImageFile(damaged));
}

TEST_F(ImageCacheTest, TrackAboveFiftyIsRefused)
{
    const std::wstring path = writePng("t.png");
    try {
        cache.getVideoFrame(path, 51, 0.0);
        FAIL() << "no exception";
    } catch (const std::exception& e) {
        // The text is checked as well, so that an exception with another cause does not pass for
        // the refusal.
        EXPECT_NE(std::string(e.what()).find("invalid track index"), std::string::npos) << e.what();
    }
    EXPECT_THROW(cache.preloadVideoFrame(path, -1, 0.0), std::exception);
    // Track 50 is the last one allowed; its frames have their own name.
    cache.getVideoFrame(path, 50, 0.0);
    // Track 0 was never read successfully here, so an entry under the bare path would mean that
    // the track had been lost from the key.
    EXPECT_FALSE(cache.cache().isCached(CacheKey{path, 0}));
}

namespace {

class SceneFrameTest : public ImageCacheTest {
protected:
    void SetUp() override
    {
        // Thirty frames per second with last frame 9 makes a scene of ten frames, a third of a
        // second long.
        scene = Edit::EditService::instance()->project.getScene(5);
        scene->videoRate = 30;
        scene->videoScale = 1;
        scene->lastFrame = 9;
        name = Cache::makeSceneCacheName(5);
        cache.setSceneImageRequester([this](const Edit::ScenePtr& s, int frame, ImageCache::SceneFrameStore store) {
            std::lock_guard lock(mutex);
            requests.push_back({s->id, frame});
            stores.push_back(std::move(store));
        });
    }

    // The tests compare at most the pointer, so the content of the picture does not matter.
    static std::shared_ptr<Media::ImageBuffer> frameImage()
    {
        return Media::ImageBuffer::createShared(28, 2, 2);
    }

    // These members are built after the base's cache and destroyed before it. The kept callbacks
    // are declared last and therefore go first.
    System::Singleton<Undo::UndoService> undoScope;
    System::Singleton<Edit::EditService> editScope;
    Edit::ScenePtr scene;
    std::wstring name;
    std::mutex mutex;
    std::vector<std::pair<int, int>> requests;
    std::vector<ImageCache::SceneFrameStore> stores;
};

} // namespace

TEST_F(SceneFrameTest, TimeMapsToAFrameWithinTheScene)
{
    struct Case {
        double seconds;
        int frame;
    };
    // Times are rounded to the nearest frame and then limited to 0 to 9: 0.05 s is frame 1.5 and
    // gives 2, while 5 s would be frame 150 and gives 9.
    const Case cases[] = {{0.0, 0}, {0.1, 3}, {0.05, 2}, {0.3, 9}, {5.0, 9}, {-1.0, 0}, {-0.01, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ImageCache::sceneFrameAt(*scene, c.seconds), c.frame) << c.seconds;
    scene->videoScale = 0; // damaged settings land on a frame, not on an undefined conversion
    // With scale 0 there is no finite frame rate; time 0 must still give the first frame and a
    // later time the last.
    EXPECT_EQ(ImageCache::sceneFrameAt(*scene, 0.0), 0);
    EXPECT_EQ(ImageCache::sceneFrameAt(*scene, 1.0), 9);
    EXPECT_EQ(ImageCache::sceneFrameAt(*scene, std::nan("")), 0);
}

TEST_F(SceneFrameTest, FrameNeverAskedForIsEmptyAndLeavesNoRecord)
{
    EXPECT_FALSE(cache.getVideoFrame(name, 0, 0.1));
    // A record left by the read would make a later preload believe that the frame had already been
    // requested.
    EXPECT_EQ(cache.cache().inFlightCount(), 0u);
    EXPECT_TRUE(requests.empty());
    EXPECT_FALSE(cache.getVideoFrame(L"*99", 0, 0.0)); // no such scene
    cache.preloadVideoFrame(L"*99", 0, 0.0);
    EXPECT_TRUE(requests.empty());
}

TEST_F(SceneFrameTest, FirstPreloadAsksOnceAndNoCallerWaitsForTheRender)
{
    // A get before any preload must not keep the preload from asking.
    EXPECT_FALSE(cache.getVideoFrame(name, 0, 0.1));
    cache.preloadVideoFrame(name, 0, 0.1);
    ASSERT_EQ(requests.size(), 1u);
    // Scene 5, and 0.1 s at 30 frames per second is frame 3.
    EXPECT_EQ(requests[0], std::make_pair(5, 3));

    // While the frame is being rendered, a second preload asks nothing and
    // a read takes nothing; neither waits (the render is queued behind
    // them on the object thread, so a wait would never end).
    cache.preloadVideoFrame(name, 0, 0.1);
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_FALSE(cache.getVideoFrame(name, 0, 0.1));
    auto image = frameImage();
    stores[0](image);
    // Once stored, the very buffer the worker delivered is returned, and the preload that follows
    // finds it and sends no new request.
    EXPECT_EQ(cache.getVideoFrame(name, 0, 0.1), image);
    cache.preloadVideoFrame(name, 0, 0.1);
    EXPECT_EQ(requests.size(), 1u);

    // Frames of scenes go when scenes change; file frames stay.
    const std::wstring path = writePng("keep.png");
    ASSERT_TRUE(cache.getImageFile(path));
    cache.removeIf([](const CacheKey& key) { return Cache::isSceneCacheName(key.name); });
    // Scene frames are keyed by frame number, here 3; the still picture uses 0.
    EXPECT_FALSE(cache.cache().isCached(CacheKey{name, 3}));
    EXPECT_TRUE(cache.cache().isCached(CacheKey{path, 0}));
}

TEST_F(SceneFrameTest, FrameTheWorkerCannotRenderReleasesItsWaiters)
{
    cache.preloadVideoFrame(name, 0, 0.0);
    ASSERT_EQ(stores.size(), 1u);
    // Null is the worker's way to give up. It has to close the request just as an image does.
    stores[0](nullptr);
    EXPECT_FALSE(cache.getVideoFrame(name, 0, 0.0));
    EXPECT_EQ(cache.cache().inFlightCount(), 0u);
    // Asked again next time.
    cache.preloadVideoFrame(name, 0, 0.0);
    // The failure is not cached, so the second preload reaches the requester again; storing a
    // frame afterwards leaves no request open at the end.
    EXPECT_EQ(stores.size(), 2u);
    stores[1](frameImage());
}

TEST_F(SceneFrameTest, WithoutARenderWorkerNothingStaysInFlight)
{
    cache.setSceneImageRequester({});
    cache.preloadVideoFrame(name, 0, 0.0);
    // With no requester set there is nobody to call the store callback, so the preload itself must
    // remove its record.
    EXPECT_EQ(cache.cache().inFlightCount(), 0u);
    cache.setSceneImageRequester(
        [](const Edit::ScenePtr&, int, ImageCache::SceneFrameStore) { throw std::runtime_error("worker gone"); });
    // The requester's exception reaches the caller, but the in-flight record must be gone by then,
    // or the frame could not be requested again.
    EXPECT_THROW(cache.preloadVideoFrame(name, 0, 0.0), std::runtime_error);
    EXPECT_EQ(cache.cache().inFlightCount(), 0u);
}

TEST(CacheService, MakesTheCachesWithTheirConfiguredSizes)
{
    System::Singleton<System::GlobalSetting> global;
    System::IniFile& file = System::GlobalSetting::get();
    // The settings have to be in place before the service is created, which reads them then. Sizes
    // are in MiB: "3" becomes 3 << 20 = 3145728 bytes, and text that is not a number falls back to
    // 64.
    file.getOrCreateValue("Cache", "ImageCacheSize").text = "3";
    file.getOrCreateValue("Cache", "ModelCacheSize").text = "broken";
    {
        System::Singleton<Cache::CacheService> scope;
        auto* service = Cache::CacheService::instance();
        ASSERT_TRUE(service);
        EXPECT_EQ(service->imageCache().cache().limit(), 3u << 20);
        EXPECT_EQ(service->modelCache().cache().limit(), 64u << 20);
        EXPECT_EQ(Cache::CacheInstance().cacheService(), service);
        // Takes the unit of the setting, not bytes: the 5 is written back as "5" when the scope
        // ends.
        service->imageCache().setLimit(5);
    }
    EXPECT_EQ(Cache::CacheService::instance(), nullptr);
    EXPECT_EQ(file.getOrCreateValue("Cache", "ImageCacheSize").text, "5");
    // The unreadable text is replaced by the size that was really in use.
    EXPECT_EQ(file.getOrCreateValue("Cache", "ModelCacheSize").text, "64");
}

TEST(CacheService, DefaultsWithoutASettingsFile)
{
    // No GlobalSetting exists in this test, so the service must start from its built-in sizes, 768
    // MiB for images and 64 MiB for models.
    Cache::CacheService service;
    EXPECT_EQ(service.imageCache().cache().limit(), uint64_t(768) << 20);
    EXPECT_EQ(service.modelCache().cache().limit(), uint64_t(64) << 20);
}
