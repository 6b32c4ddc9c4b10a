// The handles of the focus object on the preview, dragged with the mouse on
// the real preview over frames of the real render worker: an axis handle
// under a camera moves the object along its own axis only (also the depth
// axis seen almost end-on), a corner size handle resizes the object about
// the opposite corner, and each drag is one undo step. The camera marks
// where the focus object stands with its coloured axis lines. A click on a
// section point shows its section in the object settings window, the
// clipping view's icon switches that view, an object drawn in pieces is
// held by the upright box around them, and a drag snaps under a group
// control that only moves its members.
#include "PreviewFixture.h"

#include "component/EffectItemNumberControl.h"
#include "component/EffectSetting.h"
#include "component/SettingComponent.h"
#include "effect/builtin/CameraControl.h"
#include "effect/builtin/GradationFilter.h"
#include "effect/builtin/GroupControl.h"
#include "effect/builtin/PlacementFilters.h"
#include "resource/StyleSettings.h"
#include "support/Screenshots.h"
#include "support/TempDir.h"
#include "undo/UndoHistory.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace {

using Test::PreviewFixture;
using Test::runUntil;

// The square of the fixture's figures.
constexpr QRgb SquareColour = 0xFF20A0FF;

using ::Test::canvasPoint;
using ::Test::near;

std::string hex(QRgb c)
{
    char text[16];
    std::snprintf(text, sizeof text, "%06x", c & 0xFFFFFFu);
    return text;
}

// A square under a camera control (or on its own), the focus object, with
// the scene at frame 0.
struct HandlePreview {
    PreviewFixture fx;
    Edit::ObjectPtr camera;
    Edit::ObjectPtr square;
    ::Test::TempDir dir;

    explicit HandlePreview(bool underCamera, int size = 100)
    {
        if (underCamera)
            camera = Edit::EditCommand(fx.editService()).createObject(Effect::CameraControl::Name, 0, 0);
        square = fx.addSquare(1, "20a0ff", size);
        fx.editService().setFocusObject(square);
        // The grid lies edge-on in the default camera's view; it is left out
        // so that the axis lines show alone.
        fx.renderService().video.cameraGrid = 0;
    }
    ~HandlePreview() { fx.renderService().video.cameraGrid = 1; }

    Component::PreviewEditComponent& panel() { return fx.panel(); }
    Anchor::AnchorList& anchors() { return panel().view->imageControl.anchors; }
    Effect::BasicOutput& output() { return fx.output(square); }
    Effect::EffectItemNumber& figureSize() { return dynamic_cast<Effect::FigureLoad&>(*square->effects.at(0)).size; }
    double perPixel()
    {
        const auto r = panel().view->getImageRect();
        return PreviewFixture::SceneWidth / double(r.right - r.left);
    }
    size_t undoSteps() { return Undo::UndoService::instance()->history()->steps.size(); }

    // The first shown handle of the square of a kind with all the flags
    // (and, when given, the target id).
    const Anchor::AnchorItem* find(int32_t kind, uint32_t flags, std::optional<int32_t> id = {})
    {
        for (const Anchor::AnchorItem& item : anchors().items)
            if (item.kind == kind && item.object == square && (item.flags & flags) == flags &&
                (!id || item.targetId == *id))
                return &item;
        return nullptr;
    }

    // A point of the view in pixels, from normalised coordinates as the
    // control lays handles out.
    Anchor::Point2 inView(const Anchor::Point2& p)
    {
        const auto& c = panel().view->imageControl;
        return {(c.viewLeft + c.viewRight) / 2 + p[0] * (c.viewRight - c.viewLeft) / 2,
                (c.viewTop + c.viewBottom) / 2 - p[1] * (c.viewBottom - c.viewTop) / 2};
    }

    // Points at a place of the view and waits until the control has found
    // a handle there; false when none is found.
    bool hoverAt(Anchor::Point2 at)
    {
        ::Test::pointAt(fx.system.canvas(), canvasPoint(panel(), at[0], at[1]));
        auto& image = panel().view->imageControl;
        return runUntil([&] { return image.hover.item != nullptr; });
    }
    // A click (press and release without moving) on a place of the view.
    void clickAt(Anchor::Point2 at)
    {
        QTest::mouseClick(fx.system.canvas(), Qt::LeftButton, {}, canvasPoint(panel(), at[0], at[1]));
    }

    // Presses on a point of the view (view pixels), waits until the control
    // has found the expected handle under the pointer, and drags by `by` in
    // steps.
    void drag(Anchor::Point2 at, QPoint by, uint32_t expectedFlags)
    {
        QWidget* canvas = fx.system.canvas();
        const QPoint start = canvasPoint(panel(), at[0], at[1]);
        ::Test::pointAt(canvas, start);
        auto& image = panel().view->imageControl;
        ASSERT_TRUE(runUntil([&] { return image.hover.item != nullptr; }));
        ASSERT_EQ(image.hover.flags & expectedFlags, expectedFlags) << std::hex << image.hover.flags;
        QTest::mousePress(canvas, Qt::LeftButton, {}, start);
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(canvas, start + by * step / 4);
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, start + by);
    }

    // The project as its file's text.
    std::string projectText()
    {
        const std::filesystem::path file = dir / "state.plp2";
        fx.editService().project.saveProjectFile(file.wstring());
        return ::Test::readFile(file);
    }

    // The drag made one undo step: undo gives back the project of before,
    // redo the project of after.
    void expectOneUndoStep(size_t stepsBefore, const std::string& before)
    {
        // A frame the drag asked for may still read the project as the
        // drag ends: the drag's step is committed once the frame lets go,
        // and whatever the user does next (a command, undo, a save) applies
        // it first.
        ASSERT_TRUE(runUntil([&] { return fx.editService().typedEdits.empty(); }));
        const std::string after = projectText();
        EXPECT_NE(after, before);
        EXPECT_EQ(undoSteps(), stepsBefore + 1);
        Undo::UndoService::instance()->undo();
        EXPECT_EQ(projectText(), before);
        Undo::UndoService::instance()->redo();
        EXPECT_EQ(projectText(), after);
    }
};

TEST(PreviewHandles, AxisHandleUnderACameraMovesTheObjectAlongItsAxisOnly)
{
    HandlePreview preview(true);
    ASSERT_TRUE(preview.fx.showCurrentFrame());
    // The axis handles of X and Y at the object (Z, pointing straight at
    // the camera, has no length to show).
    for (uint32_t axis : {Anchor::FlagAxisX, Anchor::FlagAxisY})
        ASSERT_NE(preview.find(Anchor::KindLine, Anchor::FlagAxisHandle | axis), nullptr) << axis;
    const Anchor::AnchorItem* handle = preview.find(Anchor::KindLine, Anchor::FlagAxisHandle | Anchor::FlagAxisX);
    ASSERT_EQ(handle->screenPoints.size(), 3u);
    const double perPixel = preview.perPixel();
    const Anchor::Point2 startBefore = handle->screenPoints[0];
    const size_t steps = preview.undoSteps();
    const std::string before = preview.projectText();

    // Right and down: only the right part moves the object, along X.
    constexpr int PointerX = 40;
    preview.drag(handle->screenPoints[1], QPoint(PointerX, 24), Anchor::FlagAxisHandle | Anchor::FlagAxisX);

    Effect::BasicOutput& out = preview.output();
    // The object follows the pointer along X: the camera looks straight at
    // it, so a view pixel is a scene pixel's share of the view and one unit
    // of X is one scene pixel (X keeps one decimal).
    EXPECT_NEAR(out.x.getPointValue(0), PointerX * perPixel, 0.1);
    EXPECT_EQ(out.y.getPointValue(0), 0.0);
    EXPECT_EQ(out.z.getPointValue(0), 0.0);
    preview.expectOneUndoStep(steps, before);

    // The frame shown afterwards has the square moved right, and its axis
    // handles start where the pointer took them, within a pixel.
    ASSERT_TRUE(preview.fx.showCurrentFrame());
    const Anchor::AnchorItem* after = preview.find(Anchor::KindLine, Anchor::FlagAxisHandle | Anchor::FlagAxisX);
    ASSERT_NE(after, nullptr);
    EXPECT_NEAR(after->screenPoints[0][0], startBefore[0] + PointerX, 1.0);
    EXPECT_NEAR(after->screenPoints[0][1], startBefore[1], 0.01);
    const QImage frame = preview.panel().view->bitmap->image();
    const int cx = PreviewFixture::SceneWidth / 2, cy = PreviewFixture::SceneHeight / 2;
    const int moved = int(std::lround(out.x.getPointValue(0)));
    EXPECT_TRUE(near(frame.pixel(cx + moved + 45, cy + 20), SquareColour, 1));
    EXPECT_TRUE(near(frame.pixel(cx + moved - 55, cy + 20), 0xFF000000, 1));
}

TEST(PreviewHandles, CornerDragResizesAboutTheOppositeCorner)
{
    // The figure's own "サイズ" is the size the handles change; the
    // opposite corner stays where it was, here at (-50, -50).
    struct Case {
        bool underCamera;
        QPoint by;
        double size;
    };
    constexpr double Diagonal = 141.42135623730951; // of the 100-unit square
    // Each case builds the program's window again where the one before
    // stood, so the pointer that case left rests on this case's corner.
    for (const Case& c : {Case{false, {20, 20}, 0}, Case{true, {20, 20}, 0},
                          // Past the fixed corner the box stops at 16 units
                          // along its diagonal.
                          Case{false, {-300, -300}, 16 / Diagonal * 100}}) {
        SCOPED_TRACE(testing::Message() << "camera " << c.underCamera << " by " << c.by.x() << "," << c.by.y());
        HandlePreview preview(c.underCamera);
        ASSERT_TRUE(preview.fx.showCurrentFrame());
        // Four corners; the one at the lower right (second side in x and y).
        const Anchor::AnchorItem* corner = preview.find(Anchor::KindCorner, Anchor::FlagSizeHandle | 0x140);
        ASSERT_NE(corner, nullptr);
        EXPECT_TRUE(corner->flags & Anchor::FlagSourceSize);
        const double perPixel = preview.perPixel();
        const size_t steps = preview.undoSteps();
        const std::string before = preview.projectText();

        preview.drag(corner->screenPoints[0], c.by, Anchor::FlagSizeHandle | 0x140);

        const double size = preview.figureSize().getPointValue(0);
        const double expected = c.size > 0 ? c.size : (Diagonal + c.by.x() * perPixel * std::sqrt(2.0)) / Diagonal * 100;
        EXPECT_NEAR(size, expected, 1.5);
        Effect::BasicOutput& out = preview.output();
        // The opposite corner stays.
        EXPECT_NEAR(out.x.getPointValue(0) - size / 2, -50.0, 0.6);
        EXPECT_NEAR(out.y.getPointValue(0) - size / 2, -50.0, 0.6);
        EXPECT_EQ(out.zoom.getPointValue(0), 100.0);
        // The figure's size and the output's position go back in one step.
        preview.expectOneUndoStep(steps, before);

        ASSERT_TRUE(preview.fx.showCurrentFrame());
        const QImage frame = preview.panel().view->bitmap->image();
        const int cx = PreviewFixture::SceneWidth / 2, cy = PreviewFixture::SceneHeight / 2;
        // Just inside the kept corner, and just outside it.
        EXPECT_TRUE(near(frame.pixel(cx - 48, cy - 48), SquareColour, 1));
        EXPECT_TRUE(near(frame.pixel(cx - 52, cy - 52), 0xFF000000, 1));
        if (c.size == 0 && !c.underCamera) {
            const int far = int(std::floor(size)) - 56;
            EXPECT_TRUE(near(frame.pixel(cx + far, cy + far), SquareColour, 1)) << hex(frame.pixel(cx + far, cy + far));
        }
    }
}

TEST(PreviewHandles, AxisLinesOfTheCameraPassThroughTheFocusObject)
{
    // A 60-unit square at (80, 40) under the default camera: one unit is one
    // pixel of the 320 x 180 frame at its depth, so it stands at (240, 130)
    // and covers 210 .. 270 by 100 .. 160.
    HandlePreview preview(true, 60);
    preview.output().x.setValueAt(80, 0);
    preview.output().y.setValueAt(40, 0);
    ASSERT_TRUE(preview.fx.showCurrentFrame());
    const QImage frame = preview.panel().view->bitmap->image();
    ::Test::saveScreenshot(frame, "preview-camera-axis-lines");

    // The line colours (premultiplied: colour = rgb, over black the rgb).
    auto premultiplied = [](float r, float g, float b) {
        return qRgb(int(std::lround(r * 255)), int(std::lround(g * 255)), int(std::lround(b * 255)));
    };
    const QRgb red = premultiplied(0.4f, 0.15f, 0.15f);
    const QRgb green = premultiplied(0.1f, 0.2f, 0.1f);
    const QRgb blue = premultiplied(0.15f, 0.15f, 0.4f);
    struct Probe {
        int x, y;
        QRgb colour;
        const char* what;
    };
    const Probe probes[] = {
        // The X line along the row of the object, on both sides of it.
        {20, 129, red, "X line, left"},
        {300, 130, red, "X line, right"},
        // The Y line down the object's column, above and below it.
        {239, 20, green, "Y line, above"},
        {240, 170, green, "Y line, below"},
        // The Z line runs from the object away from the camera towards the
        // frame's centre (where it vanishes) and towards the camera out to
        // the lower right. Between the object and the centre it shows
        // beside the square; inside the square it lies behind it and is
        // hidden.
        {190, 105, blue, "Z line, behind, beside the square"},
        {300, 160, blue, "Z line, in front"},
        {220, 120, SquareColour, "Z line hidden by the square"},
        // Off every line: the background and the square as they are.
        {60, 40, 0xFF000000, "background"},
        {260, 110, SquareColour, "square"},
    };
    for (const Probe& p : probes)
        EXPECT_TRUE(near(frame.pixel(p.x, p.y), p.colour, 2))
            << p.what << " at " << p.x << "," << p.y << ": " << hex(frame.pixel(p.x, p.y)) << " not "
            << hex(p.colour);
}

TEST(PreviewHandles, DepthHandleUnderTheDefaultCameraMovesTheObjectAlongItsDepth)
{
    // Off the view's centre the depth axis, pointing away from the default
    // camera, shows as a short handle towards the vanishing point; the
    // pointer's movement along it moves the object in depth.
    HandlePreview preview(true, 40);
    Effect::BasicOutput& out = preview.output();
    out.x.setValueAt(140, 0);
    out.y.setValueAt(70, 0);
    ASSERT_TRUE(preview.fx.showCurrentFrame());
    const Anchor::AnchorItem* handle = preview.find(Anchor::KindLine, Anchor::FlagAxisHandle | Anchor::FlagAxisZ);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(handle->screenPoints.size(), 3u);
    EXPECT_FALSE(handle->flags & (Anchor::FlagNeverHit | Anchor::FlagNeverDrawn));
    // The handle spans 40 units of depth towards the camera: from the
    // object to where the object stands once moved by -40 along Z.
    const Anchor::Point2 start = preview.inView(handle->points[0]), far = preview.inView(handle->points[1]);
    const double spanX = far[0] - start[0], spanY = far[1] - start[1];
    ASSERT_GT(std::hypot(spanX, spanY), 6.0);
    const QPoint by(int(std::lround(spanX)), int(std::lround(spanY)));
    const size_t steps = preview.undoSteps();
    const std::string before = preview.projectText();

    preview.drag(handle->screenPoints[1], by, Anchor::FlagAxisHandle | Anchor::FlagAxisZ);

    // The pointer went (up to whole pixels) the handle's span: 40 units
    // towards the camera, and nothing sideways.
    const double along = (by.x() * spanX + by.y() * spanY) / (spanX * spanX + spanY * spanY);
    EXPECT_NEAR(out.z.getPointValue(0), -40.0 * along, 0.3);
    EXPECT_NEAR(along, 1.0, 0.15);
    EXPECT_EQ(out.x.getPointValue(0), 140.0);
    EXPECT_EQ(out.y.getPointValue(0), 70.0);
    preview.expectOneUndoStep(steps, before);

    // The object now stands where the handle's far end was.
    ASSERT_TRUE(preview.fx.showCurrentFrame());
    const Anchor::AnchorItem* after = preview.find(Anchor::KindLine, Anchor::FlagAxisHandle | Anchor::FlagAxisX);
    ASSERT_NE(after, nullptr);
    EXPECT_NEAR(after->screenPoints[0][0], far[0], 1.5);
    EXPECT_NEAR(after->screenPoints[0][1], far[1], 1.5);
}

TEST(PreviewHandles, AxisHandleSeenEndOnIsNotOffered)
{
    // Near the view's centre the depth axis is seen end-on: its handle is
    // a pixel long. A press at the object takes the object's own handle,
    // and the drag moves it in the screen's plane.
    HandlePreview preview(true, 60);
    Effect::BasicOutput& out = preview.output();
    out.x.setValueAt(24, 0);
    out.y.setValueAt(12, 0);
    ASSERT_TRUE(preview.fx.showCurrentFrame());
    const Anchor::AnchorItem* depth = preview.find(Anchor::KindLine, Anchor::FlagAxisHandle | Anchor::FlagAxisZ);
    ASSERT_NE(depth, nullptr) << "the depth handle is no longer built at all";
    EXPECT_EQ(depth->flags & (Anchor::FlagNeverHit | Anchor::FlagNeverDrawn),
              uint32_t(Anchor::FlagNeverHit | Anchor::FlagNeverDrawn));
    const double perPixel = preview.perPixel();

    preview.drag(depth->screenPoints[0], QPoint(20, 10), Anchor::FlagObjectHandle);

    EXPECT_NEAR(out.x.getPointValue(0), 24 + 20 * perPixel, 0.6);
    EXPECT_NEAR(out.y.getPointValue(0), 12 + 10 * perPixel, 0.6);
    EXPECT_EQ(out.z.getPointValue(0), 0.0);
}

TEST(PreviewHandles, ClippingObjectOffersTheViewSwitchAndAClickTurnsTheViewOver)
{
    HandlePreview preview(false);
    // Two clipping objects above the square: one switch for the frame.
    const Edit::ObjectPtr clip = preview.fx.addSquare(2, "ff4020", 60);
    const Edit::ObjectPtr second = preview.fx.addSquare(3, "40ff20", 30);
    preview.fx.edited([&] { clip->clipping = second->clipping = true; });
    Render::RenderVideoWorker& video = preview.fx.renderService().video;
    video.visibleClippingObject = 1;
    for (const int shown : {1, 0}) {
        SCOPED_TRACE(testing::Message() << "shown " << shown);
        ASSERT_TRUE(preview.fx.showCurrentFrame());
        std::vector<const Anchor::AnchorItem*> icons;
        for (const Anchor::AnchorItem& item : preview.anchors().items)
            if (item.targetId == Anchor::TargetClippingView)
                icons.push_back(&item);
        ASSERT_EQ(icons.size(), 1u);
        const Anchor::AnchorItem& icon = *icons[0];
        EXPECT_EQ(icon.kind, Anchor::KindImage);
        EXPECT_EQ(icon.object, clip);
        // The picture says whether the view is on.
        EXPECT_EQ(icon.imageKind, shown ? Anchor::ImageClippingShown : Anchor::ImageClippingHidden);
        ::Test::saveScreenshot(preview.fx.system.canvas()->grab().toImage(),
                               shown ? "preview-clipping-switch-on" : "preview-clipping-switch-off");

        const Anchor::Point2 centre{icon.centerX, icon.centerY};
        ASSERT_TRUE(preview.hoverAt(centre));
        EXPECT_EQ(preview.panel().view->imageControl.hover.targetId, Anchor::TargetClippingView);
        preview.clickAt(centre);
        EXPECT_EQ(video.visibleClippingObject, 1 - shown);
    }
    video.visibleClippingObject = 1;
}

TEST(PreviewHandles, ClickOnASectionPointShowsItsSectionInTheSettingsWindow)
{
    HandlePreview preview(false, 40);
    Effect::BasicOutput& out = preview.output();
    // Three points: the start, the split at frame 15 and the end.
    preview.fx.edited([&] {
        preview.square->sectionStarts = {15};
        out.x.fromString("-100,0,100,直線移動,0");
    });
    System::Singleton<Component::SettingComponent> settingScope;
    Component::SettingComponent& setting = *Component::SettingComponent::instance();
    ASSERT_EQ(setting.object, preview.square);
    Component::EffectItemNumberControl* row = nullptr;
    for (auto& block : setting.blocks)
        if (auto* control = block->findItemControl(&out.x))
            row = dynamic_cast<Component::EffectItemNumberControl*>(control);
    ASSERT_NE(row, nullptr);
    std::vector<int> told;
    Event::EventInstance listener;
    preview.fx.events.instance()->addListener<Event::EventList::AnchorSection>(
        &listener, [&told](int section) { told.push_back(section); });
    ASSERT_EQ(setting.currentSection, 0);
    const std::vector<int32_t> values = out.x.values;

    // Point 1 (the middle one), then point 0 again.
    for (const int32_t point : {1, 0}) {
        SCOPED_TRACE(testing::Message() << "point " << point);
        ASSERT_TRUE(preview.fx.showCurrentFrame());
        const Anchor::AnchorItem* handle = preview.find(Anchor::KindPolygon, Anchor::FlagSectionPoint, point);
        ASSERT_NE(handle, nullptr);
        const Anchor::Point2 centre{handle->centerX, handle->centerY};
        ASSERT_TRUE(preview.hoverAt(centre));
        ASSERT_EQ(preview.panel().view->imageControl.hover.targetId, point);
        preview.clickAt(centre);

        EXPECT_EQ(setting.currentSection, point);
        EXPECT_EQ(row->currentIndex, point);
        ASSERT_FALSE(told.empty());
        EXPECT_EQ(told.back(), point);
        // A click moves neither the edit cursor nor the point.
        EXPECT_EQ(preview.fx.scene().cursorFrame, 0);
        EXPECT_EQ(out.x.values, values);
        // The size handles follow to the section the window shows.
        ASSERT_TRUE(preview.fx.showCurrentFrame());
        const Anchor::AnchorItem* corner = preview.find(Anchor::KindCorner, Anchor::FlagSizeHandle);
        ASSERT_NE(corner, nullptr);
        EXPECT_EQ(corner->targetId, point);
    }
    EXPECT_EQ(told, (std::vector<int>{1, 0}));
    preview.fx.events.instance()->removeListener(&listener);
}

TEST(PreviewHandles, ObjectDrawnInPiecesIsHeldByTheUprightBoxAroundThem)
{
    // A 60-unit square cut in 2 x 2 pieces and turned by 45 degrees: each
    // piece turns in its place, and the handle is the upright box around
    // the pieces, without size handles.
    HandlePreview preview(false, 60);
    std::shared_ptr<Effect::ObjectDivide> divide;
    preview.fx.edited([&] {
        divide = std::dynamic_pointer_cast<Effect::ObjectDivide>(
            preview.square->addEffectFromDefine(Effect::ObjectDivide::Name));
        if (!divide)
            return;
        divide->countX.setValueAt(2, 0);
        divide->countY.setValueAt(2, 0);
    });
    ASSERT_TRUE(divide);
    Effect::BasicOutput& out = preview.output();
    out.rotationZ.setValueAt(45, 0);
    ASSERT_TRUE(preview.fx.showCurrentFrame());
    ::Test::saveScreenshot(preview.fx.system.canvas()->grab().toImage(), "preview-pieces-box");

    EXPECT_EQ(preview.find(Anchor::KindCorner, Anchor::FlagSizeHandle), nullptr);
    const Anchor::AnchorItem* box = preview.find(Anchor::KindPolygon, Anchor::FlagObjectHandle, Anchor::TargetPosition);
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->screenPoints.size(), 4u);
    const double perPixel = preview.perPixel();
    float left = box->screenPoints[0][0], right = left, top = box->screenPoints[0][1], bottom = top;
    for (const Anchor::Point2& p : box->screenPoints) {
        // Every corner lies on the upright square's outline.
        left = std::min(left, p[0]), right = std::max(right, p[0]);
        top = std::min(top, p[1]), bottom = std::max(bottom, p[1]);
    }
    for (const Anchor::Point2& p : box->screenPoints) {
        EXPECT_TRUE(std::fabs(p[0] - left) < 0.5f || std::fabs(p[0] - right) < 0.5f) << p[0];
        EXPECT_TRUE(std::fabs(p[1] - top) < 0.5f || std::fabs(p[1] - bottom) < 0.5f) << p[1];
    }
    EXPECT_NEAR((right - left) * perPixel, 60.0, 0.5);
    EXPECT_NEAR((bottom - top) * perPixel, 60.0, 0.5);

    // Near a corner of the upright box, outside the turned square: the
    // object is taken and moved.
    const Anchor::Point2 nearCorner{float(box->centerX + 25 / perPixel), float(box->centerY + 25 / perPixel)};
    preview.drag(nearCorner, QPoint(30, 0), Anchor::FlagObjectHandle);
    EXPECT_NEAR(out.x.getPointValue(0), 30 * perPixel, 0.6);
    EXPECT_EQ(out.y.getPointValue(0), 0.0);
}

TEST(PreviewHandles, DraggedObjectSnapsUnderAGroupControlThatOnlyMovesIt)
{
    struct Case {
        const char* what;
        double groupX, groupZoom;
        bool snaps;
    };
    for (const Case& c : {Case{"moved group", 30, 100, true}, Case{"scaled group", 0, 150, false}}) {
        SCOPED_TRACE(c.what);
        PreviewFixture fx;
        const Edit::ObjectPtr groupObject =
            Edit::EditCommand(fx.editService()).createObject(Effect::GroupControl::Name, 0, 0);
        auto& group = dynamic_cast<Effect::GroupControl&>(*groupObject->effects.at(0));
        group.x.setValueAt(c.groupX, 0);
        group.zoom.setValueAt(c.groupZoom, 0);
        const Edit::ObjectPtr dragged = fx.addSquare(1, "20a0ff", 100);
        const Edit::ObjectPtr fixed = fx.addSquare(2, "ff4020", 100);
        fx.output(fixed).x.setValueAt(200, 0);
        fx.editService().setFocusObject(dragged);
        ASSERT_TRUE(fx.showCurrentFrame());
        const Anchor::AnchorItem* handle = nullptr;
        for (const Anchor::AnchorItem& item : fx.panel().view->imageControl.anchors.items)
            if (item.object == dragged && item.kind == Anchor::KindPolygon && item.targetId == Anchor::TargetPosition)
                handle = &item;
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ((handle->flags & Anchor::FlagSnapPoints) == Anchor::FlagSnapPoints, c.snaps) << std::hex
                                                                                               << handle->flags;
        if (!c.snaps)
            continue;

        const auto r = fx.panel().view->getImageRect();
        const double perPixel = PreviewFixture::SceneWidth / double(r.right - r.left);
        // Off the square's centre, where the group's own handle lies.
        const QPoint start =
            canvasPoint(fx.panel(), handle->centerX + 20, handle->centerY + 20);
        const QPoint to = start + QPoint(int(std::lround(98.5 / perPixel)), 0);
        QWidget* canvas = fx.system.canvas();
        ::Test::pointAt(canvas, start);
        auto& image = fx.panel().view->imageControl;
        ASSERT_TRUE(runUntil([&] { return image.hover.item != nullptr; }));
        ASSERT_EQ(image.hover.item->object, dragged);
        QTest::mousePress(canvas, Qt::LeftButton, {}, start);
        QTest::mouseMove(canvas, to);
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
        // The right edge comes within a few units of the other's left edge
        // (both inside the group) and meets it.
        EXPECT_NEAR(fx.output(dragged).x.getPointValue(0), 100.0, 0.011);
        EXPECT_EQ(fx.output(dragged).y.getPointValue(0), 0.0);
    }
}

TEST(PreviewHandles, CentreCrossesOfAGroupAndOfAFilterCarryTheirStyleColours)
{
    // The focus square in a group moved to (60, 30), with a gradation
    // whose centre lies at (-40, 20) of the square.
    PreviewFixture fx;
    const Edit::ObjectPtr groupObject =
        Edit::EditCommand(fx.editService()).createObject(Effect::GroupControl::Name, 0, 0);
    auto& group = dynamic_cast<Effect::GroupControl&>(*groupObject->effects.at(0));
    group.x.setValueAt(60, 0);
    group.y.setValueAt(30, 0);
    const Edit::ObjectPtr square = fx.addSquare(1, "20a0ff", 100);
    auto gradation = std::dynamic_pointer_cast<Effect::GradationFilter>(
        square->addEffectFromDefine(Effect::GradationFilter::Name));
    ASSERT_TRUE(gradation);
    gradation->centerX.setValueAt(-40, 0);
    gradation->centerY.setValueAt(20, 0);
    fx.editService().setFocusObject(square);
    ASSERT_TRUE(fx.showCurrentFrame());

    auto colourOf = [](const char* key) {
        const System::ColorRGBA c = Resource::StyleSettings::color(key);
        return std::array<float, 4>{c.r, c.g, c.b, c.a};
    };
    // Where a point of the scene (in the group's unturned plane) lies in
    // normalised coordinates.
    auto at = [](double x, double y) {
        return Anchor::Point2{float(x / (PreviewFixture::SceneWidth / 2.0)), float(-y / (PreviewFixture::SceneHeight / 2.0))};
    };
    struct Expected {
        const char* what;
        const void* owner;
        Anchor::Point2 point;
        std::array<float, 4> colour;
    };
    const Expected expected[] = {
        {"group centre", square.get(), at(60, 30), colourOf("CenterGroup")},
        {"gradation centre", gradation.get(), at(60 - 40, 30 + 20), colourOf("Anchor")},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.what);
        const Anchor::AnchorItem* cross = nullptr;
        for (const Anchor::AnchorItem& item : fx.panel().view->imageControl.anchors.items)
            if (item.kind == Anchor::KindColorCross && item.owner == e.owner)
                cross = &item;
        ASSERT_NE(cross, nullptr);
        EXPECT_NEAR(cross->points[0][0], e.point[0], 1e-4);
        EXPECT_NEAR(cross->points[0][1], e.point[1], 1e-4);
        EXPECT_EQ(cross->color, e.colour);
    }
}

} // namespace

// A frame shown while the pointer stands still lays the handles out anew:
// a press then works on what lies under the pointer in the frame shown,
// not on what lay there when the pointer last moved.
TEST(PreviewHandles, PressAfterANewFrameTakesTheHandleUnderThePointerNow)
{
    struct Case {
        const char* what;
        // The square's X when the pointer comes to rest, and when pressed.
        double restX, pressX;
        bool moves;
    };
    // The pointer rests 150 scene pixels right of the centre.
    constexpr double PointerX = 150;
    for (const Case& c : {Case{"the square came under the pointer", 0, PointerX, true},
                          Case{"the square went away from under the pointer", PointerX, 0, false}}) {
        SCOPED_TRACE(c.what);
        HandlePreview preview(false);
        Effect::EffectItemNumber& x = preview.output().x;
        x.setValueAt(c.restX, 0);
        ASSERT_TRUE(preview.fx.showCurrentFrame());
        const double perPixel = preview.perPixel();
        const Anchor::Point2 centre = preview.inView({0, 0});
        const QPoint at = canvasPoint(preview.panel(), centre[0] + float(PointerX / perPixel), centre[1]);
        QWidget* canvas = preview.fx.system.canvas();
        auto& image = preview.panel().view->imageControl;
        ::Test::pointAt(canvas, at);
        ASSERT_TRUE(runUntil([&] { return (image.hover.item != nullptr) == (c.restX == PointerX); }));
        // The square moves by another way while the pointer stays.
        x.setValueAt(c.pressX, 0);
        ASSERT_TRUE(preview.fx.showCurrentFrame());
        const std::string before = preview.projectText();
        QTest::mousePress(canvas, Qt::LeftButton, {}, at);
        constexpr int Reach = 40;
        QTest::mouseMove(canvas, at + QPoint(Reach / 2, 0));
        QTest::mouseMove(canvas, at + QPoint(Reach, 0));
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, at + QPoint(Reach, 0));
        if (c.moves)
            EXPECT_NEAR(x.getPointValue(0), c.pressX + Reach * perPixel, 0.1);
        else
            EXPECT_EQ(preview.projectText(), before) << "a press on empty ground moved the square";
    }
}
