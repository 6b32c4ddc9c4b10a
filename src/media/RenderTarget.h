#pragma once

#include "media/Direct2DInstance.h"

#include "platform/draw2d/RenderTarget.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Platform::Text {
class TextFormat;
}

namespace Media {

// A line of a vector icon: from (x0, y0) to (x1, y1) in units of the icon's
// width and height, `width` in units of its height.
struct IconSegment {
    float x0, y0, x1, y1, width;
};

// A vector icon of a control, all coordinates 0..1 of the icon's box; each
// part may be absent.
struct Icon {
    const float* triangle = nullptr;  // three points x, y
    const float* rectangle = nullptr; // left, top, right, bottom
    const std::vector<IconSegment>* segments = nullptr;
};

// Where a window, panel or control draws. The root (the window's own
// target) counts the open drawing levels of everything drawn inside it, so
// the window's surface is opened once and closed once per paint. Main
// thread only.
class RenderTarget : public Direct2DInstance {
public:
    struct Rect {
        int32_t x = 0, y = 0, width = 0, height = 0;
        bool operator==(const Rect&) const = default;
    };
    struct Point {
        int32_t x = 0, y = 0;
    };

    // One drawing level with a clipped rectangle; the destructor closes it.
    class DrawScope {
    public:
        // Absolute: the rectangle in target pixels, with its corner as the
        // new origin (no clip when it equals the current rectangle).
        // Relative: offset from the current rectangle, always clipped.
        DrawScope(RenderTarget& target, int32_t left, int32_t top, int32_t right, int32_t bottom, bool absolute);
        ~DrawScope() noexcept(false);
        DrawScope(const DrawScope&) = delete;
        DrawScope& operator=(const DrawScope&) = delete;

    private:
        RenderTarget* counted_;
        RenderTarget* changed_;
        Rect savedRectangle_;
        Point savedOrigin_;
        bool clipped_ = false;
    };

    RenderTarget() : root(this) {}
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    // Opens one level on the root (its surface on the first).
    void beginDraw();
    // Closes one level; the last closes the surface and throws when drawing failed.
    void endDraw();

    using Brush = Platform::Draw2D::Brush;
    using StrokeStyle = Platform::Draw2D::StrokeStyle;

    // Coordinates are relative to the origin; one-pixel lines and outlines
    // go through pixel centres (+0.5).
    void drawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const Brush& brush, int32_t width = 1,
                  const StrokeStyle* style = nullptr);
    void drawRectangle(int32_t left, int32_t top, int32_t right, int32_t bottom, const Brush& brush,
                       int32_t width = 1, const StrokeStyle* style = nullptr);
    void fillRectangle(float left, float top, float right, float bottom, const Brush& brush);
    // The whole current rectangle, in target coordinates.
    void fillBounds(const Brush& brush);
    // A horizontal gradient across the rectangle.
    void fillGradientRect(int32_t left, int32_t top, int32_t right, int32_t bottom,
                          Platform::Draw2D::LinearGradientBrush& brush);
    // A vertical gradient from the middle of the top edge to the centre; the
    // end colour continues below the centre.
    void fillVerticalGradientRect(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                  Platform::Draw2D::LinearGradientBrush& brush);
    void drawBitmap(const Platform::Draw2D::Bitmap& bitmap, int32_t left, int32_t top, int32_t right,
                    int32_t bottom, float opacity = 1.0f);
    // Width or height 0 reaches to the current rectangle's right or bottom edge.
    void drawText(const std::wstring& text, const std::shared_ptr<const Platform::Text::TextFormat>& format,
                  const Brush& brush, int32_t x, int32_t y, int32_t width = 0, int32_t height = 0);
    // A closed outline through all points (x, y pairs).
    void drawPath(const float* points, size_t count, const Brush& brush, float width,
                  const StrokeStyle* style = nullptr);
    // The triangle of the first three points.
    void fillPath(const float* points, const Brush& brush);
    void drawIcon(const Icon& icon, float x, float y, float width, float height, const Brush& brush);

    Rect rectangle;
    Point origin;
    int32_t beginCount = 0;
    // Runs on the root when its last drawing level closes (a window then
    // shows what was drawn).
    std::function<void()> drawFinished;
    std::shared_ptr<Platform::Draw2D::RenderTarget> target;
    RenderTarget* root;
};

} // namespace Media
