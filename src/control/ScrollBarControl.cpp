/*
 * Shows a visible span within an integer range as a thumb between two arrows, and turns input into
 * scroll requests. Arrow clicks, the wheel, presses on the track and thumb drags all end in
 * requestPosition, which only reports a clamped start to positionCallback. The owner scrolls its
 * content and answers with setPosition, which moves the thumb and calls nothing back, so the two
 * cannot loop. EditScrollBarControl ties the bar to an editor in this way, in both directions.
 */
#include "control/ScrollBarControl.h"

#include "control/EditControl.h"
#include "platform/text/TextLayout.h"
#include "window/StyleBrushList.h"
#include "window/WindowMouseService.h"

#include <algorithm>
#include <cmath>

namespace Control {

using Window::StyleBrush;

namespace {

const float upTriangle[6] = {0.2f, 0.7f, 0.8f, 0.7f, 0.5f, 0.25f};
const float downTriangle[6] = {0.2f, 0.3f, 0.8f, 0.3f, 0.5f, 0.75f};
const float leftTriangle[6] = {0.7f, 0.2f, 0.7f, 0.8f, 0.25f, 0.5f};
const float rightTriangle[6] = {0.3f, 0.2f, 0.3f, 0.8f, 0.75f, 0.5f};

// The thumb reaches this far past the exact page at both ends.
constexpr float thumbOverhang = 3.0f;
// Arrows never take more than half the bar less this.
constexpr int32_t arrowGap = 3;

} // namespace

ScrollBarControl::ScrollBarControl(Window::WindowControlContainer* container, int32_t x, int32_t y, int32_t w,
                                   int32_t h)
    : WindowControlRenderTarget(container, x, y, w, h), backwardButton(this, 0, 0, 1, 1), forwardButton(this, 0, 0, 1, 1),
      thumb(*this)
{
    setUp();
}

ScrollBarControl::ScrollBarControl(Window::WindowControl* parent, int32_t x, int32_t y, int32_t w, int32_t h)
    : WindowControlRenderTarget(parent, x, y, w, h), backwardButton(this, 0, 0, 1, 1), forwardButton(this, 0, 0, 1, 1),
      thumb(*this)
{
    setUp();
}

void ScrollBarControl::setUp()
{
    if (styleBrushes)
        backgroundBrush = &(*styleBrushes)[StyleBrush::Background];
    // A size of zero or less along one axis gives the direction: the list passes width 1 and
    // height 0 and gets a vertical bar. With both sizes positive, the longer side decides.
    if (layoutH <= 0) {
        vertical = true;
        backwardButton.icon = {upTriangle, nullptr, nullptr};
        forwardButton.icon = {downTriangle, nullptr, nullptr};
    } else if (layoutW <= 0) {
        vertical = false;
        backwardButton.icon = {leftTriangle, nullptr, nullptr};
        forwardButton.icon = {rightTriangle, nullptr, nullptr};
    } else {
        vertical = layoutW < layoutH;
    }
    wheel = true;
    backwardButton.setClickCallback([this](ButtonControl*) { requestPosition(visibleStart - step); });
    forwardButton.setClickCallback([this](ButtonControl*) { requestPosition(visibleStart + step); });
    procMove();
}

void ScrollBarControl::procMove()
{
    const int32_t along = vertical ? controlRect.height : controlRect.width;
    const int32_t across = vertical ? controlRect.width : controlRect.height;
    // Arrows are square while there is room: 16 across and 100 along give arrows of 16 and a track
    // of 68. With 30 along they shrink to 15 - 3 = 12 and leave a track of 6; at 7 or less they
    // vanish.
    arrowSize = across;
    if (across >= along / 2 - arrowGap)
        arrowSize = along / 2 < arrowGap ? 0 : along / 2 - arrowGap;
    trackLength = std::max(along - 2 * arrowSize, 0);
    for (RepeatClickButtonControl* button : {&backwardButton, &forwardButton}) {
        const int32_t offset = button == &backwardButton ? 0 : along - arrowSize;
        if (vertical)
            button->setLayout(0, offset, 0, arrowSize);
        else
            button->setLayout(offset, 0, arrowSize, 0);
        button->shown = shown && arrowSize > 0;
    }
    updateThumb();
}

// The thumb does not move yet; a setPosition call has to follow to fit the span to the new range.
void ScrollBarControl::setRange(int32_t minimum, int32_t maximum)
{
    rangeMinimum = minimum;
    rangeMaximum = maximum;
}

void ScrollBarControl::updateThumb()
{
    // With a track of 200 and fractions 50/301 and 151/301, the thumb runs from 33.2 - 3 = 30.2 to
    // 100.3 + 3 = 103.3, measured from the end of the first arrow.
    thumbStart = static_cast<float>(trackLength) * thumbStartFraction - thumbOverhang;
    thumbEnd = static_cast<float>(trackLength) * thumbEndFraction + thumbOverhang;
    const int32_t start = arrowSize + static_cast<int32_t>(std::lround(thumbStart));
    const int32_t extent = static_cast<int32_t>(std::lround(thumbEnd - thumbStart)) + 1;
    // The thumb's mouse area points at this rectangle, so it must be renewed whenever the bar or
    // the position moves.
    if (vertical)
        thumb.rect = {controlRect.x, controlRect.y + start, controlRect.width, extent};
    else
        thumb.rect = {controlRect.x + start, controlRect.y, extent, controlRect.height};
    thumb.shown = shown;
}

void ScrollBarControl::setPosition(int32_t start, int32_t end)
{
    visibleStart = std::clamp(start, rangeMinimum, std::max(rangeMinimum, rangeMaximum));
    visibleEnd = std::clamp(end, visibleStart, std::max(visibleStart, rangeMaximum));
    // 64 bits: a range may span the whole 32-bit line.
    const double count = static_cast<double>(int64_t{rangeMaximum} - rangeMinimum + 1);
    // Both ends of the range count: 0 to 300 has 301 places, and 0 to 0 still has one to divide
    // by.
    thumbStartFraction = static_cast<float>(static_cast<double>(int64_t{visibleStart} - rangeMinimum) / count);
    thumbEndFraction = static_cast<float>(static_cast<double>(int64_t{visibleEnd} - rangeMinimum + 1) / count);
    updateThumb();
}

void ScrollBarControl::requestPosition(int32_t start)
{
    // The last start still leaves a full page: a range of 0 to 300 with 100 visible stops at 200.
    const int32_t last = std::max(rangeMinimum, rangeMaximum - (visibleEnd - visibleStart));
    start = std::clamp(start, rangeMinimum, last);
    if (start == visibleStart)
        return;
    if (positionCallback)
        positionCallback(this, start);
}

// Centres the page on a fraction of the range: 0 to 300 with a page of 100 and fraction 0.5 gives
// 301 * 0.5 - 50 = 100.5, rounded to 101. It sets the position itself, without running
// positionCallback.
void ScrollBarControl::scrollToRatio(float fraction)
{
    const int32_t page = visibleEnd - visibleStart;
    if (page >= rangeMaximum - rangeMinimum)
        return;
    int32_t c = rangeMinimum + static_cast<int32_t>(std::lround(
                                   static_cast<double>(int64_t{rangeMaximum} - rangeMinimum + 1) * fraction - page * 0.5));
    c = std::max(std::min(c, rangeMaximum - page), rangeMinimum);
    setPosition(c, c + page);
}

void ScrollBarControl::procLButtonDown(int32_t x, int32_t y)
{
    const int32_t along = (vertical ? y + visibleRect.y - controlRect.y : x + visibleRect.x - controlRect.x) - arrowSize;
    // The thumb's middle separates paging back from paging forward; going forward, the old end
    // becomes the new start.
    if (static_cast<float>(along) < (thumbStart + thumbEnd) / 2)
        requestPosition(visibleStart - (visibleEnd - visibleStart));
    else
        requestPosition(visibleEnd);
}

void ScrollBarControl::procMouseWheel(int32_t, int32_t, int32_t delta)
{
    // One event moves one step, whatever the size of delta.
    requestPosition(delta <= 0 ? visibleStart + step : visibleStart - step);
}

void ScrollBarControl::procPaint()
{
    if (!canPaint())
        return;
    ControlScope scope(*this);
    fillRectangle(0, 0, static_cast<float>(controlRect.width), static_cast<float>(controlRect.height),
                  *backgroundBrush);
    backwardButton.procPaint();
    forwardButton.procPaint();
    const int32_t across = vertical ? controlRect.width : controlRect.height;
    const float inset = std::max(0.2f * static_cast<float>(across), 0.5f);
    const StyleBrush state = !thumb.enabled  ? StyleBrush::ButtonBodyDisable
                             : thumb.pressed ? StyleBrush::ButtonBodyPress
                             : thumb.hovered ? StyleBrush::ButtonBodyHover
                                             : StyleBrush::ButtonBody;
    const auto a = static_cast<float>(arrowSize);
    if (vertical) {
        // The scope covers only the track, because the overhang can carry the thumb up to 3 over
        // an arrow. `target` takes window coordinates, hence the added controlRect origin.
        DrawScope track(*this, controlRect.x, controlRect.y + arrowSize, controlRect.x + controlRect.width,
                        controlRect.y + arrowSize + trackLength, true);
        target->fillRectangle({static_cast<float>(controlRect.x) + inset, static_cast<float>(controlRect.y) + a + thumbStart,
                               static_cast<float>(controlRect.x + controlRect.width) - inset,
                               static_cast<float>(controlRect.y) + a + thumbEnd},
                              (*styleBrushes)[state]);
    } else {
        DrawScope track(*this, controlRect.x + arrowSize, controlRect.y, controlRect.x + arrowSize + trackLength,
                        controlRect.y + controlRect.height, true);
        target->fillRectangle({static_cast<float>(controlRect.x) + a + thumbStart, static_cast<float>(controlRect.y) + inset,
                               static_cast<float>(controlRect.x) + a + thumbEnd,
                               static_cast<float>(controlRect.y + controlRect.height) - inset},
                              (*styleBrushes)[state]);
    }
}

ScrollBarControl::BarMouse::BarMouse(ScrollBarControl& owner)
    : WindowMouse(owner.hostWindow, &rect, thumbDepth), bar(owner)
{
}

void ScrollBarControl::BarMouse::procLButtonDown(int32_t x, int32_t y)
{
    startDrag(x, y, &Window::MouseCursor::arrow);
    // The whole drag is measured from this start, so rounding does not add up from move to move.
    bar.dragStartPosition = bar.visibleStart;
    bar.procPaint();
}

void ScrollBarControl::BarMouse::procMouseDrag(int32_t dx, int32_t dy)
{
    if (bar.trackLength <= 0)
        return;
    // Pixels become range units: with a range of 300 and a track of 200, moving 20 gives 300 * 20
    // / 200 = 30. The product needs 64 bits, as a wide range times a distance can pass 32.
    const int64_t d = bar.vertical ? dy : dx;
    const int64_t span = int64_t{bar.rangeMaximum} - bar.rangeMinimum;
    bar.requestPosition(static_cast<int32_t>(span * d / bar.trackLength) + bar.dragStartPosition);
}

EditScrollBarControl::EditScrollBarControl(Window::WindowControl* parent, EditControl* boundEditor, int32_t x,
                                           int32_t w)
    : ScrollBarControl(parent, x, 0, w, 0), editor(boundEditor)
{
    step = 2 * static_cast<int32_t>(std::ceil(editor->textLayout->lineHeight()));
    editor->scrollBar = this;
    editor->scrollCallback = [this](EditControl*, int32_t, int32_t) { synchronize(); };
    positionCallback = [this](ScrollBarControl*, int32_t p) {
        if (!editor)
            return;
        editor->scrollY = p;
        editor->procPaint();
        synchronize();
    };
    synchronize();
}

EditScrollBarControl::~EditScrollBarControl()
{
    // Another bar may have been bound to the editor since; its links are then left alone.
    if (editor && editor->scrollBar == this) {
        editor->scrollBar = nullptr;
        editor->scrollCallback = nullptr;
    }
}

void EditScrollBarControl::synchronize()
{
    if (!editor)
        return;
    const int32_t height = editor->visibleRect.height;
    // For a height of 100, lines of 16 and text of 400, the margin is min(25, 16) = 16, the range
    // 0 to 416 and the page 92, so scrolling ends at 324. Below a height of 9 the range is 0 to 0
    // and the bar rests at 0.
    const int32_t margin = std::min(height / 4, static_cast<int32_t>(std::ceil(editor->textLayout->lineHeight())));
    const int32_t r = height >= 9 ? margin + editor->textHeight : 0;
    setRange(std::min(r, 0), std::max(r, 0));
    setPosition(visibleStart, visibleEnd);
    if (height >= 9)
        setPosition(editor->scrollY, editor->scrollY + height - 8);
    else
        setPosition(editor->scrollY, editor->scrollY);
    procPaint();
}

} // namespace Control
