// The media and mask items fetch their images through the caches that the
// cache service publishes: still images shared through the GPU image cache,
// scene frames rendered on request and read without waiting, and empty
// results for everything that has no image. Pixels are compared with the
// PNG written (tolerance 2e-3: the GPU images hold half floats).
#include "media/GpuServices.h"

#include "cache/CacheService.h"
#include "edit/EditService.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectItemFile.h"
#include "effect/MediaImageSource.h"
#include "media/ImageBuffer.h"
#include "media/ImageService.h"
#include "plugin/InputService.h"
#include "render/RenderObjectContext.h"
#include "resource/TransitionList.h"
#include "support/TempDir.h"
#include "system/Singleton.h"
#include "undo/UndoService.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr float Tolerance = 2e-3f;

class MediaItemFetchTest : public ::testing::Test {
protected:
    MediaItemFetchTest()
    {
        GpuTest::GpuServices::get();
        scene = Edit::EditService::instance()->project.getScene(3);
        scene->name = L"nested";
        scene->videoRate = 10;
        scene->videoScale = 1;
        scene->lastFrame = 19;
        object = std::make_shared<Edit::Object>(0, 5, 40);
        context.scene = scene.get();
        context.object = object;
        context.time = 5;
    }

    // A 4 × 2 picture of one colour.
    std::wstring writePng(const std::string& name, uint8_t red, uint8_t green)
    {
        std::vector<uint8_t> pixels(4 * 2 * 4);
        for (size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i] = red;
            pixels[i + 1] = green;
            pixels[i + 3] = 255;
        }
        const std::wstring path = (dir / name).wstring();
        Media::ImageService::Get().saveToFile(path, pixels.data(), 4, 2, 16, Media::ImageService::PixelFormat::RGBA32,
                                              Media::ImageService::ContainerFormat::Png);
        return path;
    }

    static void expectColour(Media::ResourceBuffer& image, float red, float green)
    {
        const auto got = GpuTest::pixels(image);
        ASSERT_FALSE(got.empty());
        for (size_t i = 0; i < got.size(); i += 4) {
            EXPECT_NEAR(got[i], red, Tolerance);
            EXPECT_NEAR(got[i + 1], green, Tolerance);
            EXPECT_NEAR(got[i + 3], 1.0f, Tolerance);
        }
    }

    ::Test::TempDir dir;
    System::Singleton<Media::ImageService> imageScope;
    System::Singleton<Plugin::InputService> inputScope;
    System::Singleton<Undo::UndoService> undoScope;
    System::Singleton<Edit::EditService> editScope;
    System::Singleton<Cache::CacheService> cacheScope;
    Cache::CacheService& cache = *Cache::CacheService::instance();
    Edit::ScenePtr scene;
    std::shared_ptr<Edit::Object> object;
    Render::RenderObjectContext context;
    Effect::EffectItemList items;
};

} // namespace

TEST_F(MediaItemFetchTest, TheCacheServicePublishesItselfWhileItExists)
{
    EXPECT_NE(Effect::MediaImageSource::current(), nullptr);
    {
        System::Singleton<Cache::CacheService> second; // a counted scope: the same service
        EXPECT_NE(Effect::MediaImageSource::current(), nullptr);
    }
    EXPECT_NE(Effect::MediaImageSource::current(), nullptr);
}

TEST_F(MediaItemFetchTest, StillImageIsSharedThroughTheGpuImageCache)
{
    Effect::EffectItemMediaFile media(items, L"media");
    media.setFilePath(writePng("green.png", 0, 255).c_str());
    media.preloadImage(context, false);
    cache.imageCache().cache().thread().waitAllTasks();
    EXPECT_TRUE(cache.imageCache().cache().isCached(Cache::CacheKey{media.path, 0}));
    auto image = media.getImage(context, false);
    ASSERT_TRUE(image);
    EXPECT_EQ(media.frameCount, 1);
    EXPECT_EQ(media.getImage(context, true), image);
    expectColour(*image, 0.0f, 1.0f);
}

TEST_F(MediaItemFetchTest, SourcesWithoutAnImageGiveNothing)
{
    ::Test::writeFile(dir / "fake.png", "no picture here");
    struct Case {
        std::wstring path;
        int32_t scene;
    };
    const Case cases[] = {
        {(dir / "missing.png").wstring(), -1}, {(dir / "fake.png").wstring(), -1}, {L"", -1},
        {L"", 0}, // the root scene
        {L"", 77}, // no such scene
    };
    for (const Case& c : cases) {
        Effect::EffectItemMediaFile media(items, L"media");
        media.path = c.path;
        media.scene = c.scene;
        media.preloadImage(context, false);
        EXPECT_FALSE(media.getImage(context, false)) << std::string(c.path.begin(), c.path.end()) << c.scene;
    }
}

TEST_F(MediaItemFetchTest, SceneFramesAreAskedForOnceAndReadWithoutWaiting)
{
    std::vector<int> frames;
    std::vector<Cache::ImageCache::SceneFrameStore> stores;
    cache.imageCache().setSceneImageRequester(
        [&](const Edit::ScenePtr& asked, int frame, Cache::ImageCache::SceneFrameStore store) {
            EXPECT_EQ(asked, scene);
            frames.push_back(frame);
            stores.push_back(std::move(store));
        });
    Effect::EffectItemMediaFile media(items, L"media");
    media.selectScene(3);
    ASSERT_EQ(media.scene, 3);
    context.time = 5 + 12; // 1.2 s into the object
    media.preloadImage(context, false);
    media.preloadImage(context, false);
    ASSERT_EQ(frames, std::vector<int>{12});
    EXPECT_FALSE(media.getImage(context, false)); // not rendered yet: nothing, no wait
    auto frame = Media::ImageBuffer::createShared(28, 4, 2);
    std::fill(frame->data(), frame->data() + frame->pitch * 2, uint8_t(255));
    stores[0](frame);
    auto image = media.getImage(context, false);
    ASSERT_TRUE(image);
    expectColour(*image, 1.0f, 1.0f);

    // Looping wraps the time to the scene's 2 seconds: 3.2 s shows 1.2 s.
    context.time = 5 + 32;
    EXPECT_NEAR(media.getMediaTime(context, true), 1.2, 1e-9);
    EXPECT_TRUE(media.getImage(context, true));
    cache.imageCache().setSceneImageRequester({});
}

TEST_F(MediaItemFetchTest, MaskImagesComeFromFilesAndScenes)
{
    Effect::EffectItemMaskSelect mask(items, L"mask", nullptr, nullptr);
    mask.setFilePath(writePng("red.png", 255, 0).c_str());
    mask.preloadMask(context);
    auto image = mask.getMaskImage(context, 16, 16);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 4u);
    expectColour(*image, 1.0f, 0.0f);

    // A temporary image name without a render cache, and the root scene,
    // give no mask.
    mask.path = L"*missing";
    EXPECT_FALSE(mask.getMaskImage(context, 16, 16));
    mask.path.clear();
    mask.scene = 0;
    mask.figure = -1;
    mask.preloadMask(context);
    EXPECT_FALSE(mask.getMaskImage(context, 16, 16));
}

// The pictures of the image wipes come through the image cache: the file is
// decoded once, and a mask made later, after the file went, still has it.
TEST_F(MediaItemFetchTest, ImageWipesTakeTheirPicturesFromTheImageCache)
{
    Resource::TransitionList::Entry wipe;
    wipe.name = L"green";
    wipe.imageFile = writePng("wipe.png", 0, 255);
    ASSERT_TRUE(wipe.createMaskImage(8, 8, 0.5f, 0, false));
    EXPECT_TRUE(cache.imageCache().cache().isCached(Cache::CacheKey{wipe.imageFile, 0}));
    std::filesystem::remove(dir / "wipe.png");
    EXPECT_TRUE(wipe.createMaskImage(8, 8, 0.5f, 0, true));
}
