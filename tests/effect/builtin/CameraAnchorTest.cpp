// The camera control's handles on the edit preview: the orbit handle with
// the camera's angles, and what its right drags do to the camera's items
// (one undo step) or to the scene's free-view camera (none).
#include "ProgramRenderFixture.h"

#include "anchor/AnchorEvent.h"
#include "anchor/AnchorList.h"
#include "effect/builtin/CameraControl.h"
#include "undo/UndoHistory.h"
#include "undo/UndoService.h"

#include <cmath>

namespace {

constexpr double Pi = 3.14159265358979;
// Radians a pixel of orbit turns the camera.
constexpr double OrbitStep = 2 * Pi * 0.0005;

class SceneSizedView : public Anchor::AnchorEventOwner {
public:
    float viewWidth() const override { return BuiltinTest::W; }
    float viewHeight() const override { return BuiltinTest::H; }
};

class CameraAnchors : public BuiltinTest::ProgramRender {
protected:
    System::Singleton<Undo::UndoService> undo;
    SceneSizedView view;

    // A camera on layer 0 with the default eye (0, 0, -1024) looking at
    // the origin, the focus object.
    std::shared_ptr<Effect::CameraControl> camera()
    {
        auto made = std::dynamic_pointer_cast<Effect::CameraControl>(registry->createEffect(L"カメラ制御"));
        auto object = scene->createObject(0, 0, 99);
        object->effects = {made};
        object->hasLayerRange = true;
        scene->updateLayers();
        scene->focusObject = object;
        return made;
    }

    std::vector<Anchor::AnchorItem> preview(int32_t frame)
    {
        Render::RenderVideoWorker& video = service.instance()->video;
        std::vector<Anchor::AnchorItem> items;
        std::promise<void> done;
        video.requestRenderingFrame(Render::RenderTaskType::EditPreview, frame,
                                    [&](int32_t, Media::RenderBuffer&, Anchor::AnchorList* anchors) {
                                        if (anchors)
                                            items = anchors->items;
                                        done.set_value();
                                    });
        done.get_future().wait();
        video.sectionThread().waitAllTasks();
        video.objectThread().waitAllTasks();
        return items;
    }

    static const Anchor::AnchorItem* ofKind(const std::vector<Anchor::AnchorItem>& items, int32_t kind)
    {
        for (const auto& item : items)
            if (item.kind == kind)
                return &item;
        return nullptr;
    }

    // A right drag on the handle by (dx, dy) pixels in one step, recorded as
    // the preview records it.
    void drag(const Anchor::AnchorItem& handle, int dx, int dy, bool shift = false, bool control = false)
    {
        undo.instance()->pushEffectUpdate(handle.effect);
        Anchor::AnchorEvent event(&view, handle, Anchor::AnchorEvent::ModeRightDrag);
        event.lastX = event.deltaX = dx;
        event.lastY = event.deltaY = dy;
        event.shift = shift;
        event.control = control;
        EXPECT_TRUE(handle.effect->anchorEvent(event));
        undo.instance()->commit();
    }
    // The steps that can be undone (a commit drops the undone ones).
    size_t undoSteps() const
    {
        const Undo::UndoHistory& history = *undo.instance()->history();
        return history.steps.size() - size_t(history.cursor);
    }
};

TEST_F(CameraAnchors, PreviewOffersTheOrbitHandleWithTheCameraAngles)
{
    auto made = camera();
    const auto items = preview(0);
    const Anchor::AnchorItem* orbit = ofKind(items, Anchor::KindArea);
    ASSERT_NE(orbit, nullptr);
    EXPECT_EQ(orbit->effect, made);
    EXPECT_EQ(orbit->flags, uint32_t(Anchor::FlagFreeDrag));
    EXPECT_EQ(orbit->targetId, 0);
    // Looking along +z from behind: level, turned half round, 1024 away,
    // the target on no layer of its own.
    EXPECT_NEAR(orbit->handleB[0], Pi / 2, 1e-5);
    EXPECT_NEAR(std::fabs(orbit->handleB[1]), Pi, 1e-5);
    EXPECT_NEAR(orbit->handleB[2], 1024, 1e-3);
    EXPECT_EQ(orbit->handleB[3], 0.0f);
    // The free-view switch of the first camera, and the target's cross.
    const Anchor::AnchorItem* icon = ofKind(items, Anchor::KindImage);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->targetId, Anchor::TargetCameraView);
    EXPECT_EQ(icon->imageKind, 1);
    EXPECT_NE(ofKind(items, Anchor::KindCross), nullptr);
    // Inside the section of a moving camera the handle edits every point.
    made->x.fromString("0,100,直線移動,0");
    const std::vector<Anchor::AnchorItem> insideItems = preview(50);
    const Anchor::AnchorItem* inside = ofKind(insideItems, Anchor::KindArea);
    ASSERT_NE(inside, nullptr);
    EXPECT_EQ(inside->targetId, Effect::EffectItemNumber::AllPoints);
}

TEST_F(CameraAnchors, RightDragOrbitsZoomsAndPansAsOneUndoStep)
{
    struct Case {
        const char* what;
        int dx, dy;
        bool shift, control;
        double x, y, z;
    };
    const double turn = 100 * OrbitStep;
    auto made = camera();
    // The pitch stops just short of the pole.
    for (const Case& c : {Case{"orbit", 100, 0, false, false, -1024 * std::sin(turn), 0, -1024 * std::cos(turn)},
                          Case{"zoom", 0, 10, false, true, 0, 0, -1104},
                          Case{"pole", 0, -1000, false, false, 0, 1024 * std::cos(0.001), -1024 * std::sin(0.001)}}) {
        const auto items = preview(0);
        const Anchor::AnchorItem* orbit = ofKind(items, Anchor::KindArea);
        ASSERT_NE(orbit, nullptr) << c.what;
        const size_t before = undoSteps();
        drag(*orbit, c.dx, c.dy, c.shift, c.control);
        EXPECT_NEAR(made->x.getPointValue(0), c.x, 0.02) << c.what;
        EXPECT_NEAR(made->y.getPointValue(0), c.y, 0.02) << c.what;
        EXPECT_NEAR(made->z.getPointValue(0), c.z, 0.02) << c.what;
        EXPECT_EQ(undoSteps(), before + 1) << c.what;
        undo.instance()->undo();
        EXPECT_EQ(made->x.getPointValue(0), 0.0) << c.what;
        EXPECT_EQ(made->z.getPointValue(0), -1024.0) << c.what;
    }
}

TEST_F(CameraAnchors, CameraCarryingItsTargetMovesAlongTheTargetOffset)
{
    auto made = camera();
    // The target is the camera's own layer: it moves with the camera.
    made->targetLayer.setValueAt(1, 0);
    made->targetZ.setValueAt(0, 0);
    const std::vector<Anchor::AnchorItem> shown = preview(0);
    const Anchor::AnchorItem* orbit = ofKind(shown, Anchor::KindArea);
    ASSERT_NE(orbit, nullptr);
    EXPECT_EQ(orbit->handleB[3], 1.0f);
    // No offset: forward along +z, 8 units a pixel up.
    drag(*orbit, 0, -5, false, true);
    EXPECT_NEAR(made->z.getPointValue(0), -1024 + 40, 0.02);
    EXPECT_NEAR(made->x.getPointValue(0), 0, 0.02);
}

TEST_F(CameraAnchors, FreeViewOrbitMovesTheScenesCameraOnly)
{
    auto made = camera();
    Render::RenderVideoWorker& video = service.instance()->video;
    video.cameraFreeView = 1;
    scene->camera = {0, 0, -100, 0, 0, 0};
    const std::vector<Anchor::AnchorItem> shown = preview(0);
    const Anchor::AnchorItem* orbit = ofKind(shown, Anchor::KindArea);
    ASSERT_NE(orbit, nullptr);
    EXPECT_EQ(orbit->handleB[3], 0.0f);
    EXPECT_NEAR(orbit->handleB[2], 100, 1e-3);
    const auto stored = scene->camera;
    Anchor::AnchorEvent event(&view, *orbit, Anchor::AnchorEvent::ModeRightDrag);
    event.lastX = event.deltaX = 100;
    EXPECT_TRUE(made->anchorEvent(event));
    video.cameraFreeView = 0;
    // The eye turned round the target; the target, nearer than 256, is
    // pushed out to 256 ahead of the eye.
    const double turn = 100 * OrbitStep;
    EXPECT_NEAR(scene->camera[0], -100 * std::sin(turn), 0.01);
    EXPECT_NEAR(scene->camera[2], -100 * std::cos(turn), 0.01);
    const double ahead = std::hypot(scene->camera[3] - scene->camera[0], scene->camera[5] - scene->camera[2]);
    EXPECT_NEAR(ahead, 256, 0.01);
    EXPECT_NE(scene->camera, stored);
    EXPECT_EQ(made->x.getPointValue(0), 0.0);
    EXPECT_EQ(made->z.getPointValue(0), -1024.0);
}

} // namespace
