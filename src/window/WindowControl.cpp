#include "window/WindowControl.h"

#include "window/RenderTargetWindow.h"
#include "window/ToolTips.h"
#include "window/WindowCanvas.h"
#include "window/WindowClient.h"
#include "window/WindowMouseService.h"

#include "media/Direct2DService.h"
#include "resource/TextLayout.h"

#include <algorithm>
#include <cmath>

namespace Window {

namespace {

// The gap between a control's right edge and the readout beside it.
constexpr int32_t toolTipGap = 2;

WindowHandle hostOf(const WindowControlContainer* container)
{
    return container && container->owner ? container->owner->hostWindow : nullptr;
}

} // namespace

void WindowControlContainer::updateLayout()
{
    if (source)
        inner = {source->x - scrollX, source->y - scrollY, source->width, source->height};
    // A copy: a control may add or remove controls while it lays out.
    const std::vector<WindowControl*> list = children;
    for (WindowControl* child : list) {
        child->procLayout();
        child->procMove();
    }
}

WindowControl::WindowControl(WindowControlContainer* owner, int32_t x, int32_t y, int32_t w, int32_t h, NoLayout)
    : WindowMouse(hostOf(owner), &visibleRect, owner->depth + 1), container(owner), layoutX(x), layoutY(y),
      layoutW(w), layoutH(h), clipRect(owner->clip), boundsRect(&owner->inner)
{
    container->children.push_back(this);
}

WindowControl::WindowControl(WindowControlContainer* owner, int32_t x, int32_t y, int32_t w, int32_t h)
    : WindowControl(owner, x, y, w, h, NoLayout{})
{
    WindowControl::procLayout();
}

WindowControl::WindowControl(WindowControl* parent, int32_t x, int32_t y, int32_t w, int32_t h)
    : WindowMouse(parent->hostWindow, &visibleRect, parent->depth + 1), container(parent->container), layoutX(x),
      layoutY(y), layoutW(w), layoutH(h), clipRect(&parent->visibleRect), boundsRect(&parent->controlRect)
{
    container->children.push_back(this);
    WindowControl::procLayout();
}

WindowControl::~WindowControl()
{
    auto& list = container->children;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void WindowControl::procLayout()
{
    const Rect b = boundsRect ? *boundsRect : Rect{};
    const int32_t left = (layoutX < 0 ? b.x + b.width : b.x) + layoutX;
    const int32_t top = (layoutY < 0 ? b.y + b.height : b.y) + layoutY;
    const int32_t right = layoutW > 0 ? left + layoutW : std::max(left, b.x + b.width + layoutW);
    const int32_t bottom = layoutH > 0 ? top + layoutH : std::max(top, b.y + b.height + layoutH);
    setBounds(left, top, right, bottom);
}

void WindowControl::setBounds(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    controlRect = {left, top, right - left, bottom - top};
    const Rect c = clipRect ? *clipRect : controlRect;
    const int32_t vl = std::min(std::max(left, c.x), c.x + c.width);
    const int32_t vr = std::min(std::max(right, c.x), c.x + c.width);
    const int32_t vt = std::min(std::max(top, c.y), c.y + c.height);
    const int32_t vb = std::min(std::max(bottom, c.y), c.y + c.height);
    visibleRect = {vl, vt, vr - vl, vb - vt};
}

void WindowControl::setLayout(int32_t x, int32_t y, int32_t w, int32_t h)
{
    layoutX = x;
    layoutY = y;
    layoutW = w;
    layoutH = h;
    procLayout();
    procMove();
}

WindowControlRenderTarget::WindowControlRenderTarget(WindowControlContainer* owner, int32_t x, int32_t y, int32_t w,
                                                     int32_t h)
    : WindowControl(owner, x, y, w, h)
{
    attach();
}

WindowControlRenderTarget::WindowControlRenderTarget(WindowControl* parent, int32_t x, int32_t y, int32_t w,
                                                     int32_t h)
    : WindowControl(parent, x, y, w, h)
{
    attach();
}

void WindowControlRenderTarget::attach()
{
    RenderTargetWindow* window = container->owner ? container->owner->hostTarget() : nullptr;
    if (window) {
        root = window;
        target = window->target;
        direct2D = window->direct2D;
        styleBrushes = &window->styleBrushes;
        styleBitmaps = &window->styleBitmaps;
    } else {
        styleBrushes = nullptr;
        styleBitmaps = nullptr;
    }
}

bool WindowControlRenderTarget::canPaint() const
{
    return shown && visibleRect.width > 0 && visibleRect.height > 0 && root && root->target;
}

WindowControlRenderTarget::ControlScope::ControlScope(WindowControlRenderTarget& control)
    : DrawScope(control, control.visibleRect.x, control.visibleRect.y, control.visibleRect.x + control.visibleRect.width,
                control.visibleRect.y + control.visibleRect.height, true)
{
    // Draw in control coordinates: the origin is the unclipped corner.
    control.origin = {control.controlRect.x, control.controlRect.y};
    control.target = control.root->target;
    control.shownTexts.clear();
}

void WindowControlRenderTarget::drawSpanText(const std::wstring& text,
                                             const std::shared_ptr<Platform::Text::TextFormat>& format,
                                             const Brush& brush, int32_t left, int32_t width, int32_t top,
                                             TextAlign align)
{
    if (!format || !target)
        return;
    width = std::max(width, 0);
    // The part of the span on screen, from the control's left edge: a
    // control that reaches past its parent's or its panel's edge shows only
    // that part, and a text fitted to the whole span would be cut there
    // through a character.
    const int32_t shownLeft = std::clamp(visibleRect.x - controlRect.x, left, left + width);
    const int32_t shownRight =
        std::clamp(visibleRect.x + visibleRect.width - controlRect.x, shownLeft, left + width);
    Resource::TextLayout layout;
    layout.layout.set(Resource::TextLayout::create(format, text));
    const auto wholeWidth = static_cast<int32_t>(std::ceil(layout.getMetrics().width));
    const auto placed = [align](int32_t from, int32_t room, int32_t textWidth) {
        return align == TextAlign::Centre ? from + std::max(0, (room - textWidth) / 2) : from;
    };
    // The text stays where the whole span puts it while all of it is on
    // screen there; otherwise it is fitted into the part on screen.
    int32_t from = left, room = width;
    const int32_t wholeAt = placed(left, width, wholeWidth);
    if (wholeAt < shownLeft || wholeAt + wholeWidth > shownRight) {
        from = shownLeft;
        room = shownRight - shownLeft;
    }
    auto shownWidth = wholeWidth;
    if (room < wholeWidth) {
        static const auto ellipsis = Media::Direct2DService::Get().writeFactory->createEllipsisTrimmingSign();
        // The cut text can come out a little wider than the width it was
        // cut for (the measure of a cut and of its characters differ by
        // their rounding): it is cut again, narrower by what it exceeds,
        // until it fits.
        for (int32_t limit = room;;) {
            layout.setTrimming(limit, ellipsis);
            shownWidth = static_cast<int32_t>(std::ceil(layout.getMetrics().width));
            if (shownWidth <= room || limit <= 0)
                break;
            limit = std::max(0, limit - (shownWidth - room));
        }
    }
    const auto height = static_cast<int32_t>(std::ceil(layout.getMetrics().height));
    const Platform::Text::TextLayout& shaped = *layout.layout.createResource();
    // A room too narrow even for the ellipsis shows nothing.
    const bool fits = shownWidth <= room;
    const int32_t x = placed(from, room, shownWidth);
    shownTexts.push_back({text, fits ? shaped.displayedText() : std::wstring(), {left, top, width, height}, format,
                          {controlRect.x + x, controlRect.y + top, fits ? shownWidth : 0, height}});
    // The room, in the window, cut to the part of the control on screen.
    const int32_t clipLeft = std::max(controlRect.x + from, visibleRect.x);
    const int32_t clipRight = std::min(controlRect.x + from + room, visibleRect.x + visibleRect.width);
    if (!fits || clipRight <= clipLeft || visibleRect.height <= 0)
        return;
    DrawScope clip(*this, clipLeft, visibleRect.y, clipRight, visibleRect.y + visibleRect.height, true);
    target->drawTextLayout({static_cast<float>(controlRect.x + x), static_cast<float>(controlRect.y + top)}, shaped,
                           brush);
}

void WindowControlRenderTarget::drawCentredText(const std::wstring& text,
                                                const std::shared_ptr<Platform::Text::TextFormat>& format,
                                                const Brush& brush)
{
    if (!format)
        return;
    const auto height =
        static_cast<int32_t>(std::ceil(Resource::TextLayout::create(format, text)->metrics().height));
    drawSpanText(text, format, brush, 0, controlRect.width, (controlRect.height - height) / 2, TextAlign::Centre);
}

void WindowControl::showToolTip(const std::wstring& text)
{
    if (!hostWindow)
        return;
    QPoint at = hostWindow->mapToGlobal(QPoint(controlRect.x + controlRect.width + toolTipGap, controlRect.y));
    ToolTips::show(at, text, 0);
}

} // namespace Window
