/*
 * Turns the drawing calls of windows, panels and controls, given relative to an origin, into calls
 * on a Draw2D target in target pixels. A DrawScope opens a level, moves rectangle and origin to a
 * part of the target and puts both back when it ends. Levels are counted on the root, however deep
 * the nesting: the first opens the surface, the last closes it and then runs drawFinished. The
 * drawing methods add the origin and paint at once, so they belong between the opening and closing
 * of a level. They use target without a check, while the level handling skips a root that has
 * none.
 */
#include "media/RenderTarget.h"

#include "media/Direct2DService.h"
#include "resource/ResourceService.h"
#include "system/Exception.h"
#include "system/Log.h"
#include "system/Singleton.h"

#include <exception>

namespace Media {
namespace {

using Platform::Draw2D::PointF;

// A null service falls back to the shared Direct2DService, so a target with no service of its own
// can still build paths.
Platform::Draw2D::Factory& drawingFactory(Direct2DService* service)
{
    return *(service != nullptr ? service : &Direct2DService::Get())->factory;
}

// The closed figure through `count` points (x, y pairs), moved by the
// drawing origin.
std::shared_ptr<Platform::Draw2D::PathGeometry> closedPath(Direct2DService* service,
                                                           const RenderTarget::Point& origin, const float* points,
                                                           size_t count, const char* place)
{
    // Needs at least one point, since the first pair is read unconditionally; drawPath() and
    // fillPath() see to that. With count 3 the figure begins at points[0], points[1], gets lines
    // to the pairs at 2 and 4, and the closed end adds the third edge back to the start.
    auto path = drawingFactory(service).createPathGeometry();
    auto sink = path->open();
    if (!sink)
        throw System::Exception::hresultError("path->Open", place, Platform::Draw2D::SinkClosed,
                                              Platform::Draw2D::resultText(Platform::Draw2D::SinkClosed));
    const float ox = static_cast<float>(origin.x);
    const float oy = static_cast<float>(origin.y);
    sink->beginFigure({points[0] + ox, points[1] + oy}, Platform::Draw2D::FigureBegin::Filled);
    for (size_t i = 1; i < count; ++i)
        sink->addLine({points[i * 2] + ox, points[i * 2 + 1] + oy});
    sink->endFigure(Platform::Draw2D::FigureEnd::Closed);
    // The sink has to be closed before the geometry can be drawn, and its result is the one place
    // where a failure while adding the lines is looked at.
    if (const auto result = sink->close(); result != Platform::Draw2D::Ok)
        throw System::Exception::hresultError("slink->Close", place, result, Platform::Draw2D::resultText(result));
    return path;
}

} // namespace

// Saves the rectangle and origin first, because the destructor restores them from these copies.
// Scopes on one target must therefore end in the reverse order of their creation, as nested local
// variables do.
RenderTarget::DrawScope::DrawScope(RenderTarget& target, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                   bool absolute)
    : counted_(&target), changed_(&target), savedRectangle_(target.rectangle), savedOrigin_(target.origin)
{
    // The level is opened before the clip is pushed, because a clip can only be pushed on a
    // surface that is already open for drawing.
    target.beginDraw();
    const int32_t width = right - left;
    const int32_t height = bottom - top;
    Rect next;
    if (absolute) {
        next = {left, top, width, height};
        target.rectangle = next;
        target.origin = {left, top};
        // The rectangle is unchanged, so the clip in force already fits and clipped_ stays false,
        // which keeps the destructor from popping a clip that belongs to an outer scope. The
        // origin has still been moved to the corner.
        if (next == savedRectangle_)
            return;
    } else {
        // The offset counts from the saved rectangle's corner, not from the saved origin. With a
        // rectangle at (10, 20), the arguments 5, 5, 25, 15 give a rectangle at (15, 25), 20 wide
        // and 10 high, and the origin (15, 25).
        next = {savedRectangle_.x + left, savedRectangle_.y + top, width, height};
        target.rectangle = next;
        target.origin = {next.x, next.y};
    }
    if (target.root->target) {
        target.root->target->pushAxisAlignedClip(
            {static_cast<float>(next.x), static_cast<float>(next.y), static_cast<float>(next.x + next.width),
             static_cast<float>(next.y + next.height)},
            Platform::Draw2D::AntialiasMode::Aliased);
    }
    clipped_ = true;
}

// May throw, because closing the last level reports a failed drawing through endDraw(). The clip
// is popped before the level closes, since pushes and pops have to balance before the surface ends
// its drawing.
RenderTarget::DrawScope::~DrawScope() noexcept(false)
{
    if (clipped_ && counted_->root->target)
        counted_->root->target->popAxisAlignedClip();
    changed_->rectangle = savedRectangle_;
    changed_->origin = savedOrigin_;
    // A second exception leaving a destructor during unwinding would terminate the program, so
    // here the failure goes to the log and the first exception carries on.
    if (std::uncaught_exceptions() > 0) {
        // Already unwinding: close the level without throwing again.
        try {
            counted_->endDraw();
        } catch (const std::exception& e) {
            System::Log::error("Media::RenderTarget::DrawScope::~DrawScope", "%s", e.what());
        }
        return;
    }
    counted_->endDraw();
}

void RenderTarget::beginDraw()
{
    // Only the change from 0 to 1 opens the surface; nested levels just raise the count. A root
    // without a target is counted all the same, so that begin and end stay paired.
    if (root->beginCount == 0 && root->target)
        root->target->beginDraw();
    ++root->beginCount;
}

void RenderTarget::endDraw()
{
    // A call without an open level is ignored, which keeps the count from going negative and the
    // next beginDraw() from missing its 0.
    if (root->beginCount <= 0)
        return;
    // The count drops before the surface is closed, so it is already 0 if the failure below
    // throws, and the next beginDraw() opens the surface again. drawFinished is not run after a
    // failure.
    if (--root->beginCount == 0 && root->target) {
        const Platform::Draw2D::Result result = root->target->endDraw();
        if (result != Platform::Draw2D::Ok)
            throw System::Exception::hresultError("target->EndDraw", "Media::RenderTarget::endDraw", result,
                                                  Platform::Draw2D::resultText(result));
        if (root->drawFinished)
            root->drawFinished();
    }
}

void RenderTarget::drawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const Brush& brush, int32_t width,
                            const StrokeStyle* style)
{
    // With origin 10, x0 = 3 becomes 13.5, the centre of pixel 13. A one-pixel line then fills
    // that pixel instead of straddling two.
    const float ox = static_cast<float>(origin.x) + 0.5f;
    const float oy = static_cast<float>(origin.y) + 0.5f;
    target->drawLine({static_cast<float>(x0) + ox, static_cast<float>(y0) + oy},
                     {static_cast<float>(x1) + ox, static_cast<float>(y1) + oy}, brush, static_cast<float>(width),
                     style);
}

void RenderTarget::drawRectangle(int32_t left, int32_t top, int32_t right, int32_t bottom, const Brush& brush,
                                 int32_t width, const StrokeStyle* style)
{
    const float ox = static_cast<float>(origin.x);
    const float oy = static_cast<float>(origin.y);
    // The outline is pulled in by half a pixel on each side. From 0 to 10 it runs from 0.5 to 9.5,
    // so a one-pixel stroke covers pixels 0 and 9 and stays inside the rectangle; a wider stroke
    // reaches beyond it.
    target->drawRectangle({static_cast<float>(left) + 0.5f + ox, static_cast<float>(top) + 0.5f + oy,
                           static_cast<float>(right) - 0.5f + ox, static_cast<float>(bottom) - 0.5f + oy},
                          brush, static_cast<float>(width), style);
}

void RenderTarget::fillRectangle(float left, float top, float right, float bottom, const Brush& brush)
{
    const float ox = static_cast<float>(origin.x);
    const float oy = static_cast<float>(origin.y);
    target->fillRectangle({left + ox, top + oy, right + ox, bottom + oy}, brush);
}

void RenderTarget::fillBounds(const Brush& brush)
{
    // No origin is added here: the rectangle is already in target coordinates, and adding the
    // origin would move it twice.
    target->fillRectangle({static_cast<float>(rectangle.x), static_cast<float>(rectangle.y),
                           static_cast<float>(rectangle.x + rectangle.width),
                           static_cast<float>(rectangle.y + rectangle.height)},
                          brush);
}

void RenderTarget::fillGradientRect(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                    Platform::Draw2D::LinearGradientBrush& brush)
{
    const float l = static_cast<float>(left + origin.x);
    const float t = static_cast<float>(top + origin.y);
    const float r = static_cast<float>(right + origin.x);
    const float b = static_cast<float>(bottom + origin.y);
    const float middle = (t + b) / 2;
    // The end points are set on the caller's brush and stay there after the call, so a brush used
    // for several rectangles is placed anew for each one.
    brush.setStartPoint({l, middle});
    brush.setEndPoint({r, middle});
    target->fillRectangle({l, t, r, b}, brush);
}

void RenderTarget::fillVerticalGradientRect(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                            Platform::Draw2D::LinearGradientBrush& brush)
{
    const float l = static_cast<float>(left + origin.x);
    const float t = static_cast<float>(top + origin.y);
    const float r = static_cast<float>(right + origin.x);
    const float b = static_cast<float>(bottom + origin.y);
    const float centre = (l + r) / 2;
    brush.setStartPoint({centre, t});
    // The gradient ends halfway down: for a rectangle from 0 to 20 it runs from 0 to 10, and the
    // lower half lies past its end point.
    brush.setEndPoint({centre, (t + b) / 2});
    target->fillRectangle({l, t, r, b}, brush);
}

void RenderTarget::drawBitmap(const Platform::Draw2D::Bitmap& bitmap, int32_t left, int32_t top, int32_t right,
                              int32_t bottom, float opacity)
{
    target->drawBitmap(bitmap,
                       {static_cast<float>(left + origin.x), static_cast<float>(top + origin.y),
                        static_cast<float>(right + origin.x), static_cast<float>(bottom + origin.y)},
                       opacity, Platform::Draw2D::InterpolationMode::Linear);
}

void RenderTarget::drawText(const std::wstring& text, const std::shared_ptr<const Platform::Text::TextFormat>& format,
                            const Brush& brush, int32_t x, int32_t y, int32_t width, int32_t height)
{
    const float left = static_cast<float>(x + origin.x);
    const float top = static_cast<float>(y + origin.y);
    // With origin and rectangle both at x = 10, a rectangle width of 100 and x = 5, the text
    // starts at 15. Width 0 lets it run to 110, while width 40 ends it at 55.
    const float right = width != 0 ? left + static_cast<float>(width) : static_cast<float>(rectangle.x + rectangle.width);
    const float bottom =
        height != 0 ? top + static_cast<float>(height) : static_cast<float>(rectangle.y + rectangle.height);
    target->drawText(text, format, {left, top, right, bottom}, brush, true);
}

void RenderTarget::drawPath(const float* points, size_t count, const Brush& brush, float width,
                            const StrokeStyle* style)
{
    // Without points there is no figure to begin: closedPath() would read a first pair that is not
    // there.
    if (points == nullptr || count == 0)
        return;
    const auto path = closedPath(direct2D, origin, points, count, "Media::RenderTarget::drawPath");
    target->drawGeometry(*path, brush, width, style);
}

void RenderTarget::fillPath(const float* points, const Brush& brush)
{
    if (points == nullptr)
        return;
    const auto path = closedPath(direct2D, origin, points, 3, "Media::RenderTarget::fillPath");
    target->fillGeometry(*path, brush);
}

// The parts are painted in the order triangle, rectangle, segments, so later ones lie over earlier
// ones. Each coordinate is scaled by the icon's size and moved by x, y.
void RenderTarget::drawIcon(const Icon& icon, float x, float y, float width, float height, const Brush& brush)
{
    if (icon.triangle != nullptr) {
        float points[6];
        for (int i = 0; i < 3; ++i) {
            // The origin is left out here because closedPath() adds it, as fillRectangle() does
            // for the rectangle below. The segments go straight to the target and so add it
            // themselves.
            points[i * 2] = width * icon.triangle[i * 2] + x;
            points[i * 2 + 1] = height * icon.triangle[i * 2 + 1] + y;
        }
        fillPath(points, brush);
    }
    if (icon.rectangle != nullptr) {
        fillRectangle(width * icon.rectangle[0] + x, height * icon.rectangle[1] + y, width * icon.rectangle[2] + x,
                      height * icon.rectangle[3] + y, brush);
    }
    if (icon.segments != nullptr && !icon.segments->empty()) {
        // Stays null when there is no ResourceService; the segments are then drawn without a
        // stroke style.
        const StrokeStyle* rounded = nullptr;
        if (auto* resources = System::Singleton<Resource::ResourceService>::instance())
            rounded = resources->strokeStyles.get(Resource::StrokeStyleList::Round).get();
        const float ox = static_cast<float>(origin.x);
        const float oy = static_cast<float>(origin.y);
        for (const IconSegment& s : *icon.segments) {
            // Stroke width follows the icon's height alone, so stretching an icon sideways does
            // not thicken its lines. At height 20 a width of 0.1 gives a stroke of 2, and a dot
            // then runs from cx - 1 to cx + 1.
            const float stroke = height * s.width;
            if (s.x0 == s.x1 && s.y0 == s.y1) {
                // A segment of no length is a dot as wide as its stroke;
                // a line of no length draws nothing.
                const float cx = width * s.x0 + x + ox, cy = height * s.y0 + y + oy;
                target->drawLine({cx - stroke / 2, cy}, {cx + stroke / 2, cy}, brush, stroke);
                continue;
            }
            target->drawLine({width * s.x0 + x + ox, height * s.y0 + y + oy},
                             {width * s.x1 + x + ox, height * s.y1 + y + oy}, brush, stroke, rounded);
        }
    }
}

} // namespace Media
