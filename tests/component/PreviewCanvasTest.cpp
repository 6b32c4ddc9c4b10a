// What the preview shows on the window, read back from the window's backing
// store (where each paint lands over what was shown before): a frame of a
// scene with a transparent background replaces the previous frame entirely,
// a relayout or resize repaints the whole view, and frames whose rows are
// padded in memory show without shear.
#include "PreviewFixture.h"

#include "edit/EditCommand.h"
#include "setting/SettingService.h"
#include "support/Screenshots.h"
#include "window/WindowCanvas.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using Test::PreviewFixture;
using Test::runUntil;

constexpr QRgb OpaqueBlack = 0xFF000000;
// The square of the fixtures.
constexpr QRgb SquareColour = 0xFF20A0FF;
// Alpha included: what a window shows is opaque.
bool near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance && std::abs(qAlpha(a) - qAlpha(b)) <= tolerance;
}

// `over` (straight alpha) put over an opaque colour.
QRgb blendOver(QRgb under, QRgb over)
{
    const int a = qAlpha(over);
    auto mix = [a](int u, int o) { return (o * a + u * (255 - a) + 127) / 255; };
    return qRgb(mix(qRed(under), qRed(over)), mix(qGreen(under), qGreen(over)), mix(qBlue(under), qBlue(over)));
}

// The colour of a style.conf value "rrggbb" or "rrggbbaa" (straight alpha).
QRgb styleRgba(const std::string& hex)
{
    const auto value = static_cast<uint32_t>(std::stoul(hex, nullptr, 16));
    if (hex.size() == 8)
        return qRgba(int(value >> 24), int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF));
    return 0xFF000000u | value;
}

// What the window system shows of the canvas: the window's backing store
// after the pending paints have been flushed into it.
QImage shownPixels(QWidget* canvas)
{
    QCoreApplication::processEvents();
    QWidget* top = canvas->window();
    const QPoint at = canvas->mapTo(top, QPoint(0, 0));
    return top->screen()
        ->grabWindow(top->winId(), at.x(), at.y(), canvas->width(), canvas->height())
        .toImage()
        .convertToFormat(QImage::Format_ARGB32);
}

// The image rectangle of the view in canvas pixels, shrunk by a margin so
// that scaled edges and the focus object's handles stay out.
QRect shownImageRect(Component::PreviewEditComponent& panel, int margin)
{
    const auto r = panel.view->getImageRect();
    const Window::Rect& c = panel.view->imageControl.controlRect;
    return QRect(QPoint(c.x + int(std::ceil(r.left)) + margin, c.y + int(std::ceil(r.top)) + margin),
                 QPoint(c.x + int(std::floor(r.right)) - 1 - margin, c.y + int(std::floor(r.bottom)) - 1 - margin));
}

// Every pixel of the rectangle has the colour; the first that does not is
// reported.
::testing::AssertionResult allPixels(const QImage& picture, const QRect& area, QRgb colour, int tolerance)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (!near(picture.pixel(x, y), colour, tolerance))
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") is " << std::hex << picture.pixel(x, y) << ", not "
                       << colour;
    return ::testing::AssertionSuccess();
}

TEST(PreviewCanvas, TransparentSceneShowsNothingOfAnObjectThatLeftTheFrame)
{
    struct Case {
        const char* name;
        std::function<void(PreviewFixture&, const Edit::ObjectPtr&)> takeAway;
    };
    const Case cases[] = {
        {"deleted",
         [](PreviewFixture& fx, const Edit::ObjectPtr& square) {
             fx.editService().selectObject(nullptr, square, false);
             Edit::EditCommand(fx.editService()).deleteObject();
         }},
        {"disabled",
         [](PreviewFixture& fx, const Edit::ObjectPtr& square) {
             Edit::EditCommand(fx.editService()).setEnableObject({square}, false);
         }},
        {"layer hidden",
         [](PreviewFixture& fx, const Edit::ObjectPtr&) {
             fx.scene().cursorLayer = 0;
             Edit::EditCommand(fx.editService()).toggleLayerHide();
         }},
        {"past its end",
         [](PreviewFixture& fx, const Edit::ObjectPtr& square) {
             // A later object of no size keeps the scene long enough.
             const Edit::ObjectPtr later = Edit::EditCommand(fx.editService())
                                               .createObject(Effect::FigureLoad::Name, 1, square->end + 1);
             dynamic_cast<Effect::FigureLoad&>(*later->effects.at(0)).size.setValueAt(0, 0);
             ASSERT_GT(fx.scene().lastFrame, square->end + 10);
             fx.editService().setCurrentFrame(square->end + 10);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreviewFixture fx;
        // A new project's scene: nothing behind the objects.
        fx.scene().background = {0, 0, 0, 0};
        const Edit::ObjectPtr square = fx.addSquare(0, "20a0ff", 100);
        ASSERT_TRUE(fx.showCurrentFrame());
        Component::PreviewEditComponent& panel = fx.panel();
        QWidget* canvas = fx.system.canvas();
        // Well inside the square, beside the focus object's handles.
        const auto r = panel.view->getImageRect();
        const QPoint inside(panel.view->imageControl.controlRect.x + int((r.left + r.right) / 2) + 20,
                            panel.view->imageControl.controlRect.y + int((r.top + r.bottom) / 2) + 20);
        ASSERT_TRUE(runUntil([&] { return near(shownPixels(canvas).pixel(inside), SquareColour, 2); }));

        c.takeAway(fx, square);
        ASSERT_TRUE(fx.showCurrentFrame());
        // The transparent background shows as the black of an exported
        // frame, on the window as in a grab of the widget.
        const QRect image = shownImageRect(panel, 2);
        runUntil([&] { return near(shownPixels(canvas).pixel(inside), OpaqueBlack, 2); });
        const QImage shown = shownPixels(canvas);
        ::Test::saveScreenshot(shown, std::string("preview-transparent-") + c.name);
        EXPECT_TRUE(allPixels(shown, image, OpaqueBlack, 2));
        EXPECT_TRUE(allPixels(canvas->grab().toImage().convertToFormat(QImage::Format_ARGB32), image, OpaqueBlack, 2));
        // The window's own picture is opaque there too: a strip of it saved
        // and put back later carries no hole.
        EXPECT_TRUE(allPixels(fx.system.canvas()->surface().convertToFormat(QImage::Format_ARGB32), image, OpaqueBlack, 2));
    }
}

// The main window's panels rearrange: a panel along the bottom goes away and
// the preview takes its room, then the window grows. The whole view is
// painted anew each time: the frame where the image is (black for an empty
// transparent scene), the panel's background under the translucent
// outside-display colour around it, and the player bar once, at its new
// place.
TEST(PreviewCanvas, RelayoutAndResizeRepaintTheWholeView)
{
    PreviewFixture fx(900, 640);
    fx.scene().background = {0, 0, 0, 0};
    Component::PreviewEditComponent& panel = fx.panel();
    QWidget* canvas = fx.system.canvas();
    ::Test::TestPanel* bottom = fx.system.addPanel(L"下のパネル", {0.0f, 0.6f, 1.0f, 1.0f, Window::AreaBottom, true});
    fx.system.service().updateLayout();
    ASSERT_FALSE(bottom->isHidden());
    ASSERT_TRUE(fx.showCurrentFrame());
    ASSERT_TRUE(
        runUntil([&] { return near(shownPixels(canvas).pixel(shownImageRect(panel, 2).center()), OpaqueBlack, 2); }));
    const Window::Rect barBefore = panel.playerBar->controlRect;

    auto* settings = System::Singleton<Setting::SettingService>::instance();
    ASSERT_TRUE(settings);
    const QRgb background = styleRgba(settings->color.value("Background").text);
    const QRgb outside = blendOver(background, styleRgba(settings->color.value("OutsideDisplay").text));

    auto expectWholeViewPainted = [&](const char* step) {
        SCOPED_TRACE(step);
        const QImage shown = shownPixels(canvas);
        ::Test::saveScreenshot(shown, std::string("preview-relayout-") + step);
        const Window::Rect& view = panel.view->imageControl.controlRect;
        const QRect image = shownImageRect(panel, 2);
        ASSERT_FALSE(image.isEmpty());
        EXPECT_TRUE(allPixels(shown, image, OpaqueBlack, 2));
        // Beside the image, inside the view: the outside-display colour over
        // the panel's background (strips of one side at least).
        const QRect viewRect(view.x, view.y, view.width, view.height);
        const QRect left(viewRect.topLeft(), QPoint(image.left() - 4, viewRect.bottom()));
        const QRect above(viewRect.topLeft(), QPoint(viewRect.right(), image.top() - 4));
        ASSERT_TRUE(left.width() > 0 || above.height() > 0);
        if (left.width() > 0) {
            EXPECT_TRUE(allPixels(shown, left, outside, 2));
        }
        if (above.height() > 0) {
            EXPECT_TRUE(allPixels(shown, above, outside, 2));
        }
    };

    // The bottom panel goes: the view grows over where the player bar was.
    bottom->setVisible(false);
    fx.system.service().updateLayout();
    ASSERT_NE(panel.playerBar->controlRect.y, barBefore.y);
    ASSERT_TRUE(QRect(panel.view->imageControl.controlRect.x, panel.view->imageControl.controlRect.y,
                      panel.view->imageControl.controlRect.width, panel.view->imageControl.controlRect.height)
                    .contains(QRect(barBefore.x, barBefore.y, barBefore.width, barBefore.height).center()));
    expectWholeViewPainted("panel-hidden");

    // The window grows.
    fx.system.service().mainFrame()->resize(1100, 760);
    ASSERT_TRUE(runUntil([&] { return canvas->width() > 900; }));
    fx.system.service().updateLayout();
    expectWholeViewPainted("window-resized");
}

// A frame whose width makes its rows longer than width × 4 bytes in the
// read-back memory: what is shown at 100 % is the frame itself, pixel for
// pixel, without rows sliding sideways.
TEST(PreviewCanvas, FrameWithPaddedRowsShowsWithoutShear)
{
    PreviewFixture fx(900, 640);
    fx.scene().width = 201;
    fx.scene().height = 151;
    // Squares off the centre show any sideways slide of a row.
    const Edit::ObjectPtr square = fx.addSquare(0, "20a0ff", 60);
    fx.output(square).x.setValueAt(-37, 0);
    fx.output(square).y.setValueAt(21, 0);
    const Edit::ObjectPtr other = fx.addSquare(1, "ff4020", 30);
    fx.output(other).x.setValueAt(50, 0);
    fx.output(other).y.setValueAt(-40, 0);
    // No focus object: its size handles would lie over the compared frame.
    fx.editService().setFocusObject(nullptr);
    ASSERT_TRUE(fx.showCurrentFrame());
    Component::PreviewEditComponent& panel = fx.panel();
    ASSERT_TRUE(panel.view->bitmap);
    ASSERT_EQ(panel.view->bitmap->width(), 201u);
    ASSERT_NE(fx.panel().record->image.image.pitch, 201u * 4);

    const QImage frame = fx.directRender(0).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(panel.view->bitmap->image().convertToFormat(QImage::Format_RGB32), frame);

    panel.view->setZoom(100);
    const auto r = panel.view->getImageRect();
    const Window::Rect& c = panel.view->imageControl.controlRect;
    const QPoint origin(c.x + int(r.left), c.y + int(r.top));
    const QImage shown = shownPixels(fx.system.canvas());
    ::Test::saveScreenshot(shown, "preview-padded-rows");
    int differing = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            if (!near(shown.pixel(origin + QPoint(x, y)), frame.pixel(x, y), 2))
                ++differing;
    // The focus object's handles are drawn over the frame: a few pixels.
    EXPECT_LT(differing, frame.width() * frame.height() / 50);
}

} // namespace
