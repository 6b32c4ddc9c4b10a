// "画像合成" through the video render worker on the software device: a
// 4 x 4 image file composited into an 8 x 8 red figure in each mode, tiled
// or not, at several scales, against CPU references at 2e-3 (half floats).
#include "BuiltinRenderFixture.h"

#include "effect/builtin/FigureLoad.h"
#include "effect/builtin/ImageComposite.h"

namespace {

using BuiltinTest::H;
using BuiltinTest::W;
using FrameFixture::Pixel;

class ImageCompositeRender : public BuiltinTest::BuiltinRender {};

} // namespace

TEST_F(ImageCompositeRender, EachModeTiledOrNotAndScaled)
{
    const std::wstring blue = writePng("blue.png", 4, 4, 0, 0, 255);
    const std::wstring green = writePng("green.png", 4, 4, 0, 255, 0);
    const Pixel red{1, 0, 0, 1}, blueP{0, 0, 1, 1}, greenP{0, 1, 0, 1};
    // Green's luminance weights the red figure in the luminance modes.
    const float l = 0.587f;
    const Pixel weighted{l, 0, 0, 1};
    struct Case {
        const char* what;
        int mode;
        const std::wstring* file;
        double zoom;
        bool tile;
        std::vector<Patch> expected;
    } cases[] = {
        {"in front", 0, &blue, 100, false, {{4, 0, 8, 8, red}, {6, 2, 4, 4, blueP}}},
        {"behind an opaque object", 1, &blue, 100, false, {{4, 0, 8, 8, red}}},
        {"inside the shape", 2, &blue, 100, false, {{6, 2, 4, 4, blueP}}},
        {"inside the shape, tiled", 2, &blue, 100, true, {{4, 0, 8, 8, blueP}}},
        {"luminance as alpha", 3, &green, 100, false, {{6, 2, 4, 4, weighted}}},
        {"luminance multiplies", 4, &green, 100, false, {{6, 2, 4, 4, weighted}}},
        {"twice as large, in front, tiled", 0, &green, 200, true, {{4, 0, 8, 8, greenP}}},
        {"a quarter of the size, averaged, tiled", 0, &green, 25, true, {{4, 0, 8, 8, greenP}}},
        {"scale 0: unchanged", 0, &blue, 0, false, {{4, 0, 8, 8, red}}},
    };
    int start = 0;
    for (const Case& c : cases) {
        auto figure = std::make_shared<Effect::FigureLoad>();
        figure->figure.value = 2; // "四角形"
        figure->size.setValueAt(8, 0);
        figure->color.fromString("ff0000");
        auto object = place(*scene, 0, figure, 0, 0, start, start + 9);
        auto composite = std::dynamic_pointer_cast<Effect::ImageComposite>(registry->createEffect(L"画像合成"));
        composite->image.setFilePath(c.file->c_str());
        composite->mode.value = c.mode;
        composite->zoom.setValueAt(c.zoom, 0);
        composite->tile.value = c.tile ? 1 : 0;
        object->effects.push_back(composite);
        expectFrame(reference(c.expected), render(start), c.what);
        start += 10;
    }
}

// Looping in time is offered only for moving pictures and scenes.
TEST_F(ImageCompositeRender, LoopPlaybackShownOnlyForMovingSources)
{
    auto composite = std::dynamic_pointer_cast<Effect::ImageComposite>(registry->createEffect(L"画像合成"));
    composite->image.setFilePath(writePng("still.png", 2, 2, 1, 2, 3).c_str());
    composite->updateItems();
    EXPECT_EQ(0, composite->loop.shown);
    composite->image.setFilePath(L"/videos/clip.avi");
    composite->updateItems();
    EXPECT_EQ(1, composite->loop.shown);
}
