// An object whose input and filters name everything their image depends on
// (a still image under a blur) is drawn from an earlier frame's filtered
// image while those values stay the same: pixel for pixel what filtering
// again gives (compared with frames rendered with the GPU image cache off,
// which filter every frame). A moving radius, a changed value, another
// file or a filter that cannot name its values is never served.
#include "BuiltinRenderFixture.h"

#include "effect/KnownMovements.h"
#include "effect/builtin/BokashiFilter.h"
#include "effect/builtin/ImageLoad.h"

#include <array>

namespace {

using FrameFixture::Pixel;
using BuiltinTest::W;

// A filter that passes the image on but names no values.
struct Unnamed : Effect::EffectBase {
    Unnamed() : EffectBase(L"名前のない値", Effect::RoleFilter, Effect::MediaVideo, Effect::MediaVideo) {}
    std::shared_ptr<EffectBase> createInstance() const override { return std::make_shared<Unnamed>(); }
    Effect::ImagePointer filterVideo(Render::RenderObjectContext&, Effect::ImagePointer image) override
    {
        ++calls;
        return image;
    }
    int calls = 0;
};

class FilteredResult : public BuiltinTest::BuiltinRender {
protected:
    FilteredResult()
    {
        image = std::make_shared<Effect::ImageLoad>();
        image->file.setFilePath(writePng("red.png", 4, 2, 255, 0, 0).c_str());
        blur = std::dynamic_pointer_cast<Effect::BokashiFilter>(registry->createEffect(Effect::BokashiFilter::Name));
        blur->range.setValueAt(2, 0);
        object = place(*scene, 0, image, 0, 0);
        // The output stays second; filters follow it.
        object->effects.push_back(blur);
        scene->updateLayers();
    }
    ~FilteredResult() override { vram().setCacheSize(Cache::VramCache::DefaultMegabytes); }

    static Cache::VramCache& vram() { return Cache::CacheService::instance()->vramCache(); }

    // The frames as filtering every frame draws them.
    std::vector<std::vector<Pixel>> uncached(const std::vector<int>& frames)
    {
        vram().setCacheSize(0);
        vram().clear();
        std::vector<std::vector<Pixel>> out;
        for (int frame : frames)
            out.push_back(render(frame));
        vram().setCacheSize(Cache::VramCache::DefaultMegabytes);
        return out;
    }

    static void expectSame(const std::vector<Pixel>& expected, const std::vector<Pixel>& got, const char* what)
    {
        ASSERT_EQ(expected.size(), got.size()) << what;
        for (size_t i = 0; i < got.size(); ++i)
            for (size_t c = 0; c < 4; ++c)
                ASSERT_EQ(got[i][c], expected[i][c]) << what << " pixel " << i << " channel " << c;
    }

    std::shared_ptr<Effect::ImageLoad> image;
    std::shared_ptr<Effect::BokashiFilter> blur;
    Edit::ObjectPtr object;
};

} // namespace

TEST_F(FilteredResult, AConstantBlurIsServedAndDrawsTheSamePixels)
{
    const std::vector<int> frames{0, 1, 2, 3};
    const auto expected = uncached(frames);
    // The blur grew the image: the blurred edge shows beyond the 4 × 2 image.
    EXPECT_GT(expected[0][size_t(4 * W + 5)][0], 0.0f);
    EXPECT_LT(expected[0][size_t(4 * W + 5)][0], 0.99f);
    vram().clear();
    for (size_t i = 0; i < frames.size(); ++i)
        expectSame(expected[i], render(frames[i]), "frame");
    EXPECT_EQ(vram().filteredResultCount(), 1u);
}

TEST_F(FilteredResult, AMovingRadiusIsNeverServed)
{
    blur->range.setMovement(Effect::KnownMovements::linearSpeed);
    blur->range.adjustValueCount(2);
    blur->range.setValueAt(1, 0);
    blur->range.setValueAt(4, 1);
    object->end = 3; // radius 1, 2, 3, 4 on frames 0 to 3
    scene->updateLayers();
    const std::vector<int> frames{0, 1, 2, 3, 3, 2};
    const auto expected = uncached(frames);
    for (size_t i = 1; i < 4; ++i)
        EXPECT_NE(expected[i - 1], expected[i]) << "the radius moves on frame " << frames[i];
    vram().clear();
    for (size_t i = 0; i < frames.size(); ++i)
        expectSame(expected[i], render(frames[i]), "frame");
}

TEST_F(FilteredResult, AChangedValueOrFileIsNotServedFromTheEarlierImage)
{
    const auto narrow = uncached({0})[0];
    blur->range.setValueAt(3, 0);
    const auto wider = uncached({0})[0];
    const std::wstring red = image->file.path;
    image->file.setFilePath(writePng("green.png", 4, 2, 0, 255, 0).c_str());
    const auto green = uncached({0})[0];
    ASSERT_NE(narrow, wider);
    ASSERT_NE(wider, green);

    image->file.setFilePath(red.c_str());
    blur->range.setValueAt(2, 0);
    vram().clear();
    expectSame(narrow, render(0), "the first frame");
    expectSame(narrow, render(1), "the second frame");
    ASSERT_EQ(vram().filteredResultCount(), 1u);
    blur->range.setValueAt(3, 0);
    expectSame(wider, render(2), "the wider blur");
    image->file.setFilePath((dir / "green.png").wstring().c_str());
    expectSame(green, render(3), "the other file");
}

TEST_F(FilteredResult, AFilterThatNamesNoValuesKeepsTheObjectFilteredEveryFrame)
{
    auto unnamed = std::make_shared<Unnamed>();
    object->effects.push_back(unnamed);
    scene->updateLayers();
    vram().clear();
    for (int frame : {0, 1, 2})
        render(frame);
    EXPECT_EQ(unnamed->calls, 3);
    EXPECT_EQ(vram().filteredResultCount(), 0u);
}
