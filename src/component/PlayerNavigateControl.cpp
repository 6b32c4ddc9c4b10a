/*
 * Runs the preview's navigation bar, with its time counter, track bar, playback, frame, section
 * and range buttons, and volume and zoom buttons. User input goes out to the movie player, the
 * edit service, an EditCommand or the preview, and state comes back through the listeners the
 * constructor registers. Most of these lead to updatePosition, which compares the current scene
 * with what the track bar holds and repaints the counter alone when nothing differs. Frame
 * selections pass through setSelection, where -1 stands for no selection.
 */
#include "component/PlayerNavigateControl.h"

#include "media/IconLines.h"
#include "component/EditComponent.h"
#include "component/PreviewControl.h"
#include "edit/EditCommand.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "event/EventService.h"
#include "media/XAudio2Service.h"
#include "render/Nearest.h"
#include "resource/TextLayout.h"
#include "system/Singleton.h"
#include "window/Menu.h"
#include "window/MouseCursor.h"
#include "window/StyleBrushList.h"
#include "window/ToolTips.h"
#include "window/WindowCanvas.h"

#include <QAction>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cwchar>

namespace Component {

namespace {

constexpr int32_t MaximumVolume = 100;
constexpr int32_t VolumeMenuStep = 10;
// Zoom per two pixels of drag.
constexpr double ZoomStepFactor = 1.01;

// The button icons in the unit square, y downward.
const float playTriangle[6] = {0.3f, 0.2f, 0.3f, 0.8f, 0.75f, 0.5f};
const float stopSquare[4] = {0.25f, 0.25f, 0.75f, 0.75f};
const float previousTriangle[6] = {0.6f, 0.2f, 0.6f, 0.8f, 0.2f, 0.5f};
const float previousBar[4] = {0.7f, 0.2f, 0.8f, 0.8f};
const float nextTriangle[6] = {0.4f, 0.2f, 0.4f, 0.8f, 0.8f, 0.5f};
const float nextBar[4] = {0.2f, 0.2f, 0.3f, 0.8f};
const float rangeStartTriangle[6] = {0.25f, 0.5f, 0.55f, 0.2f, 0.55f, 0.8f};
const float rangeEndTriangle[6] = {0.75f, 0.5f, 0.45f, 0.2f, 0.45f, 0.8f};

Media::Icon icon(const float* triangle, const float* rectangle, const std::vector<Media::IconSegment>* segments)
{
    Media::Icon out;
    out.triangle = triangle;
    out.rectangle = rectangle;
    out.segments = segments;
    return out;
}

} // namespace

// ---------------------------------------------------------------- counter

std::wstring TimeCounterControl::formatTime(double seconds)
{
    // The sign is printed separately, so the divisions work on a non-negative value. Hundredths
    // are cut off, not rounded. For -3725.5 the whole part 3725 splits into 1 hour, 2 minutes and
    // 5 seconds, giving -01:02:05.50.
    const double a = std::fabs(seconds);
    const int64_t whole = int64_t(a);
    const int64_t hundredths = int64_t(a * 100.0) % 100;
    wchar_t text[64];
    std::swprintf(text, std::size(text), L"%ls%02lld:%02lld:%02lld.%02lld", seconds < 0 ? L"-" : L"",
                  (long long)(whole / 3600), (long long)(whole % 3600 / 60), (long long)(whole % 60),
                  (long long)hundredths);
    return text;
}

// Measures a sample text in the counter's font. It needs no counter object, because the bar's
// constructor uses the width to place the counter and the track bar before they exist.
int32_t TimeCounterControl::textWidth()
{
    Resource::FontResource fonts;
    auto format = fonts.textFormats->formats[Resource::TextFormatList::PreviewTime].format.createResource();
    Resource::TextLayout layout;
    layout.layout.set(Resource::TextLayout::create(format, L"00:00:00.00"));
    return int32_t(std::ceil(layout.getMetrics().width));
}

void TimeCounterControl::procPaint()
{
    if (!canPaint())
        return;
    ControlScope scope(*this);
    fillRectangle(0, 0, float(controlRect.width), float(controlRect.height),
                  (*styleBrushes)[Window::StyleBrush::Background]);
    const Edit::Scene& scene = *editService_->currentScene();
    // During playback the counter follows playStartFrame instead of the cursor, the same choice
    // updatePosition makes for the track bar.
    const int32_t frame = scene.playing ? scene.playStartFrame : scene.cursorFrame;
    // The rate over the scale is frames per second: frame 45 at rate 30 and scale 1 is 1.5
    // seconds, shown as 00:00:01.50. The lower bound of 1 prevents a division by zero.
    const double t = double(frame) * double(scene.videoScale) / double(std::max(scene.videoRate, 1));
    auto format = textFormats->formats[Resource::TextFormatList::PreviewTime].format.createResource();
    Resource::TextLayout layout;
    layout.layout.set(Resource::TextLayout::create(format, formatTime(t)));
    const auto metrics = layout.getMetrics();
    const int32_t x = (controlRect.width - int32_t(std::ceil(metrics.width))) / 2;
    const int32_t y = (controlRect.height - int32_t(std::ceil(metrics.height))) / 2;
    DrawScope clip(*this, 0, 0, controlRect.width, controlRect.height, false);
    target->drawTextLayout({float(origin.x + x), float(origin.y + y)}, *layout.layout.createResource(),
                           (*styleBrushes)[Window::StyleBrush::Text]);
}

// ---------------------------------------------------------------- volume

PlayerVolumeButton::PlayerVolumeButton(Window::WindowControl* parent, int32_t x, int32_t y, int32_t w, int32_t h)
    : VolulmeButtonControl(parent, x, y, w, h)
{
    contextMenu = true;
    bitmap = &(*styleBitmaps)[Window::StyleBitmap::Speaker];
    setToolTipText(L"プレビュー再生の音量を変更");
}

int32_t PlayerVolumeButton::getValue()
{
    return moviePlayer ? moviePlayer->volume : MaximumVolume;
}

std::wstring PlayerVolumeButton::getValueText()
{
    return std::to_wstring(getValue()) + L"%";
}

void PlayerVolumeButton::setVolume(int32_t value)
{
    if (!moviePlayer)
        return;
    // The value is clamped first and then handed to the sound service, so both get the same
    // volume; the service may not exist.
    moviePlayer->volume = std::clamp(value, 0, MaximumVolume);
    if (auto* sound = System::Singleton<Media::XAudio2Service>::instance())
        sound->setVolume(moviePlayer->volume);
}

void PlayerVolumeButton::setValue(int32_t start, int32_t delta)
{
    setVolume(start + delta);
}

void PlayerVolumeButton::procContextMenu(int32_t, int32_t)
{
    Window::PopupMenu menu;
    for (int32_t v = 0; v <= MaximumVolume; v += VolumeMenuStep) {
        wchar_t text[16];
        std::swprintf(text, std::size(text), L"%d%%", v);
        const Window::MenuItem item = menu.insertItem(text, [this, v] { setVolume(v); });
        // The entries go from 0 to 100 in tens, so a volume of 55 checks none of them.
        item.setChecked(v == getValue());
    }
    menu.show();
}

// ---------------------------------------------------------------- zoom

ZoomButtonControl::ZoomButtonControl(PreviewControl& view, Window::WindowControl* parent, int32_t x, int32_t y,
                                     int32_t w, int32_t h)
    : BitmapButtonControl(parent, x, y, w, h), view(view)
{
    contextMenu = true;
    rightButton = true;
    bitmap = &(*styleBitmaps)[Window::StyleBitmap::ZoomIn];
    setToolTipText(L"プレビュー表示の拡大率を変更");
}

int32_t ZoomButtonControl::dragZoom(int32_t start, int32_t dy)
{
    // Two pixels make one step, and a negative dy, an upward drag, zooms in. From 100, dy = -20
    // gives e = 10 and 100 * 1.01^10 = 110.46, so 110. Integer division drops an odd pixel: dy = 1
    // gives no step.
    const int32_t e = -(dy / 2);
    int32_t z = Render::nearest(double(start) * std::pow(ZoomStepFactor, double(e)));
    // At small zooms one percent is lost in rounding, so a real step is made to move by 1: from
    // 10, dy = -4 gives 10.2, which rounds back to 10 and becomes 11.
    if (z == start && e != 0)
        z = e > 0 ? start + 1 : start - 1;
    return std::clamp(z, MinimumZoom, MaximumZoom);
}

void ZoomButtonControl::showZoom()
{
    showToolTip(view.zoom == 0 ? std::wstring(fitZoomText) : std::to_wstring(view.zoom) + L"%");
}

void ZoomButtonControl::procLButtonDown(int32_t x, int32_t y)
{
    // Both mouse buttons share procMouseDrag; scrollDrag tells it whether to zoom or to scroll, so
    // it is set before the drag starts.
    scrollDrag = false;
    startDrag(x, y, &Window::MouseCursor::program143);
    startZoom = view.zoom;
    procPaint();
    showZoom();
}

void ZoomButtonControl::procRButtonDown(int32_t x, int32_t y)
{
    scrollDrag = true;
    startDrag(x, y, &Window::MouseCursor::move);
    startScrollX = view.horizontalBar.visibleStart;
    startScrollY = view.verticalBar.visibleStart;
}

void ZoomButtonControl::procMouseDrag(int32_t dx, int32_t dy)
{
    if (scrollDrag) {
        // The scroll position moves against the pointer, so the picture follows the drag: from
        // 100, dx = 30 gives 70.
        view.setScrollPosition(startScrollX - dx, startScrollY - dy);
        return;
    }
    // A zoom of 0 means fit, and multiplying it would stay at 0, so a drag begun in fit mode works
    // from the percentage the fit stands for.
    const int32_t from = startZoom != 0 ? startZoom : view.getFitZoom();
    view.setZoom(dragZoom(from, dy));
    showZoom();
}

void ZoomButtonControl::procPressEnd()
{
    scrollDrag = false;
    Window::ToolTips::hide();
    procPaint();
}

void ZoomButtonControl::procContextMenu(int32_t, int32_t)
{
    Window::PopupMenu menu;
    view.addZoomMenuItems(menu);
    menu.show();
}

// ---------------------------------------------------------------- bar

PlayerNavigateControl::PlayerNavigateControl(PreviewControl& view, Window::WindowControlContainer* container,
                                             int32_t height)
    : WindowControlRenderTarget(container, 0, -height, 0, height), barHeight(height),
      inner(this, 6, 0, -6, 0), counter(&inner, 0, 0, TimeCounterControl::textWidth() + 2, 0),
      trackBar(container, 6 + TimeCounterControl::textWidth() + 2 + 8, -height, 76 - 10 * height - 6, height),
      buttonStrip(&inner, 82 - 10 * height, 6, 28 - 2 * height, -6),
      playButton(&buttonStrip, 0, 0, height - 12, 0), stopButton(&buttonStrip, height - 6, 0, height - 12, 0),
      previousFrameButton(&buttonStrip, 2 * height - 12, 0, height - 12, 0,
                          icon(previousTriangle, previousBar, nullptr)),
      nextFrameButton(&buttonStrip, 3 * height - 18, 0, height - 12, 0, icon(nextTriangle, nextBar, nullptr)),
      previousSectionButton(&buttonStrip, 4 * height - 24, 0, height - 12, 0),
      nextSectionButton(&buttonStrip, 5 * height - 30, 0, height - 12, 0),
      rangeStartButton(&buttonStrip, 6 * height - 36, 0, height - 12, 0),
      rangeEndButton(&buttonStrip, 7 * height - 42, 0, height - 12, 0),
      volumeStrip(&inner, 34 - 2 * height, 10, 0, -10), volumeButton(&volumeStrip, 0, 0, height - 20, 0),
      zoomButton(view, &volumeStrip, height - 14, 0, height - 20, 0)
{
    // The offsets in the initialisers depend on each other. The strip's buttons are height - 12
    // wide with gaps of 6, so at height 40 they are 28 wide and 34 apart, and the eighth ends at 7
    // * 34 + 28 = 266. That is the distance between the strip's two offsets, -318 and -52. Adding
    // a button means moving these and the track bar's right offset together.
    contextMenu = true;
    playButton.icon = icon(playTriangle, nullptr, nullptr);
    stopButton.icon = icon(nullptr, stopSquare, nullptr);
    previousSectionButton.icon = icon(nullptr, nullptr, &Media::iconLines().doubleChevronLeft);
    nextSectionButton.icon = icon(nullptr, nullptr, &Media::iconLines().doubleChevronRight);
    rangeStartButton.icon = icon(rangeStartTriangle, nullptr, &Media::iconLines().barLineRight);
    rangeEndButton.icon = icon(rangeEndTriangle, nullptr, &Media::iconLines().lineLeftBar);
    // The buttons lie on the bar's background, and each repaints it first:
    // a changed icon (play and pause) must not be drawn over the old one.
    for (Control::IconButtonControl* button :
         std::initializer_list<Control::IconButtonControl*>{&playButton, &stopButton, &previousFrameButton,
                                                             &nextFrameButton, &previousSectionButton,
                                                             &nextSectionButton, &rangeStartButton, &rangeEndButton})
        button->backgroundBrush = &(*styleBrushes)[Window::StyleBrush::Background];
    playButton.setToolTipText(L"プレビュー再生");
    stopButton.setToolTipText(L"プレビュー停止");
    previousFrameButton.setToolTipText(L"前のフレームに移動");
    nextFrameButton.setToolTipText(L"次のフレームに移動");
    previousSectionButton.setToolTipText(L"前のセクションに移動");
    nextSectionButton.setToolTipText(L"次のセクションに移動");
    rangeStartButton.setToolTipText(L"範囲選択の開始フレームに設定");
    rangeEndButton.setToolTipText(L"範囲選択の終了フレームに設定");

    playButton.setClickCallback([this](Control::ButtonControl*) {
        if (!moviePlayer)
            return;
        // stop(false) pauses and stop(true) stops, as the context menu's entries show, so this
        // button toggles between play and pause.
        if (moviePlayer->isPlaying())
            moviePlayer->stop(false);
        else
            moviePlayer->play(false);
    });
    stopButton.setClickCallback([this](Control::ButtonControl*) {
        if (moviePlayer)
            moviePlayer->stop(true);
    });
    previousFrameButton.setClickCallback([this](Control::ButtonControl*) { stepFrame(-1); });
    nextFrameButton.setClickCallback([this](Control::ButtonControl*) { stepFrame(1); });
    previousSectionButton.setClickCallback(
        [this](Control::ButtonControl*) { Edit::EditCommand(*editService_).movePrevSection(); });
    nextSectionButton.setClickCallback(
        [this](Control::ButtonControl*) { Edit::EditCommand(*editService_).moveNextSection(); });
    rangeStartButton.setClickCallback([this](Control::ButtonControl*) { setRangeStart(); });
    rangeEndButton.setClickCallback([this](Control::ButtonControl*) { setRangeEnd(); });
    trackBar.positionCallback = [this](Control::TrackBarControl*, int32_t value, int32_t) {
        editService_->setCurrentFrame(value);
    };

    if (Event::EventService* events = eventService()) {
        using Event::EventList;
        events->addListener<EventList::PlaybackChanged>(this, [this](bool playing) { updatePlayButton(playing); });
        events->addListener<EventList::VisibleRange>(this, [this](int, int) { updatePosition(); });
        events->addListener<EventList::FrameSelection>(this, [this](int, int) { updatePosition(); });
        events->addListener<EventList::CurrentFrame>(this, [this](int) { updatePosition(); });
        events->addListener<EventList::FocusObject>(this, [this](const Event::ObjectPointer&) { updateButtons(); });
        events->addListener<EventList::ObjectChanged>(this, [this](const Event::ObjectPointer&) { updatePosition(); });
        events->addListener<EventList::CurrentScene>(this, [this](int) { updatePosition(); });
    }
    updatePosition();
}

PlayerNavigateControl::~PlayerNavigateControl() = default;

void PlayerNavigateControl::procPaint()
{
    if (!canPaint())
        return;
    ControlScope scope(*this);
    fillRectangle(0, 0, float(controlRect.width), float(controlRect.height),
                  (*styleBrushes)[Window::StyleBrush::Background]);
    // The children come after the background fill, which would otherwise cover them. inner and the
    // two strips are not listed; the controls inside them are painted directly.
    for (Window::WindowControl* child : std::initializer_list<Window::WindowControl*>{
             &counter, &trackBar, &playButton, &stopButton, &previousFrameButton, &nextFrameButton,
             &previousSectionButton, &nextSectionButton, &rangeStartButton, &rangeEndButton, &volumeButton,
             &zoomButton})
        child->procPaint();
}

void PlayerNavigateControl::updatePlayButton(bool playing)
{
    // The icon shows what a click will do next, two bars for pause or the triangle for play, and
    // is set before the repaint.
    playButton.icon =
        playing ? icon(nullptr, nullptr, &Media::iconLines().twoBars) : icon(playTriangle, nullptr, nullptr);
    playButton.setToolTipText(playing ? L"プレビュー一時停止" : L"プレビュー再生");
    playButton.procPaint();
}

void PlayerNavigateControl::updatePosition()
{
    const Edit::Scene& scene = *editService_->currentScene();
    const int32_t last = scene.lastFrame;
    const bool playing = scene.playing;
    const int32_t position = playing ? scene.playStartFrame : scene.cursorFrame;
    const int32_t bandStart = playing ? 0 : int32_t(scene.displayFrame);
    const int32_t bandEnd = playing ? 0 : scene.displayFrame + scene.displayFrameCount;
    // These tests clamp just as the assignments below do. With last = 100, a cursor at 120 is held
    // as 100, and comparing the raw 120 would report a change on each call. firstEnd is tested
    // last because its limits use the stored firstStart.
    if (trackBar.position == std::clamp(position, 0, std::max(last, 0)) && trackBar.rangeMaximum == last &&
        trackBar.firstStart == std::clamp(bandStart, 0, std::max(last, 0)) &&
        trackBar.secondStart == scene.frameSelectionStart && trackBar.secondEnd == scene.frameSelectionEnd &&
        trackBar.firstEnd == std::clamp(bandEnd, trackBar.firstStart, std::max(last, trackBar.firstStart))) {
        counter.procPaint();
        return;
    }
    trackBar.setLength(last);
    trackBar.position = std::clamp(position, trackBar.rangeMinimum, trackBar.rangeMaximum);
    const int32_t first = std::clamp(bandStart, 0, std::max(last, 0));
    // std::clamp needs a lower limit no greater than the upper one, so the upper limit is raised
    // to first. With last 100, displayFrame 80 and a count of 50, the band is 80 to 100.
    trackBar.setFirstRange(first, std::clamp(bandEnd, first, std::max(last, first)));
    trackBar.setSecondRange(scene.frameSelectionStart, scene.frameSelectionEnd);
    trackBar.procMove();
    trackBar.procPaint();
    counter.procPaint();
    updateButtons();
}

void PlayerNavigateControl::updateButtons()
{
    const Edit::Scene& scene = *editService_->currentScene();
    // The frame buttons are disabled at the two ends of the scene, and the section buttons when
    // there is no focus object. For an object from 10 to 50, a cursor at 10 enables just the next
    // section button, 50 just the previous one, and 30 both.
    const int32_t f = scene.cursorFrame, n = scene.lastFrame;
    const Edit::ObjectPtr& focus = scene.focusObject;
    auto set = [](Control::ButtonControl& button, bool enabled) {
        if (button.enabled == enabled)
            return;
        button.enabled = enabled;
        button.procPaint();
    };
    set(previousFrameButton, f != 0);
    set(nextFrameButton, f != n);
    set(previousSectionButton, focus && focus->start < f);
    set(nextSectionButton, focus && f < focus->end);
}

void PlayerNavigateControl::stepFrame(int32_t step)
{
    editService_->setCurrentFrame(editService_->currentScene()->cursorFrame + step);
}

void PlayerNavigateControl::setSelection(int32_t start, int32_t end)
{
    // The timeline owns the frame selection: it stores it, redraws its ruler
    // and tells the listeners, as for a selection made on the timeline.
    if (EditComponent* timeline = EditComponent::instance()) {
        timeline->setFrameSelection(start, end);
        return;
    }
    Edit::Scene& scene = *editService_->currentScene();
    // A reversed pair is put in order, 50 and 20 becoming 20 and 50. The test on end keeps a -1
    // from being swapped into the start.
    if (start > end && end >= 0)
        std::swap(start, end);
    if (scene.frameSelectionStart == start && scene.frameSelectionEnd == end)
        return;
    scene.frameSelectionStart = start;
    scene.frameSelectionEnd = end;
    // The scene is written before the event is sent, because the bar's own listener ignores the
    // event's arguments and reads the scene.
    editService_->notifyFrameSelection(start, end);
}

void PlayerNavigateControl::setRangeStart()
{
    const Edit::Scene& scene = *editService_->currentScene();
    const int32_t f = std::max(scene.cursorFrame, 0), n = scene.lastFrame;
    const int32_t end = scene.frameSelectionEnd;
    // The current end is kept when it is not before the cursor. With the cursor at 30, an end of
    // 50 gives 30 to 50, while an end of 20, or -1 for none, gives 30 to lastFrame.
    if (end >= 0 && end >= f)
        setSelection(f, end);
    else
        setSelection(f, n);
}

void PlayerNavigateControl::setRangeEnd()
{
    const Edit::Scene& scene = *editService_->currentScene();
    const int32_t f = std::max(scene.cursorFrame, 0);
    const int32_t start = scene.frameSelectionStart;
    // The mirror case of setRangeStart: with the cursor at 50, a start of 20 gives 20 to 50, while
    // 60, or -1 for none, gives 0 to 50.
    if (start >= 0 && start <= f)
        setSelection(start, f);
    else
        setSelection(0, f);
}

void PlayerNavigateControl::clearRange()
{
    // -1 fails the >= 0 tests in setRangeStart, setRangeEnd and procContextMenu, which is how they
    // see that nothing is selected.
    setSelection(-1, -1);
}

void PlayerNavigateControl::procContextMenu(int32_t, int32_t)
{
    const bool playing = moviePlayer && moviePlayer->isPlaying();
    const Edit::Scene& scene = *editService_->currentScene();
    Window::PopupMenu menu;
    // The actions use moviePlayer without a test, so the enabled state is what stops them from
    // running when there is no player. playing is false in that case, which disables pause and
    // stop too.
    menu.insertItem(L"再生", [this] { moviePlayer->play(false); }).setEnabled(moviePlayer && !playing);
    menu.insertItem(L"一時停止", [this] { moviePlayer->stop(false); }).setEnabled(playing);
    menu.insertItem(L"停止", [this] { moviePlayer->stop(true); }).setEnabled(playing);
    menu.insertSeparator();
    menu.insertItem(L"再生バッファの最大まで取得して再生", [this] { moviePlayer->play(true); })
        .setEnabled(moviePlayer && !playing);
    menu.insertSeparator();
    menu.insertItem(L"指定時間に移動", [this] { Edit::EditCommand(*editService_).moveToSpecifiedTime(); });
    menu.insertItem(L"フレーム範囲選択を解除", [this] { clearRange(); })
        .setEnabled(scene.frameSelectionStart >= 0 && scene.frameSelectionEnd >= 0);
    menu.show();
}

} // namespace Component
