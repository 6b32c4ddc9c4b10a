// The handles of the focus object on the preview, dragged with the mouse on
// the real preview over frames of the real render worker: an axis handle
// under a camera moves the object along its own axis only, a corner size
// handle resizes the object about the opposite corner, and each drag is one
// undo step. The camera marks where the focus object stands with its
// coloured axis lines.
#include "PreviewFixture.h"

#include "effect/builtin/CameraControl.h"
#include "support/Screenshots.h"
#include "support/TempDir.h"
#include "undo/UndoHistory.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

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

    // The first shown handle of the square of a kind with all the flags.
    const Anchor::AnchorItem* find(int32_t kind, uint32_t flags)
    {
        for (const Anchor::AnchorItem& item : anchors().items)
            if (item.kind == kind && item.object == square && (item.flags & flags) == flags)
                return &item;
        return nullptr;
    }

    // Presses on a point of the view (view pixels), waits until the control
    // has found the expected handle under the pointer, and drags by `by` in
    // steps.
    void drag(Anchor::Point2 at, QPoint by, uint32_t expectedFlags)
    {
        QWidget* canvas = fx.system.canvas();
        const QPoint start = canvasPoint(panel(), at[0], at[1]);
        QTest::mouseMove(canvas, start);
        auto& image = panel().view->imageControl;
        ASSERT_TRUE(runUntil([&] { return image.hover.item != nullptr; }, 10.0));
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

} // namespace
