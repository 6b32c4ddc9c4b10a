// A quick scrub over a scene of figures and a movie: every frame the
// preview is handed is the whole frame, exactly as it renders at rest, with
// the media caches and the file reader of the running editor bound to the
// render.
#include "PreviewFixture.h"

#include "cache/CacheService.h"
#include "cache/ServiceBindings.h"
#include "edit/LayerObjectList.h"
#include "effect/builtin/MovieLoad.h"
#include "plugin/InputService.h"
#include "plugin/RiffWriter.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>

namespace {

using Test::PreviewFixture;

constexpr int CircleFigure = 1;
constexpr int LastFrame = 299;

// Pixels of each colour the scene's figures are drawn in.
struct ColourCounts {
    int red = 0, green = 0, blue = 0;
};

ColourCounts countColours(const QImage& frame)
{
    ColourCounts counts;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            const QRgb p = frame.pixel(x, y);
            const int r = qRed(p), g = qGreen(p), b = qBlue(p);
            counts.red += r > 200 && g < 60 && b < 60;
            counts.green += g > 200 && r < 60 && b < 60;
            counts.blue += b > 200 && r < 60 && g < 60;
        }
    return counts;
}

QImage copyOf(const Media::ImageBuffer& image)
{
    return QImage(image.pixels.data(), int(image.width), int(image.height), int(image.pitch),
                  QImage::Format_RGBX8888)
        .copy();
}

// The scene: a blue square behind, a red circle and a green square on it,
// and a movie whose picture changes every frame below them, every one over
// the whole timeline.
struct ScrubScene {
    ScrubScene(PreviewFixture& fx, const std::filesystem::path& movieFile) : fx(fx)
    {
        fx.scene().lastFrame = LastFrame;
        place(fx.addSquare(0, "0000ff", 170), 0, 0);
        Edit::ObjectPtr circle = fx.addSquare(1, "ff0000", 60);
        fx.edited([&] { dynamic_cast<Effect::FigureLoad&>(*circle->effects.at(0)).figure.value = CircleFigure; });
        place(circle, -60, 0);
        place(fx.addSquare(2, "00ff00", 40), 60, 0);

        RiffTest::AviLayout layout;
        layout.width = 48;
        layout.height = 24;
        layout.frames = LastFrame + 1;
        layout.rate = 30;
        layout.audio = false;
        ::Test::writeFile(movieFile, RiffTest::makeAvi(layout));
        Edit::ObjectPtr movie = Edit::EditCommand(fx.editService()).createObject(Effect::MovieLoad::Name, 3, 0);
        fx.edited(
            [&] { dynamic_cast<Effect::MovieLoad&>(*movie->effects.at(0)).file.setFilePath(movieFile.wstring().c_str()); });
        place(movie, 0, 60);
    }
    void place(const Edit::ObjectPtr& object, double x, double y)
    {
        fx.edited([&] {
            object->end = LastFrame;
            fx.output(object).x.setValueAt(x, 0);
            fx.output(object).y.setValueAt(y, 0);
            fx.scene().updateLayers();
        });
    }
    PreviewFixture& fx;
};

void expectWhole(const ColourCounts& shown, const ColourCounts& whole, const std::string& what)
{
    // Anti-aliased edges may differ by a few pixels, a missing object by
    // all of its own.
    EXPECT_NEAR(shown.red, whole.red, whole.red / 20 + 4) << what << ": the circle";
    EXPECT_NEAR(shown.green, whole.green, whole.green / 20 + 4) << what << ": the green square";
    EXPECT_NEAR(shown.blue, whole.blue, whole.blue / 20 + 4) << what << ": the blue square";
}

} // namespace

TEST(PreviewScrub, EveryFrameHandedToThePreviewWhileScrubbingIsWhole)
{
    PreviewFixture fx;
    ::Test::TempDir dir;
    System::Singleton<Plugin::InputService> inputs;
    System::Singleton<Cache::CacheService> caches;
    Cache::ServiceBindings bindings(*caches.instance(), inputs.instance(), &fx.editService(), &fx.renderService());
    ScrubScene scene(fx, dir / "clip.avi");

    const ColourCounts whole = countColours(fx.directRender(0));
    ASSERT_GT(whole.red, 1000);
    ASSERT_GT(whole.green, 1000);
    ASSERT_GT(whole.blue, 1000);

    // Edit-preview frames asked for one right after another, as a quick
    // drag asks for them: each one delivered is checked as it is handed
    // over.
    std::mutex mutex;
    std::vector<std::pair<int, QImage>> delivered;
    Render::RenderVideoWorker& video = fx.renderService().video;
    for (int round = 0; round < 3; ++round)
        for (int frame = 0; frame <= LastFrame; frame += 3)
            video.requestRenderingFrame(Render::RenderTaskType::EditPreview, frame,
                                        [&](int32_t shown, Media::RenderBuffer& target, Anchor::AnchorList*) {
                                            Media::PreviewImage copy;
                                            copy.setImage(target);
                                            std::lock_guard lock(mutex);
                                            delivered.emplace_back(shown, copyOf(copy.image));
                                        });
    video.sectionThread().waitAllTasks();
    ASSERT_FALSE(delivered.empty());
    std::map<int, QImage> atRest;
    for (const auto& [frame, image] : delivered) {
        expectWhole(countColours(image), whole, "request of frame " + std::to_string(frame));
        if (!atRest.count(frame))
            atRest[frame] = fx.directRender(frame);
        EXPECT_TRUE(image == atRest[frame]) << "frame " << frame << " differs from the frame rendered at rest";
    }
    // The movie is part of the frame: its picture changes the frame.
    EXPECT_FALSE(fx.directRender(0) == fx.directRender(1));

    // The same through the panel, driven by the cursor as the ruler moves
    // it: every picture the panel takes is whole.
    int checked = 0;
    Event::EventInstance watcher;
    fx.events.instance()->addListener<Event::EventList::RenderedFrame>(
        &watcher, [&](Render::RenderTaskType type, int frame) {
            if (type != Render::RenderTaskType::EditPreview)
                return;
            QImage shown;
            {
                std::lock_guard lock(fx.panel().record->image.mutex);
                shown = copyOf(fx.panel().record->image.image);
            }
            expectWhole(countColours(shown), whole, "panel at frame " + std::to_string(frame));
            ++checked;
        });
    for (int round = 0; round < 2; ++round)
        for (int frame = 0; frame <= LastFrame; frame += 2) {
            fx.editService().setCurrentFrame(frame);
            QCoreApplication::processEvents();
        }
    fx.renderService().video.sectionThread().waitAllTasks();
    QCoreApplication::processEvents();
    EXPECT_GT(checked, 0);
    expectWhole(countColours(fx.directRender(fx.scene().cursorFrame)), whole, "at rest");
}
