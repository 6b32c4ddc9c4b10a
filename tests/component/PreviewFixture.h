#pragma once

// The preview panel on the window system as start-up builds it, bound to
// the real event, edit, undo, effect and render services (software GPU,
// null sound output), over a scene of one figure object.
#include "media/GpuServices.h"
#include "window/WindowTestServices.h"
#include "support/WaitUntil.h"

#include "component/PreviewEditComponent.h"
#include "edit/EditCommand.h"
#include "edit/EditService.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "effect/EffectService.h"
#include "effect/builtin/BasicOutput.h"
#include "effect/builtin/BuiltinCatalogue.h"
#include "effect/builtin/FigureLoad.h"
#include "event/EventService.h"
#include "media/ImageService.h"
#include "media/PreviewImage.h"
#include "media/RenderBuffer.h"
#include "media/XAudio2Service.h"
#include "render/RenderService.h"
#include "system/Singleton.h"
#include "undo/UndoService.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QImage>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <vector>

namespace Test {

// A point of the preview's image rectangle in canvas pixels.
inline QPoint canvasPoint(Component::PreviewEditComponent& panel, float x, float y)
{
    const Window::Rect& image = panel.view->imageControl.controlRect;
    return QPoint(image.x + int(std::lround(x)), image.y + int(std::lround(y)));
}

// The pointer brought to a point of the canvas with no button held, as the
// user points there: the canvas hears the move also where the pointer
// already rests, say where the window of an earlier case at the same place
// left it. QTest moves the pointer through the cursor, which reports a move
// only when it goes somewhere else, so the pointer first steps off.
inline void pointAt(QWidget* canvas, QPoint at)
{
    if (QCursor::pos() == canvas->mapToGlobal(at))
        QTest::mouseMove(canvas, at + QPoint(1, 0));
    QTest::mouseMove(canvas, at);
}

// Colours alike within the tolerance in each of red, green and blue.
inline bool near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Runs the main thread's event loop until the condition holds (false only
// once the wait counts as hung).
inline bool runUntil(const std::function<bool()>& condition)
{
    return ::Test::waitUntil(condition);
}

// The main window of an earlier test asked the application to quit when
// it closed, which leaves every later modal loop (dialogs, menus) returning
// at once; one pass of the application's own loop clears that.
inline void reopenEventLoops()
{
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

// The effect registry with the built-in effects, registered as start-up
// registers them.
struct EffectRegistry {
    bool registered = (Effect::EffectService::setBuiltinRegistration(&Effect::registerBuiltinEffects), true);
    System::Singleton<Effect::EffectService> effects;
    // The registration is process-wide: a registry a later test builds of
    // its own effects would hold the built-in ones too (and refuse its own
    // of the same names).
    ~EffectRegistry() { Effect::EffectService::setBuiltinRegistration(nullptr); }
};

class PreviewFixture {
public:
    static constexpr int SceneWidth = 320;
    static constexpr int SceneHeight = 180;

    PreviewFixture(int windowWidth = 900, int windowHeight = 640)
        : gpu(GpuTest::GpuServices::get()), system(windowWidth, windowHeight)
    {
        reopenEventLoops();
        Edit::Scene& s = scene();
        s.width = SceneWidth;
        s.height = SceneHeight;
        s.videoRate = 30;
        s.videoScale = 1;
        s.background = {0, 0, 0, 1};
        render = std::make_unique<System::Singleton<Render::RenderService>>();
        // Settings an earlier test left in the settings file go back to
        // their defaults.
        Render::MoviePlayer& player = renderService().player;
        player.visibleLevelMeter = 1;
        player.levelMeterOnlyPlayback = 0;
        player.levelMeterThresholdRed = -3;
        player.levelMeterThresholdYellow = -20;
        renderService().video.gridXY = 0;
        preview = std::make_unique<System::Singleton<Component::PreviewEditComponent>>();
        panel().displayZoom = 0;
        // After the panel's own listener: the panel has shown the frame.
        listener = std::make_unique<Event::EventInstance>();
        events.instance()->addListener<Event::EventList::RenderedFrame>(
            listener.get(), [this](Render::RenderTaskType type, int frame) {
                if (type != Render::RenderTaskType::EditPreview)
                    return;
                ++framesShown;
                shownFrames.push_back(frame);
            });
        system.service().updateLayout();
        QCoreApplication::processEvents();
    }
    ~PreviewFixture()
    {
        listener.reset();
        preview.reset();
        render.reset();
    }

    Edit::EditService& editService() { return *Edit::EditService::instance(); }
    Edit::Scene& scene() { return *editService().currentScene(); }
    Component::PreviewEditComponent& panel() { return *Component::PreviewEditComponent::instance(); }
    Render::RenderService& renderService() { return *System::Singleton<Render::RenderService>::instance(); }

    // Changes the model as the panels do: inside an edit transaction, whose
    // lock a frame being rendered holds shared. A change made outside would
    // race the frame the last edit asked for, and one that resizes a list
    // (points, effects, layers) would pull it from under that frame.
    void edited(const std::function<void()>& change)
    {
        Edit::UpdateSection section(&editService());
        change();
    }

    // A square figure of a colour on a layer, made through the edit command
    // as the timeline menu makes it; frames 0 .. 29.
    Edit::ObjectPtr addSquare(int layer, const char* color, int size)
    {
        Edit::ObjectPtr object = Edit::EditCommand(editService()).createObject(Effect::FigureLoad::Name, layer, 0);
        edited([&] {
            auto& figure = dynamic_cast<Effect::FigureLoad&>(*object->effects.at(0));
            figure.figure.value = 2; // the square of the figure list
            figure.size.setValueAt(size, 0);
            figure.color.fromString(color);
        });
        return object;
    }
    Effect::BasicOutput& output(const Edit::ObjectPtr& object)
    {
        return dynamic_cast<Effect::BasicOutput&>(*object->effects.at(1));
    }

    // Asks for the current frame again and waits until the panel shows a
    // frame rendered after the request.
    bool showCurrentFrame()
    {
        // Frames asked for earlier (an edit's own re-render) are rendered and
        // handed over first, so that the frame waited for is the one asked
        // for now, with the handles of the model as it is now.
        renderService().video.sectionThread().waitAllTasks();
        renderService().video.objectThread().waitAllTasks();
        QCoreApplication::processEvents();
        const uint64_t before = framesShown;
        panel().requestRendering(scene().cursorFrame);
        return runUntil([&] { return framesShown > before; });
    }

    // The frame rendered directly (one-shot request, not through the panel)
    // as the same 8-bit copy the panel makes.
    QImage directRender(int frame)
    {
        std::promise<QImage> done;
        auto result = done.get_future();
        renderService().video.requestRenderingFrame(
            Render::RenderTaskType::OneShot, frame,
            [&done](int32_t, Media::RenderBuffer& target, Anchor::AnchorList*) {
                Media::PreviewImage copy;
                copy.setImage(target);
                const auto& image = copy.image;
                done.set_value(QImage(image.pixels.data(), int(image.width), int(image.height), int(image.pitch),
                                      QImage::Format_RGBX8888)
                                   .copy());
            });
        runUntil([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        return result.get();
    }

    GpuTest::GpuServices& gpu;
    System::Singleton<Media::ImageService> images;
    System::Singleton<Event::EventService> events;
    Test::WindowSystem system;
    System::Singleton<Media::XAudio2Service> sound;
    EffectRegistry registry;
    System::Singleton<Undo::UndoService> undo;
    System::Singleton<Edit::EditService> edit;
    std::unique_ptr<System::Singleton<Render::RenderService>> render;
    std::unique_ptr<System::Singleton<Component::PreviewEditComponent>> preview;
    std::unique_ptr<Event::EventInstance> listener;
    uint64_t framesShown = 0;
    std::vector<int> shownFrames;
};

} // namespace Test
