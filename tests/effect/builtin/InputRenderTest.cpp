// Objects made of the built-in inputs and the standard drawing, rendered
// through the video render worker on the software device: an image file,
// a figure and a video frame placed side by side, a scene nested through
// the scene input, and a damaged file that leaves its object out. Pixels
// are compared with a CPU reference at 2e-3 (half floats).
#include "BuiltinRenderFixture.h"

#include "effect/builtin/FigureLoad.h"
#include "effect/builtin/ImageLoad.h"
#include "effect/builtin/MovieLoad.h"
#include "effect/builtin/SceneLoad.h"

#include "support/SharedLog.h"

namespace {

using FrameFixture::Pixel;
using BuiltinTest::W;
using BuiltinTest::H;

class InputRender : public BuiltinTest::BuiltinRender {};

} // namespace

TEST_F(InputRender, ImageAndFigureObjectsRenderThroughTheWorker)
{
    auto image = std::make_shared<Effect::ImageLoad>();
    image->file.setFilePath(writePng("red.png", 4, 2, 255, 0, 0).c_str());
    place(*scene, 0, image, -4, 0); // centre (4, 4): pixels 2..5 × 3..4

    auto figure = std::make_shared<Effect::FigureLoad>();
    figure->figure.value = 2; // "四角形"
    figure->size.setValueAt(4, 0);
    figure->color.fromString("00ff00");
    place(*scene, 1, figure, 4, 0); // centre (12, 4): pixels 10..13 × 2..5

    // A PNG that is not one: its object draws nothing, the frame completes.
    ::Test::writeFile(dir / "fake.png", "no picture");
    auto broken = std::make_shared<Effect::ImageLoad>();
    broken->file.setFilePath((dir / "fake.png").wstring().c_str());
    place(*scene, 2, broken, 0, 0);

    for (int frame : {0, 1}) // the second frame takes the cached GPU image
        expectFrame(reference({{2, 3, 4, 2, {1, 0, 0, 1}}, {10, 2, 4, 4, {0, 1, 0, 1}}}), render(frame), "frame");
    EXPECT_EQ(Cache::CacheService::instance()->vramCache().count(), 1u);
}

TEST_F(InputRender, AMissingFileIsLoggedAndToldOnceWhateverTheFramesRendered)
{
    constexpr int frameCount = 12;
    ::Test::SharedLog log;
    auto image = std::make_shared<Effect::ImageLoad>();
    image->file.setFilePath((dir / "gone.png").wstring().c_str());
    place(*scene, 0, image, -4, 0);
    auto movie = std::make_shared<Effect::MovieLoad>();
    movie->file.setFilePath((dir / "gone.avi").wstring().c_str());
    place(*scene, 1, movie, 4, 0);
    ::Test::writeFile(dir / "fake.png", "no picture");
    auto broken = std::make_shared<Effect::ImageLoad>();
    broken->file.setFilePath((dir / "fake.png").wstring().c_str());
    place(*scene, 2, broken, 0, 0);

    for (int frame = 0; frame < frameCount; ++frame)
        expectFrame(reference({}), render(frame), "frame");

    // Each file is opened and logged once for all frames; a file that is
    // not there is told to the user once. (A picture whose content no
    // reader takes shows nothing, as before.)
    struct Expected {
        const char* name;
        size_t notices;
    };
    for (const Expected& e : {Expected{"gone.png", 1}, Expected{"gone.avi", 1}, Expected{"fake.png", 0}}) {
        SCOPED_TRACE(e.name);
        const std::string path = (dir / e.name).string();
        size_t opens = 0, notices = 0;
        {
            std::lock_guard lock(log.mutex);
            for (const std::string& line : log.lines) {
                if (line.find(path) == std::string::npos)
                    continue;
                opens += line.rfind("INFO|Plugin::InputService::openFile|open media file", 0) == 0;
                notices += line.rfind("WARN|Edit::postError|メディアファイルが見つかりません", 0) == 0;
            }
        }
        EXPECT_EQ(opens, 1u);
        EXPECT_EQ(notices, e.notices);
    }

    // A file put in place is read at the next frame.
    writePng("gone.png", 4, 2, 255, 0, 0);
    expectFrame(reference({{2, 3, 4, 2, {1, 0, 0, 1}}}), render(frameCount), "frame with the file back");
}

TEST_F(InputRender, SceneInputShowsTheNestedScenesFrame)
{
    auto nested = Edit::EditService::instance()->project.getScene(2);
    nested->width = 4;
    nested->height = 4;
    nested->videoRate = 10;
    nested->videoScale = 1;
    nested->background = {0, 0, 1, 1};
    auto figure = std::make_shared<Effect::FigureLoad>();
    figure->figure.value = 2;
    figure->size.setValueAt(2, 0);
    figure->color.fromString("ffffff");
    place(*nested, 0, figure, 0, 0);
    nested->lastFrame = 99;

    auto input = std::make_shared<Effect::SceneLoad>();
    input->scene.value = 2;
    place(*scene, 0, input, 0, 0); // 4 × 4 at pixels 6..9 × 2..5
    expectFrame(reference({{6, 2, 4, 4, {0, 0, 1, 1}}, {7, 3, 2, 2, {1, 1, 1, 1}}}), render(0), "nested scene");
}

// "直前オブジェクト" takes the filtered image of the object drawn just
// before it, once: a second one right after it gets nothing, and one that
// opens the frame gets nothing either.
TEST_F(InputRender, PreviousObjectTakesTheImageDrawnJustBeforeOnce)
{
    auto previous = [this] { return registry->createEffect(L"直前オブジェクト"); };
    place(*scene, 0, previous(), 0, 0);
    auto figure = std::make_shared<Effect::FigureLoad>();
    figure->figure.value = 2; // "四角形"
    figure->size.setValueAt(4, 0);
    figure->color.fromString("00ff00");
    place(*scene, 1, figure, -4, 0); // pixels 2..5 × 2..5
    place(*scene, 2, previous(), 4, 0); // the copy: pixels 10..13 × 2..5
    place(*scene, 3, previous(), 0, -2); // nothing left to take
    const auto expected = reference({{2, 2, 4, 4, {0, 1, 0, 1}}, {10, 2, 4, 4, {0, 1, 0, 1}}});
    for (int frame : {0, 1})
        expectFrame(expected, render(frame), "previous object");
}
