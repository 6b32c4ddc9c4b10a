// What a window shows of its canvas, read back from the window's backing
// store: each shown picture replaces the one before, also where the picture
// leaves pixels transparent.
#include "WindowTestServices.h"
#include "support/WaitUntil.h"

#include "platform/draw2d/RenderTarget.h"

#include <QApplication>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

// A panel that paints its area red, or clears it to transparent.
class ClearingPanel : public Window::WindowClientRenderTarget {
public:
    ClearingPanel()
        : WindowClientRenderTarget(L"clearing", "Test.clearing", {0.0f, 0.0f, 1.0f, 1.0f, Window::AreaCenter, true},
                                   Window::KindFloatable)
    {
    }

    void procPaint() override
    {
        if (!canPaint())
            return;
        ClientScope scope(*this);
        if (transparent)
            target->clear({0, 0, 0, 0});
        else
            target->clear({1, 0, 0, 1});
    }

    void recreateClient() override {}

    bool transparent = false;
};

// The pixel the window system shows at a point of the canvas, once the
// pending paints are flushed; waits (within a limit) for `expected`.
QRgb shownPixel(QWidget* canvas, QPoint at, QRgb expected)
{
    QWidget* top = canvas->window();
    const QPoint inWindow = canvas->mapTo(top, at);
    QRgb pixel = 0;
    ::Test::waitUntil([&] {
        pixel = top->screen()->grabWindow(top->winId(), inWindow.x(), inWindow.y(), 1, 1).toImage().pixel(0, 0);
        return (pixel | 0xFF000000u) == expected;
    });
    return pixel | 0xFF000000u;
}

TEST(WindowCanvas, ATransparentPixelOfThePictureShowsNoOlderPicture)
{
    ::Test::WindowSystem system(600, 400);
    ClearingPanel panel;
    system.service().updateLayout();
    ASSERT_FALSE(panel.isHidden());
    const QPoint inside(panel.clientRect.x + panel.clientRect.width / 2, panel.clientRect.y + panel.clientRect.height / 2);
    QWidget* canvas = system.canvas();
    ASSERT_EQ(shownPixel(canvas, inside, 0xFFFF0000), 0xFFFF0000);

    panel.transparent = true;
    panel.procPaint();
    // Nothing behind the picture: black, not the red shown before.
    EXPECT_EQ(shownPixel(canvas, inside, 0xFF000000), 0xFF000000);
}

} // namespace
