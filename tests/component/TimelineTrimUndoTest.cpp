// Trimming an object on the timeline and undoing it, for every kind of
// input: the drag is one undo step that gives the object back its frames
// and its input its play range, whatever the input does when the drag ends.
#include "TimelineFixture.h"

#include "effect/builtin/ImageLoad.h"
#include "effect/builtin/SceneLoad.h"
#include "plugin/InputService.h"

#include "plugin/RiffWriter.h"
#include "support/WidgetDriver.h"

#include <QImage>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace TimelineTest;

// The readers that tell a movie's, a sound's and a picture's length.
class TrimUndo : public TimelineFixture {
protected:
    System::Singleton<Plugin::InputService> inputs;

    // One second of the scene's frames.
    int secondOfFrames() { return scene().videoRate / std::max(scene().videoScale, 1); }

    // The object a file dropped at the start of the layer becomes.
    Edit::ObjectPtr dropFile(int layer, const std::filesystem::path& file)
    {
        EXPECT_TRUE(::Test::dropOn(canvas(), at(layer, 0), {file})) << file;
        const auto& objects = scene().getLayer(layer).objects;
        return objects.empty() ? nullptr : objects.front();
    }
};

TEST_F(TrimUndo, TrimmingEitherEdgeOfEveryInputIsUndoneWholly)
{
    const int second = secondOfFrames();
    ASSERT_GT(second, 4);

    // A movie without sound and a sound, both one second long, dropped on
    // the timeline; a picture.
    RiffTest::AviLayout movie;
    movie.frames = second;
    movie.rate = static_cast<uint32_t>(scene().videoRate);
    movie.scale = static_cast<uint32_t>(std::max(scene().videoScale, 1));
    movie.audio = false;
    ::Test::writeFile(dir / "clip.avi", RiffTest::makeAvi(movie));
    RiffTest::WavLayout sound;
    sound.sampleRate = 8000;
    sound.data = RiffTest::pcm16(0, sound.sampleRate, sound.channels);
    ::Test::writeFile(dir / "tone.wav", RiffTest::makeWav(sound));
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    picture.save(QString::fromStdString((dir / "still.png").string()));

    // Another scene one second long, shown by a scene object.
    Edit::ScenePtr shown = service.project.getScene(service.project.getFreeSceneId());
    shown->videoRate = scene().videoRate;
    shown->videoScale = scene().videoScale;
    shown->audioRate = scene().audioRate;
    shown->createObjectWithEffect(figure, 0, 0, second - 1);
    shown->updateLayers();

    struct Case {
        const char* kind;
        std::function<Edit::ObjectPtr(int layer)> make;
    };
    const std::vector<Case> cases{
        {"movie", [&](int layer) { return dropFile(layer, dir / "clip.avi"); }},
        {"sound", [&](int layer) { return dropFile(layer, dir / "tone.wav"); }},
        {"picture",
         [&](int layer) {
             Edit::ObjectPtr made = addObject(layer, 0, second - 1, Effect::ImageLoad::Name);
             if (auto* input = made ? dynamic_cast<Effect::ImageLoad*>(made->effects.front().get()) : nullptr)
                 input->file.setFilePath((dir / "still.png").wstring().c_str());
             return made;
         }},
        {"text", [&](int layer) { return addObject(layer, 0, second - 1, L"テキスト"); }},
        {"figure", [&](int layer) { return addObject(layer, 0, second - 1); }},
        {"scene",
         [&](int layer) {
             Edit::ObjectPtr made = addObject(layer, 0, second - 1, Effect::SceneLoad::Name);
             if (auto* input = made ? dynamic_cast<Effect::SceneLoad*>(made->effects.front().get()) : nullptr)
                 input->scene.value = shown->id;
             return made;
         }},
    };
    service.settings.layerObjectMoveSnap = 0;
    constexpr int layer = 1;
    for (const Case& c : cases) {
        for (const bool left : {false, true}) {
            SCOPED_TRACE(std::string(c.kind) + (left ? " left edge" : " right edge"));
            const Edit::ObjectPtr object = c.make(layer);
            ASSERT_TRUE(object);
            ASSERT_EQ(object->start, 0);
            // Every kind starts one second long: a dropped file as long as
            // its media (a picture as long as the default), the rest made so.
            if (object->end != second - 1) {
                Edit::UpdateSection edit(&service);
                edit.updateLayer = true;
                edit.scene->setObjectLength(*object, second, false);
            }
            panel().refreshView(-1);
            service.clearSelectObject(false);
            const int end = object->end;
            const QPoint edge = left ? at(layer, 0, 1) : at(layer, end, 4);
            const QPoint goal = left ? at(layer, 3, 1) : at(layer, end - 3, 4);
            expectOneUndoStep([&] { drag(edge, goal); });
            undo.undo();
            EXPECT_EQ(object->start, 0);
            EXPECT_EQ(object->end, end);
            service.clearSelectObject(false);
            service.addSelectObject(object, false);
            Edit::EditCommand(service).deleteObject();
            ASSERT_TRUE(scene().getLayer(layer).objects.empty());
        }
    }
}

} // namespace
