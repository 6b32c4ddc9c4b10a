/*
 * Implements a position bar with a draggable knob and two marked ranges, and a zoom gauge made of
 * cells. In both, pointer input only asks for a new value through a callback; the shown position
 * or zoom stays as it is until it is set from outside. The bar keeps its values as fractions of
 * the range, and updateGeometry turns these into pixels for painting and for the knob's mouse
 * area, so it must run after a change of position, range or size.
 */
#include "control/TrackBarControl.h"

#include "window/StyleBrushList.h"
#include "window/WindowLinks.h"
#include "window/WindowMouseService.h"

#include <QCursor>

#include <algorithm>
#include <cmath>

namespace Control {

using Window::StyleBrush;

namespace {

constexpr float minimumKnobHalfWidth = 3.0f;
// How far below the pointer the gauge's tooltip appears.
constexpr int32_t cursorHeight = 20;

} // namespace

TrackBarControl::TrackBarControl(Window::WindowControlContainer* container, int32_t x, int32_t y, int32_t w, int32_t h)
    : WindowControlRenderTarget(container, x, y, w, h), knob(*this)
{
    updateGeometry();
}

// The divisor counts the values, not the distance between the ends, so it is at least 1 and an
// empty range 0..0 gives 0. The last value stays below 1: in 0..99, 50 gives 0.5 and 99 gives
// 0.99.
float TrackBarControl::fractionOf(int32_t value) const
{
    // 64 bits: the range may span the whole 32-bit line.
    return static_cast<float>(static_cast<double>(int64_t{value} - rangeMinimum) /
                              static_cast<double>(int64_t{rangeMaximum} - rangeMinimum + 1));
}

// A negative n makes the range n..0, so 0 is always inside it. The new limits must be stored
// first, because all the clamping below uses them.
void TrackBarControl::setLength(int32_t n)
{
    rangeMinimum = std::min(n, 0);
    rangeMaximum = std::max(n, 0);
    position = std::clamp(position, rangeMinimum, rangeMaximum);
    positionFraction = fractionOf(position);
    // Clamps the stored ranges again and overwrites them: a range 10..90 cut by a length of 50
    // stays 10..50 when the length grows later. The second call also refreshes the geometry that
    // the first one worked out with old fractions.
    setFirstRange(firstStart, firstEnd);
    setSecondRange(secondStart, secondEnd);
}

void TrackBarControl::setFirstRange(int32_t start, int32_t end)
{
    firstStart = std::clamp(start, rangeMinimum, rangeMaximum);
    // The already clamped start is the lower limit, which keeps the limits in order for
    // std::clamp. An end before the start gives an empty range: 30 and 10 become 30..30, which
    // procPaint skips.
    firstEnd = std::clamp(end, firstStart, rangeMaximum);
    firstStartFraction = fractionOf(firstStart);
    firstEndFraction = fractionOf(firstEnd);
    updateGeometry();
}

void TrackBarControl::setSecondRange(int32_t start, int32_t end)
{
    secondStart = std::clamp(start, rangeMinimum, rangeMaximum);
    secondEnd = std::clamp(end, secondStart, rangeMaximum);
    secondStartFraction = fractionOf(secondStart);
    secondEndFraction = fractionOf(secondEnd);
    updateGeometry();
}

void TrackBarControl::updateGeometry()
{
    const int32_t h = controlRect.height, w = controlRect.width;
    margin = static_cast<float>(h / 8);
    // The minimum keeps the knob at least 6 pixels wide on low bars. Height 16 gives margin 2 and
    // 0.2 * 12 = 2.4, raised to 3; height 40 gives margin 5 and 6.
    knobHalfWidth = std::max(minimumKnobHalfWidth, 0.2f * (static_cast<float>(h) - 2 * margin));
    // The travel of the knob's left edge, which keeps the whole knob inside the bar. It can be
    // zero or negative on a very narrow bar, so the press and drag handlers test it before
    // dividing.
    usableWidth = w - static_cast<int32_t>(std::lround(2 * knobHalfWidth));
    positionFraction = fractionOf(position);
    knobX = static_cast<float>(usableWidth) * positionFraction;
    // Range ends are drawn where the knob's centre would stand for the same value, hence the added
    // half width; knobX itself is the left edge.
    const auto at = [this](float fraction) { return static_cast<float>(usableWidth) * fraction + knobHalfWidth; };
    firstStartX = at(firstStartFraction);
    firstEndX = at(firstEndFraction);
    secondStartX = at(secondStartFraction);
    secondEndX = at(secondEndFraction);
    // The mouse area is in the coordinates of controlRect, while knobX is relative to the bar for
    // painting.
    knob.rect = {controlRect.x + static_cast<int32_t>(std::lround(knobX)), controlRect.y,
                 static_cast<int32_t>(std::lround(2 * knobHalfWidth)), h};
    knob.shown = shown;
}

void TrackBarControl::procMove()
{
    updateGeometry();
}

// Clamping before the comparison means that dragging on past an end makes no more calls once
// position has reached it. passThrough goes to the callback unchanged.
void TrackBarControl::requestPosition(int32_t next, int32_t passThrough)
{
    next = std::clamp(next, rangeMinimum, rangeMaximum);
    if (next != position && positionCallback)
        positionCallback(this, next, passThrough);
}

void TrackBarControl::procLButtonDown(int32_t x, int32_t y)
{
    if (usableWidth > 0) {
        // x counts from the visible part, so a bar cut off at the left needs the hidden width
        // added. Taking off the half width aims the knob's centre, not its left edge, at the
        // pointer.
        const double along = x + visibleRect.x - controlRect.x - knobHalfWidth;
        requestPosition(static_cast<int32_t>(static_cast<double>(int64_t{rangeMaximum} - rangeMinimum) * along /
                                             usableWidth));
    }
    // The press goes on as a drag of the knob.
    if (mouseService && mouseService->pressedReceiver == this) {
        // Naming the knob as the pressed receiver and moving the pressed flag hands the press
        // over. This comes after the position request, so the knob starts its drag from a position
        // the callback may just have set.
        pressed = false;
        mouseService->pressedReceiver = &knob;
        knob.pressed = true;
        knob.procLButtonDown(x + visibleRect.x - knob.rect.x, y + visibleRect.y - knob.rect.y);
    }
}

// The knob lies over the bar and gets a depth one greater. Its rect is passed by address and
// filled later by updateGeometry.
TrackBarControl::BarMouse::BarMouse(TrackBarControl& owner) : WindowMouse(owner.hostWindow, &rect, owner.depth + 1), bar(owner)
{
}

void TrackBarControl::BarMouse::procLButtonDown(int32_t x, int32_t y)
{
    startDrag(x, y, &Window::MouseCursor::arrow);
    bar.dragStartPosition = bar.position;
    bar.procPaint();
}

void TrackBarControl::BarMouse::procMouseDrag(int32_t dx, int32_t)
{
    if (bar.usableWidth <= 0)
        return;
    const int64_t span = int64_t{bar.rangeMaximum} - bar.rangeMinimum;
    // dx is added to the position at the start of the drag, so rounding does not build up over the
    // moves. With a span of 1000 and 200 usable pixels, dx = 10 asks for 50 more. The product is
    // formed in 64 bits because span can exceed 32.
    bar.requestPosition(static_cast<int32_t>(span * dx / bar.usableWidth) + bar.dragStartPosition);
}

void TrackBarControl::drawEndMark(float x)
{
    const auto h = static_cast<float>(controlRect.height);
    const auto& brush = (*styleBrushes)[StyleBrush::ButtonBodyDisable];
    fillRectangle(x - 0.5f, 0, x + 0.5f, h, brush);
    // The triangles at both ends of the line point inwards and are as tall as the margin. The
    // margin is height / 8 in whole pixels, so they appear from a height of 16.
    if (margin > 1) {
        const float top[6] = {x - margin, 0, x + margin, 0, x, margin};
        const float bottom[6] = {x - margin, h, x + margin, h, x, h - margin};
        fillPath(top, brush);
        fillPath(bottom, brush);
    }
}

void TrackBarControl::procPaint()
{
    if (!canPaint())
        return;
    ControlScope scope(*this);
    Window::StyleBrushList& brushes = *styleBrushes;
    const auto w = static_cast<float>(controlRect.width), h = static_cast<float>(controlRect.height);
    const float k = knobHalfWidth, m = margin;
    // Painted from back to front: the first range fills nearly the full height, the groove crosses
    // it, the second range colours part of the groove, and the knob covers them all.
    fillRectangle(0, 0, w, h, brushes[StyleBrush::Background]);
    if (firstEnd > firstStart) {
        fillRectangle(firstStartX, 1, firstEndX, h - 1, brushes[StyleBrush::TrackBarRange]);
        drawEndMark(firstStartX);
        drawEndMark(firstEndX);
    }
    fillRectangle(k, (h - k) / 2, w - k, (h + k) / 2, brushes[StyleBrush::ButtonBodyDisable]);
    if (secondEnd > secondStart)
        fillRectangle(secondStartX, (h - k) / 2, secondEndX, (h + k) / 2, brushes[StyleBrush::FrameRangeSelect]);
    const StyleBrush state = !knob.enabled  ? StyleBrush::ButtonBodyDisable
                             : knob.pressed ? StyleBrush::ButtonBodyPress
                             : knob.hovered ? StyleBrush::ButtonBodyHover
                                            : StyleBrush::ButtonBody;
    fillRectangle(knobX, m - 1, knobX + 2 * k, h - m + 1, brushes[state]);
}

ZoomGaugeControl::ZoomGaugeControl(Window::WindowControlContainer* container, int32_t x, int32_t y, int32_t w,
                                   int32_t h)
    : WindowControlRenderTarget(container, x, y, w, h)
{
    wheel = true;
    // Works out litCells for the initial zoom, which setZoom would otherwise do only at the first
    // change.
    setZoom(zoom.value);
    procMove();
}

// Stores the zoom without calling zoomCallback or repainting, so the callback's owner can call it
// without starting a loop.
void ZoomGaugeControl::setZoom(int value)
{
    zoom.value = value;
    litCells = std::clamp(Edit::FrameZoom::findLevelIndex(value), 0, cellCount);
}

void ZoomGaugeControl::procMove()
{
    cellWidth = controlRect.width / cellCount;
    // The width must not become 0, since zoomAt divides by it. Pixels left over by the
    // whole-number division are split between both sides through leftOffset.
    if (cellWidth < 2)
        cellWidth = 1;
    leftOffset = (controlRect.width - cellCount * cellWidth) / 2;
}

Edit::FrameZoom ZoomGaugeControl::zoomAt(int32_t x) const
{
    const auto& table = Edit::FrameZoom::levels;
    // The added 1 makes the first cell's left edge level 1, matching one lit cell; level 0 lies
    // one cell further left. With cells 10 wide, 25 pixels past leftOffset gives t = 3.5, halfway
    // between levels 3 and 4. Outside the table's span the nearest end level is used.
    const float t = static_cast<float>(x - leftOffset) / static_cast<float>(cellWidth) + 1.0f;
    const float whole = std::floor(t);
    const auto i = static_cast<int32_t>(whole);
    const float f = t - whole;
    Edit::FrameZoom next;
    if (i < 0 || i >= cellCount)
        next.value = table[static_cast<size_t>(std::clamp(i, 0, cellCount))];
    else
        next.value = static_cast<int>(std::lround((1 - f) * static_cast<float>(table[static_cast<size_t>(i)]) +
                                                  f * static_cast<float>(table[static_cast<size_t>(i) + 1])));
    return next;
}

void ZoomGaugeControl::applyZoom(const Edit::FrameZoom& next)
{
    if (next.value != zoom.value && zoomCallback)
        zoomCallback(this, next);
}

void ZoomGaugeControl::procLButtonDown(int32_t x, int32_t)
{
    if (mouseService && mouseService->pressedReceiver == this) {
        // The drag is followed in procMouseMove, which acts only while pressed is set.
        pressed = true;
        mouseService->dragStarted = true;
    }
    applyZoom(zoomAt(x + visibleRect.x - controlRect.x));
}

void ZoomGaugeControl::procMouseMove(int32_t x, int32_t)
{
    if (pressed)
        applyZoom(zoomAt(x + visibleRect.x - controlRect.x));
}

void ZoomGaugeControl::procMouseWheel(int32_t, int32_t, int32_t delta)
{
    // Only the sign of delta counts: one event moves one level, however far the wheel turned.
    applyZoom(Edit::FrameZoom::step(zoom, delta > 0 ? 1 : -1));
}

void ZoomGaugeControl::procHover()
{
    if (!Window::windowLinks().showTooltip)
        return;
    const QPoint at = QCursor::pos();
    Window::windowLinks().showTooltip(L"レイヤー表示の拡大率を変更", at.x(), at.y() + cursorHeight);
}

void ZoomGaugeControl::procPaint()
{
    if (!canPaint())
        return;
    ControlScope scope(*this);
    Window::StyleBrushList& brushes = *styleBrushes;
    const auto h = static_cast<float>(controlRect.height);
    fillRectangle(0, 0, static_cast<float>(controlRect.width), h, brushes[StyleBrush::Background]);
    for (int32_t i = 0; i < cellCount; ++i) {
        const bool lit = i < litCells;
        const StyleBrush brush = hovered ? (lit ? StyleBrush::ZoomGaugeHover : StyleBrush::ZoomGaugeOffHover)
                                         : (lit ? StyleBrush::ZoomGauge : StyleBrush::ZoomGaugeOff);
        const auto left = static_cast<float>(leftOffset + i * cellWidth);
        // One pixel of each cell's width stays unpainted as the gap to the next: with cells 10
        // wide, the third covers 20 to 29 from leftOffset.
        fillRectangle(left, 2, left + static_cast<float>(cellWidth - 1), h - 2, brushes[brush]);
    }
}

} // namespace Control
