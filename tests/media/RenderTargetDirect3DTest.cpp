/*
 * Draws geometry in passes on a Direct3D render target whose surface is a callback, and checks the
 * pixels that callback receives. A pass opens with a DrawPass object and delivers its pixels when
 * end() is called; leaving the scope without end() closes the pass and delivers nothing. The
 * drawing services are set up first in each test, before a target is built. Expected colours are
 * worked out by hand from premultiplied blending.
 */
#include "media/RenderTargetDirect3D.h"

#include "platform/draw2d/SurfaceFormat.h"
#include "resource/DrawingTestServices.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using namespace Platform::Draw2D;

// A GPU image stand-in that keeps what a drawing pass hands over.
struct Received {
    std::vector<uint8_t> rows;
    size_t pitch = 0;
    int uploads = 0;

    // The callback holds a pointer to this object, so the object must stay in place for as long as
    // the target may upload. A later upload replaces the earlier rows.
    Media::RenderTargetSurface surface(uint32_t width, uint32_t height, uint32_t format)
    {
        return {width, height, format, [this](const uint8_t* data, size_t rowPitch) {
                    // The callback is told the pitch but not the height, so heightOf has to be set
                    // before the pass ends. For 20 rows of 160 bytes it copies 3200 bytes; with
                    // heightOf at 0 nothing is kept.
                    rows.assign(data, data + rowPitch * 0 + rowPitch * heightOf);
                    pitch = rowPitch;
                    ++uploads;
                }};
    }
    uint32_t heightOf = 0;

    // Premultiplied RGBA of a pixel of a half-float image.
    std::array<float, 4> half(int x, int y) const
    {
        // The row offset is in bytes and is added before the cast; x * 4 then counts 16-bit
        // values, four to a pixel.
        const auto* p = reinterpret_cast<const uint16_t*>(rows.data() + static_cast<size_t>(y) * pitch) + x * 4;
        return {halfToFloat(p[0]), halfToFloat(p[1]), halfToFloat(p[2]), halfToFloat(p[3])};
    }
};

// Only three points are added: the figure starts at the top left corner, and closing it supplies
// the left edge.
std::shared_ptr<PathGeometry> square(float left, float top, float right, float bottom)
{
    auto path = std::make_shared<PathGeometry>();
    auto sink = path->open();
    sink->beginFigure({left, top}, FigureBegin::Filled);
    const PointF points[] = {{right, top}, {right, bottom}, {left, bottom}};
    sink->addLines(points, 3);
    sink->endFigure(FigureEnd::Closed);
    sink->close();
    return path;
}

TEST(RenderTargetDirect3D, OutlineIsDrawnFirstAndTheFillCoversItsInnerHalf)
{
    ::Test::DrawingServices services({}, false);
    Received received;
    received.heightOf = 20;
    Media::RenderTargetDirect3D target(received.surface(20, 20, 10));
    SolidColorBrush red({1, 0, 0, 1});
    SolidColorBrush blue({0, 0, 1, 0.5f});
    {
        Media::RenderTargetDirect3D::DrawPass pass(target);
        // Moved by (5, 5), the square spans 5 to 15. The outline of width 4 reaches 2 pixels to
        // either side, so along row 10 it covers x = 3 to 7 on the left, and x = 1 stays empty.
        target.drawGeometry(square(0, 0, 10, 10), &blue, 5, 5, &red, 4.0f, nullptr);
        pass.end();
    }
    ASSERT_EQ(received.uploads, 1);
    EXPECT_EQ(received.pitch, 20u * 8);
    // Inside: half-transparent blue over the inner half of the red outline.
    auto inside = received.half(10, 10);
    EXPECT_NEAR(inside[2], 0.5f, 0.01f);
    EXPECT_NEAR(inside[3], 0.5f, 0.01f);
    auto innerStroke = received.half(6, 10); // 1 pixel inside the edge at x = 5
    // Half-transparent blue over opaque red leaves red 1 x (1 - 0.5) = 0.5, adds blue 0.5 and
    // keeps alpha at 1. Drawn the other way round, the red would cover the blue.
    EXPECT_NEAR(innerStroke[0], 0.5f, 0.01f);
    EXPECT_NEAR(innerStroke[2], 0.5f, 0.01f);
    EXPECT_NEAR(innerStroke[3], 1.0f, 0.01f);
    auto outerStroke = received.half(3, 10);
    EXPECT_NEAR(outerStroke[0], 1.0f, 0.01f);
    EXPECT_NEAR(outerStroke[2], 0.0f, 0.01f);
    auto outside = received.half(1, 10);
    EXPECT_EQ(outside[3], 0.0f);
}

TEST(RenderTargetDirect3D, MasksReceiveCoverageBytes)
{
    ::Test::DrawingServices services({}, false);
    Received received;
    received.heightOf = 8;
    Media::RenderTargetDirect3D target(received.surface(8, 8, 65));
    SolidColorBrush black({0, 0, 0, 1});
    {
        Media::RenderTargetDirect3D::DrawPass pass(target);
        target.drawGeometry(square(0, 0, 4, 8), &black, 0, 0, nullptr, 0, nullptr);
        pass.end();
    }
    // One byte per pixel, taken from the coverage and not the colour: opaque black gives 255. The
    // square ends at x = 4, so column 4 is the first empty one.
    EXPECT_EQ(received.rows[0], 255);
    EXPECT_EQ(received.rows[3], 255);
    EXPECT_EQ(received.rows[4], 0);
}

TEST(RenderTargetDirect3D, ThrowingDrawingEndsThePassAndLeavesTheLock)
{
    ::Test::DrawingServices services({}, false);
    Received received;
    received.heightOf = 4;
    Media::RenderTargetDirect3D target(received.surface(4, 4, 10));
    try {
        Media::RenderTargetDirect3D::DrawPass pass(target);
        // The missing geometry throws before end() is reached. Should it stop throwing, end()
        // would upload and the count of 0 below would fail.
        target.drawGeometry(nullptr, nullptr, 0, 0, nullptr, 0, nullptr);
        pass.end();
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("CreateTransformedGeometry"), std::string::npos);
    }
    EXPECT_EQ(received.uploads, 0);
    EXPECT_FALSE(target.context().isDrawing());
    bool locked = false;
    // The lock is tried from a second thread, since a lock still held by this one might be granted
    // to it again. The join comes before the result is read.
    std::thread other([&] {
        auto& factory = *Media::Direct2DService::Get().factory;
        locked = factory.tryEnter();
        if (locked)
            factory.leave();
    });
    other.join();
    EXPECT_TRUE(locked);
}

TEST(RenderTargetDirect3D, ImagesThatCannotBeDrawnAreRefused)
{
    ::Test::DrawingServices services({}, false);
    Received received;
    // An unsupported format, a zero width and an excessive width must each fail in the
    // constructor, before a pass can start.
    for (auto surface : {received.surface(4, 4, 41), received.surface(0, 4, 10), received.surface(20000, 4, 10)}) {
        try {
            Media::RenderTargetDirect3D target(surface);
            FAIL() << "accepted";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find("buffer.As"), std::string::npos) << e.what();
        }
    }
}

TEST(RenderTargetDirect3D, SecondPassDrawsOverTheFirst)
{
    ::Test::DrawingServices services({}, false);
    Received received;
    received.heightOf = 4;
    Media::RenderTargetDirect3D target(received.surface(4, 4, 87));
    SolidColorBrush green({0, 1, 0, 1});
    // The second upload replaces the first in the received rows, so green in column 0 proves that
    // the target itself kept the earlier pass. Column 1 lies between the two squares and stays
    // clear.
    for (float left : {0.0f, 2.0f}) {
        Media::RenderTargetDirect3D::DrawPass pass(target);
        target.drawGeometry(square(left, 0, left + 1, 4), &green, 0, 0, nullptr, 0, nullptr);
        pass.end();
    }
    const auto* pixels = reinterpret_cast<const uint32_t*>(received.rows.data());
    // Read as a little-endian number, alpha is the top byte and green the second lowest. Both stay
    // there whichever way red and blue are ordered.
    EXPECT_EQ(pixels[0], 0xFF00FF00u);
    EXPECT_EQ(pixels[1], 0u);
    EXPECT_EQ(pixels[2], 0xFF00FF00u);
}

} // namespace
