/*
 * Paints a time ruler from the current scene and passes mouse input on to the object area. Each
 * paint reads zoom, first frame, selection and cursor from the scene anew, so a change there shows
 * with the next procPaint. A press is passed on by making the object area the mouse service's
 * pressed receiver, a wheel turn by a plain call, both with the point moved into the other
 * control. As long as objectArea is null, presses and wheel turns do nothing.
 */
#include "component/TimeGaugeControl.h"

#include "component/EditComponent.h"
#include "component/EditLayerObjectControl.h"
#include "event/EventService.h"
#include "setting/SettingService.h"
#include "system/Singleton.h"
#include "system/Strings.h"
#include "window/Menu.h"
#include "window/StyleBrushList.h"
#include "window/Translation.h"
#include "window/WindowMouseService.h"

#include <algorithm>
#include <cmath>

namespace Component {

namespace {

// The pixels between small ticks at a display scale of one.
constexpr double tickPixels = 10.0;
// Labels stand on every tenth small tick.
constexpr int32_t ticksPerLabel = 10;

} // namespace

// The panel is held by reference and must outlive the control.
TimeGaugeControl::TimeGaugeControl(Window::WindowControlContainer* container, EditComponent& owner, int32_t x,
                                   int32_t y, int32_t w, int32_t h)
    : WindowControlRenderTarget(container, x, y, w, h), panel(owner)
{
    contextMenu = true;
    rightButton = true;
    wheel = true;
    textFormat = textFormats->formats[Resource::TextFormatList::TimeGauge].format.createResource();
}

// The last two digits are hundredths of a second, not a frame number. Frame 3675 at rate 30 and
// scale 1 is 122.5 seconds and gives "00:02:02.50". A rate below 1 counts as 1, which keeps the
// division defined.
std::wstring TimeGaugeControl::frameLabel(int64_t frame, int32_t rate, int32_t scale)
{
    const double t = static_cast<double>(scale) * static_cast<double>(frame) / std::max(rate, 1);
    const long long s = static_cast<long long>(t);
    wchar_t buffer[64];
    System::String::formatBounded(buffer, 64, L"%02lld:%02lld:%02lld.%02lld", s / 3600, s % 3600 / 60, s % 60,
                                  static_cast<long long>(t * 100) % 100);
    return buffer;
}

// At a zoom of 10000 one frame counts as one pixel. With a display scale of 1, n is 10: zoom 10000
// gives 10 frames, zoom 30000 gives 3, and zoom 200000 gives 0, raised to 1. The lower limit
// matters to procPaint, whose loop advances by this step and would not end with 0.
int32_t TimeGaugeControl::minorStep(int32_t zoom, double displayScale)
{
    const int64_t n = std::lround(tickPixels * displayScale);
    return static_cast<int32_t>(std::max<int64_t>(1, n * 10000 / std::max(zoom, 1)));
}

// Draws from back to front: background, selection band, ticks with labels, then the cursor over
// them all.
void TimeGaugeControl::procPaint()
{
    if (!canPaint())
        return;
    ControlScope scope(*this);
    const Edit::Scene& scene = *editService_->currentScene();
    const int32_t width = controlRect.width;
    const int32_t height = controlRect.height;
    const int64_t zoom = std::max<int>(scene.zoom.value, 1);
    const int32_t f0 = scene.displayFrame;
    auto x = [&](int64_t frame) { return framePixel(frame, f0, zoom); };
    const int32_t middle = static_cast<int32_t>(height * 0.5);
    const int32_t threeQuarter = static_cast<int32_t>(height * 0.75);
    const float lineHeight = textFormats->formats[Resource::TextFormatList::TimeGauge].getLineHeight();
    const int32_t labelTop = static_cast<int32_t>(std::lround(height * 0.5 - lineHeight)) + 1;
    fillBounds((*styleBrushes)[Window::StyleBrush::Background]);
    // The band fills the lower half: first the whole width as outside, then the selected part over
    // it. The end frame belongs to the selection, so frames 10 to 19 reach up to the left edge of
    // frame 20.
    if (scene.frameSelectionStart >= 0 && scene.frameSelectionEnd >= 0) {
        fillRectangle(0, static_cast<float>(middle + 1), static_cast<float>(width), static_cast<float>(height),
                      (*styleBrushes)[Window::StyleBrush::FrameRangeOutside]);
        fillRectangle(static_cast<float>(x(scene.frameSelectionStart)), static_cast<float>(middle + 1),
                      static_cast<float>(x(static_cast<int64_t>(scene.frameSelectionEnd) + 1)),
                      static_cast<float>(height), (*styleBrushes)[Window::StyleBrush::FrameRangeSelect]);
    }
    double displayScale = 1.0;
    if (auto* settings = System::Singleton<Setting::SettingService>::instance())
        displayScale = settings->uiScale;
    const int32_t minor = minorStep(static_cast<int32_t>(zoom), displayScale);
    const int64_t major = static_cast<int64_t>(minor) * ticksPerLabel;
    const auto& border = (*styleBrushes)[Window::StyleBrush::Border];
    // Starts at the labelled tick at or before the first visible frame, so a label that begins
    // left of the view still shows its tail. With f0 125 and major 30 the first f is 120. Steps of
    // `minor` from there meet every multiple of `major`.
    for (int64_t f = f0 - f0 % major, at = x(f); at < width; f += minor, at = x(f)) {
        const bool isMajor = f % major == 0;
        if (isMajor)
            drawText(frameLabel(f, scene.videoRate, scene.videoScale), textFormat,
                     (*styleBrushes)[Window::StyleBrush::Text], at, labelTop);
        // Unlike its label, a tick left of the view is not drawn.
        if (at >= 0)
            drawLine(at, isMajor ? middle : threeQuarter, at, height, border);
    }
    const int32_t cursor = scene.cursorFrame;
    const int32_t c0 = x(cursor);
    const int32_t c1 = x(static_cast<int64_t>(cursor) + 1);
    if (c1 >= 0 && c0 < width) {
        // A frame wider than one pixel is marked over its whole width; a narrower one gets a
        // single line, since its rectangle could have no width.
        if (c1 - c0 > 1)
            fillRectangle(static_cast<float>(c0), 0, static_cast<float>(c1), static_cast<float>(height),
                          (*styleBrushes)[Window::StyleBrush::FrameCursorWide]);
        else
            drawLine(c0, 0, c0, height, (*styleBrushes)[Window::StyleBrush::FrameCursor]);
    }
}

// Leaves x and y untouched when it returns false. The receiver is changed before the object area's
// handler runs, so that the handler finds itself pressed. With the ruler's top at 50 and the
// area's at 74, y 10 becomes -14, so the area must accept points above itself.
bool TimeGaugeControl::handOver(int32_t& x, int32_t& y)
{
    if (!objectArea || !mouseService || mouseService->pressedReceiver != this)
        return false;
    mouseService->pressedReceiver = objectArea;
    x += visibleRect.x - objectArea->visibleRect.x;
    y += visibleRect.y - objectArea->visibleRect.y;
    return true;
}

void TimeGaugeControl::procLButtonDown(int32_t x, int32_t y)
{
    if (handOver(x, y))
        objectArea->procLButtonDown(x, y);
}

void TimeGaugeControl::procRButtonDown(int32_t x, int32_t y)
{
    if (handOver(x, y))
        objectArea->procRButtonDown(x, y);
}

// A wheel turn has no pressed control, so the point is moved without handOver.
void TimeGaugeControl::procMouseWheel(int32_t x, int32_t y, int32_t delta)
{
    if (!objectArea)
        return;
    objectArea->procMouseWheel(x + visibleRect.x - objectArea->visibleRect.x,
                               y + visibleRect.y - objectArea->visibleRect.y, delta);
}

void TimeGaugeControl::clearFrameSelection()
{
    Edit::Scene& scene = *editService_->currentScene();
    // Only a fully cleared selection returns early, without repaint or event. One with a single
    // end set is not painted, yet it is still reset here.
    if (scene.frameSelectionStart == -1 && scene.frameSelectionEnd == -1)
        return;
    scene.frameSelectionStart = scene.frameSelectionEnd = -1;
    // The scene is changed before the repaint and the event, so both see the cleared range.
    procPaint();
    if (Event::EventService* events = System::Singleton<Event::EventService>::instance())
        events->notify<Event::EventList::FrameSelection>(-1, -1);
}

// The clear item is enabled only when both ends are set. Its action fetches the scene again and
// does not keep the reference used here.
void TimeGaugeControl::procContextMenu(int32_t, int32_t)
{
    const Edit::Scene& scene = *editService_->currentScene();
    Window::PopupMenu menu;
    menu.insertItem(Window::translate(Translate::TranslateMap::Menu, L"フレーム範囲選択を解除"),
                    [this] { clearFrameSelection(); })
        .setEnabled(scene.frameSelectionStart >= 0 && scene.frameSelectionEnd >= 0);
    menu.insertSeparator();
    panel.buildOptionMenu(menu);
    menu.show();
}

} // namespace Component
