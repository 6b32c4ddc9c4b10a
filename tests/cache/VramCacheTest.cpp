// The GPU image cache on the software device: images uploaded once and
// shared, the per-frame budget that switches frames between the cached and
// the direct path, render targets per effect, and unreadable files. Pixels
// are compared with the decoded PNG (tolerance 2e-3: the GPU images hold
// half floats).
#include "media/GpuServices.h"

#include "cache/ImageCache.h"
#include "cache/VramCache.h"
#include "effect/EffectBase.h"
#include "media/ImageService.h"
#include "plugin/InputService.h"
#include "support/TempDir.h"
#include "system/Singleton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using Cache::VramCache;
constexpr float Tolerance = 2e-3f;

struct Probe : Effect::EffectBase {
    Probe() : EffectBase(L"probe", Effect::RoleFilter, Effect::MediaVideo, Effect::MediaVideo) {}
    std::shared_ptr<EffectBase> createInstance() const override { return std::make_shared<Probe>(); }
};

class VramCacheTest : public ::testing::Test {
protected:
    VramCacheTest() { GpuTest::GpuServices::get(); }

    // A width × height picture, red on the left half and blue on the right.
    std::wstring writePng(const std::string& name, int width, int height)
    {
        std::vector<uint8_t> pixels(size_t(width * height) * 4);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint8_t* p = &pixels[size_t(y * width + x) * 4];
                p[0] = x < width / 2 ? 255 : 0;
                p[2] = x < width / 2 ? 0 : 255;
                p[3] = 255;
            }
        const std::wstring path = (dir / name).wstring();
        Media::ImageService::Get().saveToFile(path, pixels.data(), width, height, width * 4,
                                              Media::ImageService::PixelFormat::RGBA32,
                                              Media::ImageService::ContainerFormat::Png);
        return path;
    }

    static void expectHalves(Media::ResourceBuffer& image)
    {
        const std::vector<float> got = GpuTest::pixels(image);
        ASSERT_EQ(got.size(), size_t(image.width * image.height * 4));
        for (uint32_t y = 0; y < image.height; ++y)
            for (uint32_t x = 0; x < image.width; ++x) {
                const float* p = &got[size_t(y * image.width + x) * 4];
                const bool left = x < image.width / 2;
                EXPECT_NEAR(p[0], left ? 1.0f : 0.0f, Tolerance) << x << "," << y;
                EXPECT_NEAR(p[1], 0.0f, Tolerance);
                EXPECT_NEAR(p[2], left ? 0.0f : 1.0f, Tolerance);
                EXPECT_NEAR(p[3], 1.0f, Tolerance);
            }
    }

    ::Test::TempDir dir;
    System::Singleton<Media::ImageService> imageScope;
    System::Singleton<Plugin::InputService> inputScope;
    Cache::ImageCache images;
    VramCache vram{images};
};

} // namespace

TEST_F(VramCacheTest, ImageIsUploadedOnceAndSharedWhileFramesStayWithinTheBudget)
{
    const std::wstring path = writePng("still.png", 8, 4);
    vram.startFrame();
    auto shared = vram.getImageResource(path);
    ASSERT_TRUE(shared);
    EXPECT_EQ(vram.getImageResource(path), shared);
    EXPECT_EQ(vram.count(), 1u);
    EXPECT_EQ(vram.total(), 8u * 4u * 8u);
    // A shared image is not counted for the frame; a made one is, and is
    // the caller's own copy.
    EXPECT_EQ(vram.frameBytes(), 0u);
    auto own = vram.createImageResource(path);
    ASSERT_TRUE(own);
    EXPECT_NE(own.get(), shared.get());
    EXPECT_EQ(vram.frameBytes(), 8u * 4u * 8u);
    expectHalves(*shared);
    expectHalves(*own);
    // It shows the cached texture until it is written.
    EXPECT_EQ(own->texture, shared->texture);
    const float red[4] = {1, 0, 0, 1};
    own->clear(red);
    EXPECT_NE(own->texture, shared->texture);
    expectHalves(*shared);
    vram.preloadImageFile(path); // cached: the image cache is not asked
    EXPECT_EQ(vram.count(), 1u);
}

TEST_F(VramCacheTest, AFrameThatReachesTheBudgetSendsTheNextFrameDirect)
{
    vram.setCacheSize(1);
    // 512 × 256 × 8 bytes is exactly the 1 MB budget.
    const std::wstring big = writePng("big.png", 512, 256), small = writePng("small.png", 8, 4),
                       other = writePng("other.png", 8, 4);
    struct Step {
        const std::wstring* path;
        bool cachedPath;   // the path the frame takes
        uint64_t previous; // the bytes of the frame before
    };
    const Step steps[] = {
        {&big, true, 0},                  // first frame after start-up
        {&small, false, 512u * 256u * 8u}, // the budget was reached
        {&other, true, 8u * 4u * 8u},     // the direct frame stayed below it
    };
    for (const Step& step : steps) {
        vram.startFrame();
        EXPECT_EQ(vram.previousFrameBytes(), step.previous);
        EXPECT_EQ(vram.usesCache(), step.cachedPath);
        ASSERT_TRUE(vram.createImageResource(*step.path));
        EXPECT_EQ(vram.isCached(*step.path), step.cachedPath);
    }
    // The budget is also the store's limit: the big image left when more
    // came in.
    EXPECT_LE(vram.total(), uint64_t(1) << 20);
}

TEST_F(VramCacheTest, SizeZeroMakesEveryImageDirectlyAndPreloadsIntoTheImageCache)
{
    vram.setCacheSize(0);
    const std::wstring path = writePng("direct.png", 8, 4);
    vram.preloadImageFile(path);
    images.cache().thread().waitAllTasks();
    EXPECT_TRUE(images.cache().isCached(Cache::CacheKey{path, 0}));
    auto a = vram.getImageResource(path);
    auto b = vram.getImageResource(path);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_EQ(vram.count(), 0u);
    EXPECT_EQ(vram.frameBytes(), 2u * 8u * 4u * 8u);
    expectHalves(*a);
}

TEST_F(VramCacheTest, UnreadableFilesGiveNothingOnBothPaths)
{
    ::Test::writeFile(dir / "fake.png", "this is not a picture");
    const std::wstring cases[] = {(dir / "fake.png").wstring(), (dir / "missing.png").wstring(), L""};
    for (int megabytes : {384, 0}) {
        vram.setCacheSize(megabytes);
        for (const auto& path : cases) {
            EXPECT_FALSE(vram.getImageResource(path));
            EXPECT_FALSE(vram.createImageResource(path));
        }
    }
    EXPECT_EQ(vram.count(), 0u);
    EXPECT_EQ(vram.frameBytes(), 0u);
}

TEST_F(VramCacheTest, RenderTargetsAreFoundByEffectAndSize)
{
    Probe a, b;
    auto target = vram.createRenderTarget(a, 16, 8);
    ASSERT_TRUE(target);
    EXPECT_EQ(VramCache::renderTargetName(a), L":" + std::to_wstring(a.instanceId));
    const std::vector<float> cleared = GpuTest::pixels(*target);
    for (float v : cleared)
        EXPECT_EQ(v, 0.0f);
    struct Case {
        uint32_t width, height;
        bool found;
    };
    const Case cases[] = {{16, 8, true}, {0, 0, true}, {16, 9, false}, {8, 8, false}};
    for (const Case& c : cases)
        EXPECT_EQ(vram.findResource(a, c.width, c.height) == target, c.found) << c.width << "x" << c.height;
    EXPECT_FALSE(vram.findResource(b, 0, 0));
    // A new target of the same effect replaces the old one.
    auto replaced = vram.createRenderTarget(a, 4, 4);
    EXPECT_EQ(vram.findResource(a, 0, 0), replaced);
    EXPECT_EQ(vram.count(), 1u);
    EXPECT_EQ(vram.total(), 4u * 4u * 8u);
}

TEST_F(VramCacheTest, AFilteredResultIsKeptOnlyOnceItsKeyCameTwiceInARow)
{
    const std::wstring path = writePng("filtered.png", 8, 4);
    vram.startFrame();
    auto result = vram.createImageResource(path);
    ASSERT_TRUE(result);
    // Offered once: only the key is remembered, no image is held.
    vram.storeFilteredResult(7, L"radius 2", *result);
    EXPECT_FALSE(vram.findFilteredResult(7, L"radius 2"));
    EXPECT_EQ(vram.filteredResultCount(), 0u);
    // The same key again: kept, and shown shared until written.
    vram.storeFilteredResult(7, L"radius 2", *result);
    auto served = vram.findFilteredResult(7, L"radius 2");
    ASSERT_TRUE(served);
    EXPECT_EQ(served->texture, result->texture);
    expectHalves(*served);
    EXPECT_EQ(vram.filteredResultCount(), 1u);
    // Another owner or another key finds nothing; a new key replaces the
    // entry and lets its image go.
    EXPECT_FALSE(vram.findFilteredResult(8, L"radius 2"));
    EXPECT_FALSE(vram.findFilteredResult(7, L"radius 3"));
    vram.storeFilteredResult(7, L"radius 3", *result);
    EXPECT_FALSE(vram.findFilteredResult(7, L"radius 2"));
    EXPECT_EQ(vram.filteredResultCount(), 0u);
    // Clearing the media caches drops kept images.
    vram.storeFilteredResult(7, L"radius 3", *result);
    EXPECT_EQ(vram.filteredResultCount(), 1u);
    vram.clear();
    EXPECT_FALSE(vram.findFilteredResult(7, L"radius 3"));
    // With the cache off nothing is kept.
    vram.setCacheSize(0);
    vram.storeFilteredResult(9, L"k", *result);
    vram.storeFilteredResult(9, L"k", *result);
    EXPECT_EQ(vram.filteredResultCount(), 0u);
    vram.setCacheSize(VramCache::DefaultMegabytes);
}
