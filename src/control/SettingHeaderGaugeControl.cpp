/*
 * Draws an object's length as a horizontal bar and turns pointer positions on it into frames.
 * pointFrame gives the frame of a section point, frameX maps a frame to a bar pixel and
 * frameOffsetAt maps a pixel back; painting, hit testing and dragging build on these three. Mouse
 * moves keep hoveredPoint and hoveredSection, which the press handler, the tooltip, the menu and
 * the painter then read. The current frame is moved through the edit service; the gauge's own
 * object, start, length and currentFrame are only read here and have to be set from outside.
 */
#include "control/SettingHeaderGaugeControl.h"

#include "edit/EditCommand.h"
#include "edit/EditService.h"
#include "resource/TextLayout.h"
#include "system/Strings.h"
#include "window/Menu.h"
#include "window/MouseCursor.h"
#include "window/StyleBrushList.h"
#include "window/ToolTips.h"
#include "window/Translation.h"
#include "window/WindowMouseService.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Control {

using Window::StyleBrush;

namespace {

// Reach of a section point in pixels to either side. hitTestPoint converts it to frames, so on a
// longer object it covers more of them.
constexpr int32_t pointTolerance = 8;
constexpr float pointRadius = 4.0f;

// "%s%02d:%02d.%02d" of a signed time.
std::wstring relativeTime(double t)
{
    // Truncates to hundredths instead of rounding, and writes the sign apart so that -0.5 keeps
    // its minus. Minutes are not carried into hours: -75.25 gives -01:15.25 and 3600 gives
    // 60:00.00.
    const double a = std::fabs(t);
    const long long whole = static_cast<long long>(a);
    wchar_t buffer[32];
    std::swprintf(buffer, 32, L"%ls%02lld:%02lld.%02lld", t < 0 ? L"-" : L"", whole / 60, whole % 60,
                  static_cast<long long>(a * 100) % 100);
    return buffer;
}

} // namespace

SettingHeaderGaugeControl::SettingHeaderGaugeControl(Window::WindowControl* parent, int32_t x, int32_t y, int32_t w,
                                                     int32_t h)
    : WindowControlRenderTarget(parent, x, y, w, h)
{
    procMove();
}

void SettingHeaderGaugeControl::procMove()
{
    // The margins follow the height: 48 pixels give a mark strip of 6 + 2 = 8, a side margin of 12
    // and a top margin of 11.
    const double h = controlRect.height;
    markHeight = static_cast<int32_t>(std::lround(h * 0.125)) + 2;
    sideMargin = static_cast<int32_t>(std::lround(h * 0.25));
    topMargin = static_cast<int32_t>(std::lround(h / 4.5));
    updateInnerSize();
}

void SettingHeaderGaugeControl::updateInnerSize()
{
    // Both sizes stop at 0 when the control is smaller than its margins; procPaint and the mapping
    // methods test the width for that. The height leaves room for one line of text.
    innerWidth = std::max(0, controlRect.width - 2 * sideMargin);
    innerHeight = std::max(0, controlRect.height - topMargin - static_cast<int32_t>(std::ceil(textSize(L"0").second)));
}

std::shared_ptr<Platform::Text::TextFormat> SettingHeaderGaugeControl::font() const
{
    return textFormats->formats[Resource::TextFormatList::Control].format.createResource();
}

std::pair<float, float> SettingHeaderGaugeControl::textSize(const std::wstring& text) const
{
    Resource::TextLayout layout;
    layout.layout.set(Resource::TextLayout::create(font(), text));
    const auto metrics = layout.getMetrics();
    return {metrics.width, metrics.height};
}

float SettingHeaderGaugeControl::drawTextRight(const std::wstring& text, int32_t right, int32_t top,
                                               const Platform::Draw2D::Brush& brush)
{
    const float width = textSize(text).first;
    // The box is rounded up to whole pixels with one to spare, while the exact width is returned
    // so that procPaint can put another text to its left.
    const int32_t w = static_cast<int32_t>(std::ceil(width));
    drawText(text, font(), brush, right - w, top, w + 1, 0);
    return width;
}

int32_t SettingHeaderGaugeControl::pointFrame(int32_t i) const
{
    // Section starts are stored relative to the object's start. With start 100, section starts 30
    // and 60 and end 199, points 0 to 3 are 100, 130, 160 and 200.
    if (!object || i <= 0)
        return object ? object->start : start;
    const int32_t n = static_cast<int32_t>(object->sectionStarts.size());
    if (i <= n)
        return object->start + object->sectionStarts[size_t(i - 1)];
    return object->end + 1;
}

int32_t SettingHeaderGaugeControl::frameX(int32_t frame) const
{
    const int32_t d = frame - start;
    // Callers must handle -1. The closing point end + 1 gives it too when the length just covers
    // the object.
    if (d < 0 || d >= length)
        return -1;
    // The first frame falls on pixel 0 and the last on innerWidth - 1; the product is 64-bit
    // against overflow. Width 201 and length 101 put offset 50 at 50 * 200 / 100 = 100.
    if (innerWidth >= 2 && length >= 2)
        return static_cast<int32_t>(static_cast<int64_t>(d) * (innerWidth - 1) / (length - 1));
    return 0;
}

int64_t SettingHeaderGaugeControl::frameOffsetAt(int32_t x) const
{
    if (innerWidth < 2 || length < 2)
        return 0;
    // Inverse of frameX for an x that still includes the side margin, with half the width added to
    // round to the nearest frame. Margin 12, width 201, length 101 and x = 112 give (100 * 100 +
    // 100) / 200 = 50. An x outside the bar gives an offset outside the length, so setFrameFromX
    // clamps the frame.
    return (static_cast<int64_t>(x - sideMargin) * (length - 1) + innerWidth / 2) / (innerWidth - 1);
}

// Counts the section starts at or before the frame: with starts 30 and 60, offsets 29, 30 and 65
// give sections 0, 1 and 2.
int32_t SettingHeaderGaugeControl::sectionOf(int32_t frame) const
{
    int32_t s = 0;
    for (int32_t p : object->sectionStarts)
        if (p <= frame - start)
            ++s;
    return s;
}

int32_t SettingHeaderGaugeControl::hitTestPoint(int32_t x) const
{
    if (!object)
        return -1;
    const int64_t f = start + frameOffsetAt(x);
    const int32_t s = sectionOf(static_cast<int32_t>(f));
    const int32_t a = pointFrame(s);
    const int32_t b = pointFrame(s + 1);
    // Only the two points that bound the pointer's section are compared; on a tie the left one
    // wins.
    const int32_t i = std::llabs(f - b) < std::llabs(f - a) ? s + 1 : s;
    const int64_t lo = start + frameOffsetAt(x - pointTolerance);
    const int64_t hi = start + frameOffsetAt(x + pointTolerance);
    const int32_t p = pointFrame(i);
    return lo <= p && p <= hi ? i : -1;
}

void SettingHeaderGaugeControl::setFrameFromX(int32_t x)
{
    if (!object || innerWidth < 2 || length < 2)
        return;
    // A drag past either edge stops on the object's first or last frame.
    const int64_t frame = std::clamp<int64_t>(start + frameOffsetAt(x), object->start, object->end);
    if (auto* edit = Edit::EditService::instance())
        edit->setCurrentFrame(static_cast<int32_t>(frame));
}

void SettingHeaderGaugeControl::procMouseMove(int32_t x, int32_t)
{
    if (!object)
        return;
    // x counts from the visible part of the control; this makes it count from the control's own
    // left edge, which differs when the left side is clipped.
    const int32_t px = x + visibleRect.x - controlRect.x;
    const int32_t point = hitTestPoint(px);
    if (point != hoveredPoint) {
        hoveredPoint = point;
        procPaint();
        if (point >= 0)
            trackMouse();
    }
    int32_t section = -1;
    if (!showsSectionRange()) {
        // The window's count goes before the object's own. The clamp also covers a pointer left or
        // right of the bar.
        const int32_t count = source.sectionCount ? source.sectionCount() : object->sectionCount();
        section = std::clamp(sectionOf(static_cast<int32_t>(start + frameOffsetAt(px))), 0, std::max(0, count - 1));
    }
    if (section != hoveredSection) {
        hoveredSection = section;
        procPaint();
    }
    // The hand is set again on each move over a point, not just on entering it.
    if (mouseService && hoveredPoint >= 0) {
        mouseService->currentCursor = &Window::MouseCursor::hand;
        mouseService->updateWindowCursor();
    }
}

void SettingHeaderGaugeControl::procLButtonDown(int32_t x, int32_t)
{
    if (!object)
        return;
    const int32_t px = x + visibleRect.x - controlRect.x;
    // Stays fixed during the drag: procMouseDrag adds the whole distance since the press to it.
    pressX_ = px;
    startDrag(x, 0, hoveredPoint >= 0 ? &Window::MouseCursor::hand : &Window::MouseCursor::arrow);
    if (hoveredPoint >= 0) {
        // The closing point is end + 1, which is no frame of the object, so a press on it goes to
        // the end.
        const int32_t frame = std::clamp(pointFrame(hoveredPoint), object->start, object->end);
        if (auto* edit = Edit::EditService::instance())
            edit->setCurrentFrame(frame);
        return;
    }
    setFrameFromX(px);
}

void SettingHeaderGaugeControl::procMouseDrag(int32_t dx, int32_t)
{
    if (!object)
        return;
    if (mouseService) {
        mouseService->currentCursor = &Window::MouseCursor::arrow;
        mouseService->updateWindowCursor();
    }
    setFrameFromX(pressX_ + dx);
}

void SettingHeaderGaugeControl::procMouseLeave()
{
    if (hoveredPoint != -1) {
        hoveredPoint = -1;
        procPaint();
    }
    // While a popup menu is active the section stays marked, so the user still sees what the menu
    // refers to; showContextMenu's callback removes the mark.
    if (!Window::isPopupMenuActive() && hoveredSection != -1) {
        hoveredSection = -1;
        procPaint();
    }
}

void SettingHeaderGaugeControl::procHover()
{
    if (!object || hoveredPoint < 0 || object->layer == -1)
        return;
    auto* edit = Edit::EditService::instance();
    if (!edit || !edit->currentScene())
        return;
    const auto& scene = *edit->currentScene();
    // A video rate of 0 counts as 0 seconds per frame instead of dividing by zero. At rate 30 and
    // scale 1, a point 30 frames after the start reads as one second.
    const double secondsPerFrame = scene.videoRate ? static_cast<double>(scene.videoScale) / scene.videoRate : 0.0;
    const int32_t p = pointFrame(hoveredPoint);
    wchar_t absolute[16];
    System::String::formatTimeFraction(absolute, p * secondsPerFrame);
    const std::wstring text = std::wstring(absolute) + L" ( " + relativeTime((p - start) * secondsPerFrame) + L" )";
    Window::ToolTips::showAtCursor(text, -1);
}

void SettingHeaderGaugeControl::showContextMenu()
{
    Window::PopupMenu menu;
    if (object) {
        // The entries capture these copies, so a command acts on the object, frame and section the
        // menu was opened for, even if the gauge's members change meanwhile.
        const Edit::ObjectPtr o = object;
        const int32_t f = currentFrame;
        const int32_t k = source.currentSection ? source.currentSection() : 0;
        const int32_t count = source.sectionCount ? source.sectionCount() : o->sectionCount();
        // The section whose length is changed is the one procPaint marks: the current one in range
        // mode, else the hovered one. With -1 the entry is disabled.
        const int32_t s = showsSectionRange() ? k : hoveredSection;
        Edit::EditService* service = Edit::EditService::instance();
        menu.insertItem(L"カーソル位置に中間点を追加", [service, o, f] {
            Edit::EditCommand(*service).createSection(o, f);
        }).setEnabled(o->canCreateSection(f));
        menu.insertItem(L"中間点を削除", [service, o, k] {
            Edit::EditCommand(*service).deleteSection(o, k);
        }).setEnabled(o->isRemovableSectionPoint(k));
        menu.insertSeparator();
        menu.insertItem(L"中間点を均等配置", [service, o] {
            Edit::EditCommand(*service).changeSectionSpaceEvenly(o);
        }).setEnabled(count >= 2);
        menu.insertItem(L"選択区間の長さを変更", [service, o, s] {
            Edit::EditCommand(*service).changeSectionLength(o, s);
        }).setEnabled(s != -1);
        menu.insertSeparator();
    }
    if (source.appendOptions)
        source.appendOptions(menu);
    menu.show([this] {
        if (hoveredSection != -1) {
            hoveredSection = -1;
            procPaint();
        }
    });
}

void SettingHeaderGaugeControl::procPaint()
{
    if (!canPaint())
        return;
    ControlScope scope(*this);
    auto& brushes = *styleBrushes;
    fillRectangle(0, 0, static_cast<float>(controlRect.width), static_cast<float>(controlRect.height),
                  brushes[StyleBrush::Grouping]);
    // Measured again because the text height depends on the font, which may differ from that of
    // the last move.
    updateInnerSize();
    if (innerWidth == 0)
        return;
    const float ox = static_cast<float>(sideMargin);
    const float oy = static_cast<float>(topMargin);
    const int32_t lastX = innerWidth - 1;
    const int32_t lastY = innerHeight - 1;
    fillRectangle(ox, oy, ox + innerWidth, oy + markHeight, brushes[StyleBrush::Background]);
    fillGradientRect(sideMargin, topMargin + markHeight, sideMargin + innerWidth, topMargin + innerHeight,
                     brushes.gradient(StyleBrush::ObjectVideo));
    auto vline = [&](int32_t x, int32_t top, const Platform::Draw2D::Brush& brush) {
        drawLine(sideMargin + x, topMargin + top, sideMargin + x, topMargin + innerHeight, brush);
    };
    if (!object) {
        vline(0, 0, brushes[StyleBrush::Border]);
        vline(lastX, 0, brushes[StyleBrush::Border]);
        drawTextRight(L"--:--.-- / --:--.--", sideMargin + lastX, topMargin + lastY, brushes[StyleBrush::TextDisable]);
        return;
    }
    const int32_t count = source.sectionCount ? std::max(1, source.sectionCount()) : object->sectionCount();
    const int32_t k = source.currentSection ? source.currentSection() : 0;
    const bool range = showsSectionRange();
    // A hovered section goes first; in range mode the current one is marked instead, but only if
    // the object has several sections.
    int32_t h = hoveredSection;
    if (h == -1 && count > 1 && range && k != -1)
        h = k;
    if (h != -1) {
        const int32_t from = frameX(pointFrame(h));
        const int32_t to = h + 1 < count ? frameX(pointFrame(h + 1)) : lastX;
        // A section end outside the shown span comes back as -1 and is drawn up to the right edge.
        fillRectangle(ox + from, oy + markHeight, ox + (to < 0 ? lastX : to), oy + innerHeight,
                      brushes[StyleBrush::ObjectVideoSelect]);
    }
    vline(0, 0, brushes[StyleBrush::Border]);
    vline(lastX, 0, brushes[StyleBrush::Border]);
    auto pointMark = [&](int32_t x, const Platform::Draw2D::Brush& brush) {
        vline(x, markHeight, brush);
        const float cx = ox + x, cy = oy + markHeight / 2.0f - 1.0f;
        // A square and two bars one pixel longer make a round-looking dot.
        fillRectangle(cx - pointRadius + 1, cy - pointRadius + 1, cx + pointRadius - 1, cy + pointRadius - 1, brush);
        fillRectangle(cx - pointRadius, cy - 1, cx + pointRadius, cy + 1, brush);
        fillRectangle(cx - 1, cy - pointRadius, cx + 1, cy + pointRadius, brush);
    };
    // Points that fall on the same pixel as the one before are drawn once. Starting at -1 also
    // skips leading points that lie outside the span.
    int32_t previous = -1;
    for (int32_t i = 1; i < count; ++i) {
        const int32_t x = frameX(pointFrame(i));
        if (x == previous)
            continue;
        pointMark(x, brushes[StyleBrush::Border]);
        previous = x;
    }
    const int32_t n = static_cast<int32_t>(object->sectionStarts.size());
    // The first and closing points have no dot, so their hover mark is the border line itself.
    if (hoveredPoint == 0)
        vline(0, 0, brushes[StyleBrush::BorderSelect]);
    else if (hoveredPoint == n + 1)
        vline(lastX, 0, brushes[StyleBrush::BorderSelect]);
    else if (hoveredPoint > 0)
        pointMark(frameX(pointFrame(hoveredPoint)), brushes[StyleBrush::BorderSelect]);
    // A downward triangle whose tip touches the bar at the point; an index from count on stands at
    // the right edge.
    auto marker = [&](int32_t i) {
        const int32_t x = i < count ? frameX(pointFrame(i)) : lastX;
        if (x < 0)
            return;
        const auto& brush = brushes[i == hoveredPoint ? StyleBrush::BorderSelect : StyleBrush::ObjectSection];
        const float m = static_cast<float>(markHeight);
        const float points[6] = {ox + x - m + 2, oy + 1, ox + x + m - 1, oy + 1, ox + x + 0.5f, oy + m};
        fillPath(points, brush);
    };
    marker(k);
    if (range)
        marker(k + 1);
    auto* edit = Edit::EditService::instance();
    double secondsPerFrame = 0.0;
    if (edit && edit->currentScene() && edit->currentScene()->videoRate)
        secondsPerFrame = static_cast<double>(edit->currentScene()->videoScale) / edit->currentScene()->videoRate;
    const std::wstring lengthText = L" " + relativeTime(length * secondsPerFrame);
    // The length is drawn first because its width decides where the position text ends.
    const float lengthWidth =
        drawTextRight(lengthText, sideMargin + lastX, topMargin + lastY, brushes[StyleBrush::Text]);
    const bool inside = start <= currentFrame && currentFrame < start + length;
    drawTextRight(relativeTime((currentFrame - start) * secondsPerFrame) + L" /",
                  sideMargin + lastX - static_cast<int32_t>(std::ceil(lengthWidth)), topMargin + lastY,
                  brushes[inside ? StyleBrush::Text : StyleBrush::TextDisable]);
    // Drawn last so that the cursor line stays above the section marks.
    if (inside)
        vline(frameX(currentFrame), 0, brushes[StyleBrush::FrameCursor]);
}

} // namespace Control
