/*
 * Holds the passive pieces of a panel: a text label, a title strip, a node that places its
 * children by fractions, and a filled rectangle. The first three take themselves out of the mouse
 * service when constructed. Layout turns the anchors into bounds, and painting then works from
 * controlRect, measuring the text each time, so a changed text needs a repaint but no stored size
 * has to be refreshed.
 */
#include "control/TextControl.h"

#include "resource/TextLayout.h"
#include "setting/StyleValue.h"
#include "window/StyleBrushList.h"
#include "window/Translation.h"
#include "window/WindowClient.h"
#include "window/WindowMouseService.h"

#include <algorithm>
#include <cmath>

namespace Control {

using Window::StyleBrush;

TextControl::TextControl(Window::WindowControlContainer* container, int32_t x, int32_t y, int32_t w, int32_t h,
                         std::wstring label, int32_t alignment)
    : WindowControlRenderTarget(container, x, y, w, h), text(std::move(label)), mode(alignment)
{
    setUp();
}

TextControl::TextControl(Window::WindowControl* parent, int32_t x, int32_t y, int32_t w, int32_t h,
                         std::wstring label, int32_t alignment)
    : WindowControlRenderTarget(parent, x, y, w, h), text(std::move(label)), mode(alignment)
{
    setUp();
}

// Shared end of both constructors. Without styleBrushes, textBrush stays null and procPaint leaves
// the text out until an owner sets a brush.
void TextControl::setUp()
{
    // A label takes no pointer input.
    if (mouseService)
        mouseService->removeMouse(this);
    mouseService = nullptr;
    textFormat = textFormats->formats[Resource::TextFormatList::Control].format.createResource();
    if (styleBrushes)
        textBrush = &(*styleBrushes)[StyleBrush::Text];
}

namespace {

// What an ellipsis-cut text keeps clear at the right edge.
constexpr int32_t ellipsisMargin = 4;
// A list panel's title from the strip's left edge, and the gap between the
// title and its sub text.
constexpr int32_t titleInset = 3;
constexpr int32_t subTextGap = 6;

} // namespace

int32_t TextControl::neededWidth() const
{
    Resource::TextLayout layout;
    layout.layout.set(Resource::TextLayout::create(textFormat, text));
    const int32_t inset = frameBrush ? 2 : 0;
    const int32_t margin = mode == Ellipsis ? ellipsisMargin : 0;
    return static_cast<int32_t>(std::ceil(layout.getMetrics().width)) + 2 * inset + margin;
}

void TextControl::procPaint()
{
    if (!canPaint())
        return;
    ControlScope scope(*this);
    const int32_t w = controlRect.width, h = controlRect.height;
    const int32_t inset = frameBrush ? 2 : 0;
    const auto th = static_cast<int32_t>(std::ceil(Resource::TextLayout::create(textFormat, text)->metrics().height));
    // Left and centred texts take the whole inner width; a text cut with an
    // ellipsis keeps a margin clear at the right edge.
    const int32_t room = w - 2 * inset - (mode == Ellipsis ? ellipsisMargin : 0);
    const bool centred = mode == Centered;
    // mode is a plain integer: a value outside the three modes starts the text at the top inset
    // instead of centring it vertically.
    const int32_t top = mode == Left || centred || mode == Ellipsis ? inset + (h - th) / 2 : inset;
    if (backgroundBrush)
        fillRectangle(0, 0, static_cast<float>(w), static_cast<float>(h), *backgroundBrush);
    if (textBrush)
        drawSpanText(text, textFormat, *textBrush, inset, room, top, centred ? TextAlign::Centre : TextAlign::Left);
    // The frame comes last so that neither the background nor the text covers it.
    if (frameBrush)
        drawRectangle(0, 0, w, h, *frameBrush, 2);
}

TitleHeaderControl::TitleHeaderControl(Window::WindowControlContainer* container, std::wstring text)
    : WindowControlRenderTarget(container, 0, 0, 0, Setting::Style::titleHeaderHeight + 2), title(std::move(text))
{
    if (mouseService)
        mouseService->removeMouse(this);
    mouseService = nullptr;
    // A virtual call made while the base constructor runs cannot reach this class's procLayout, so
    // the floating rule is applied here, once the object is built.
    procLayout();
}

void TitleHeaderControl::procLayout()
{
    // A floating panel has its window's caption instead.
    if (container->owner && container->owner->floating) {
        shown = false;
        setBounds(0, 0, 0, 0);
        return;
    }
    // Reached also when the container has no owner, which counts as not floating.
    WindowControl::procLayout();
}

void TitleHeaderControl::procPaint()
{
    if (!canPaint())
        return;
    ControlScope scope(*this);
    const int32_t w = controlRect.width, h = controlRect.height;
    const int32_t t = Setting::Style::titleHeaderHeight;
    auto& brushes = *styleBrushes;
    fillRectangle(0, 0, static_cast<float>(w), static_cast<float>(t), brushes[StyleBrush::TitleHeader]);
    // The strip ends at titleHeaderHeight; the rest of the control, two pixels at the height the
    // constructor asks for, takes the panel's background as a gap below it.
    fillRectangle(0, static_cast<float>(t), static_cast<float>(w), static_cast<float>(h), brushes[StyleBrush::Background]);
    auto& small = textFormats->formats[Resource::TextFormatList::ControlSmall];
    auto format = small.format.createResource();
    // Translated at each paint, so title keeps the untranslated text and the measurements below
    // must use shownTitle.
    const std::wstring shownTitle = Window::translate(Translate::TranslateMap::Menu, title);
    const auto th = static_cast<int32_t>(std::ceil(Resource::TextLayout::create(format, shownTitle)->metrics().height));
    const int32_t top = (t - th) / 2 + 1;
    // Limited to the room in the strip, so that the sub text is placed after what can be seen of
    // the title. With w = 200 and a title 50 wide, the sub text starts at 3 + 50 + 6 = 59 and gets
    // 141; a title that fills the strip leaves it no room.
    const int32_t titleWidth = std::min(Resource::TextLayout::getSize(format, shownTitle), std::max(0, w - titleInset));
    drawSpanText(shownTitle, format, brushes[StyleBrush::Text], titleInset, w - titleInset, top, TextAlign::Left);
    if (!subText.empty()) {
        // The sub text follows the title as drawn, and gives way first.
        const int32_t subLeft = titleInset + titleWidth + subTextGap;
        drawSpanText(subText, format, brushes[StyleBrush::Text], subLeft, w - subLeft, top, TextAlign::Left);
    }
}

LayoutControl::LayoutControl(Window::WindowControlContainer* container, int32_t x, int32_t y, int32_t w, int32_t h,
                             float left, float top, float right, float bottom)
    : WindowControl(container, x, y, w, h, NoLayout{}), fractionLeft(left), fractionTop(top), fractionRight(right),
      fractionBottom(bottom)
{
    if (mouseService)
        mouseService->removeMouse(this);
    mouseService = nullptr;
    // Has to follow the initialisation of the fractions, which procLayout reads; they are set only
    // after the base constructor has finished.
    procLayout();
}

LayoutControl::LayoutControl(Window::WindowControl* parent, int32_t x, int32_t y, int32_t w, int32_t h, float left,
                             float top, float right, float bottom)
    : WindowControl(parent, x, y, w, h), fractionLeft(left), fractionTop(top), fractionRight(right),
      fractionBottom(bottom)
{
    if (mouseService)
        mouseService->removeMouse(this);
    mouseService = nullptr;
    procLayout();
}

// A negative x or y counts from the far edge of the parent's bounds. A width or height of at least
// 1 is a size, while zero or less is an offset from the far edge. In bounds at x = 100, 200 wide,
// layoutX = -50 gives left 250; layoutW = 30 then gives right 280, and layoutW = 0 gives 300.
void LayoutControl::procLayout()
{
    const Window::Rect p = boundsRect ? *boundsRect : Window::Rect{};
    const int32_t left = (layoutX < 0 ? p.x + p.width : p.x) + layoutX;
    const int32_t top = (layoutY < 0 ? p.y + p.height : p.y) + layoutY;
    const int32_t right = layoutW >= 1 ? left + layoutW : p.x + p.width + layoutW;
    const int32_t bottom = layoutH >= 1 ? top + layoutH : p.y + p.height + layoutH;
    const int32_t width = std::max(right - left, 0), height = std::max(bottom - top, 0);
    // setBounds gets edges, not sizes. Both edges are counted from the same left and width, so two
    // nodes over the same rectangle that share a fraction meet without a gap: left 250, width 50
    // and fraction 0.5 put the common edge at 275.
    setBounds(left + static_cast<int32_t>(static_cast<float>(width) * fractionLeft),
              top + static_cast<int32_t>(static_cast<float>(height) * fractionTop),
              left + static_cast<int32_t>(static_cast<float>(width) * fractionRight),
              top + static_cast<int32_t>(static_cast<float>(height) * fractionBottom));
}

void RectControl::procPaint()
{
    if (!canPaint())
        return;
    ControlScope scope(*this);
    if (fillBrush)
        fillRectangle(0, 0, static_cast<float>(controlRect.width), static_cast<float>(controlRect.height), *fillBrush);
    // Called after the fill and with the scope still open, so the owner draws on top of fillBrush
    // in the control's own coordinates.
    if (paintCallback)
        paintCallback(this);
}

} // namespace Control
