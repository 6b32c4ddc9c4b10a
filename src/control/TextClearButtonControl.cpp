/*
 * Draws a text label and lays a clear button over its right end while clearShown is set. The
 * pointer's entry decides whether the button appears, moves keep clearHot in step with its area,
 * and a press counts while clearHot is set. The label's text is not changed here; a press on the
 * button is passed on to clearCallback.
 */
#include "control/TextClearButtonControl.h"

#include "control/ButtonControl.h"
#include "resource/TextLayout.h"
#include "window/StyleBrushList.h"

#include <cmath>

namespace Control {

using Window::StyleBrush;

namespace {

// The clear button's box starts this far inside the square at the right end.
constexpr int32_t clearInset = 4;
constexpr int32_t clearMargin = 2;

} // namespace

TextClearButtonControl::TextClearButtonControl(Window::WindowControlContainer* container, int32_t x, int32_t y,
                                               int32_t w, int32_t h)
    : WindowControlRenderTarget(container, x, y, w, h),
      textFormat(textFormats->formats[Resource::TextFormatList::Control].format.createResource())
{
}

void TextClearButtonControl::procMouseEnter()
{
    // clearAllowed is asked on entry and not again until the next one, so a change in its answer
    // while the pointer stays inside has no effect. Without clearCallback the button stays away.
    if (clearCallback && (!clearAllowed || clearAllowed(this)))
        clearShown = true;
    procPaint();
}

void TextClearButtonControl::procMouseLeave()
{
    if (clearCallback) {
        clearShown = false;
        clearHot = false;
    }
    procPaint();
}

void TextClearButtonControl::procMouseMove(int32_t x, int32_t)
{
    if (!clearShown)
        return;
    // The area ignores y and starts two pixels left of the painted box: at width 100 and height 20
    // it begins at x = 82, the box at 84.
    const bool hot = x >= controlRect.width - controlRect.height + clearMargin;
    if (hot == clearHot)
        return;
    clearHot = hot;
    procPaint();
}

void TextClearButtonControl::procLButtonDown(int32_t, int32_t)
{
    if (!clearHot)
        return;
    // The button is hidden before the callback runs and stays hidden until the pointer enters
    // again, since procMouseMove does nothing while clearShown is false.
    clearShown = false;
    clearHot = false;
    procPaint();
    if (clearCallback)
        clearCallback(this);
}

void TextClearButtonControl::procHover()
{
    if (hoverCallback)
        hoverCallback(this);
}

void TextClearButtonControl::procPaint()
{
    if (!canPaint())
        return;
    ControlScope scope(*this);
    const int32_t width = controlRect.width, height = controlRect.height;
    if (backgroundBrushFunction) {
        if (const Platform::Draw2D::Brush* brush = backgroundBrushFunction())
            fillRectangle(0, 0, static_cast<float>(width), static_cast<float>(height), *brush);
    }
    const auto th = static_cast<int32_t>(std::ceil(Resource::TextLayout::create(textFormat, text)->metrics().height));
    drawSpanText(text, textFormat, (*styleBrushes)[StyleBrush::Text], 0, width, (height - th) / 2, TextAlign::Left);
    if (!clearShown)
        return;
    const int32_t u = width - height + clearInset, k = height - clearInset;
    fillRectangle(static_cast<float>(u), static_cast<float>(clearMargin), static_cast<float>(width),
                  static_cast<float>(k + clearMargin),
                  (*styleBrushes)[clearHot ? StyleBrush::ButtonBodyHover : StyleBrush::ButtonBody]);
    drawIcon(crossIcon(), static_cast<float>(u), static_cast<float>(clearMargin), static_cast<float>(k),
             static_cast<float>(k), (*styleBrushes)[StyleBrush::Text]);
    drawRectangle(u, clearMargin, width, k + clearMargin, (*styleBrushes)[StyleBrush::Border], 1);
}

} // namespace Control
