// The preview panel against a real project: the frame it shows, its zoom
// and scrolling, handles dragged in it, playback from its player bar,
// files dropped on it, and a main thread that never waits for a render.
#include "PreviewFixture.h"

#include "component/EditComponent.h"
#include "component/TimeGaugeControl.h"
#include "dialog/MessageBox.h"

#include "support/Screenshots.h"
#include "support/TempDir.h"
#include "support/WidgetDriver.h"
#include "window/ToolTips.h"
#include "window/WindowCanvas.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <future>
#include <thread>

namespace {

using Test::PreviewFixture;
using Test::runUntil;

// Gives the click point for a control in canvas coordinates. Halves are rounded down: x 10 with
// width 25 gives 22.
QPoint centreOf(const Window::Rect& r)
{
    return QPoint(r.x + r.width / 2, r.y + r.height / 2);
}

using ::Test::canvasPoint;
using ::Test::near;

TEST(PreviewEditComponent, ShowsTheRenderedFrameOfTheCurrentScene)
{
    PreviewFixture fx;
    fx.addSquare(0, "20a0ff", 100);
    ASSERT_TRUE(fx.showCurrentFrame());
    auto& panel = fx.panel();
    ASSERT_TRUE(panel.view->bitmap);

    // What the panel shows is the frame a direct render of the scene gives.
    const QImage direct = fx.directRender(0);
    ASSERT_EQ(direct.size(), QSize(PreviewFixture::SceneWidth, PreviewFixture::SceneHeight));
    EXPECT_TRUE(near(direct.pixel(160, 90), 0xFF20A0FF, 1));
    EXPECT_TRUE(near(direct.pixel(5, 5), 0xFF000000, 1));
    // Both sides are brought to the same format without alpha first, so the comparison is about
    // the colours alone.
    EXPECT_EQ(panel.view->bitmap->image().convertToFormat(QImage::Format_RGB32),
              direct.convertToFormat(QImage::Format_RGB32));

    // On screen: the frame fitted into the view, the square at its centre.
    const QImage screen = fx.system.canvas()->grab().toImage();
    const auto r = panel.view->getImageRect();
    // Beside the centre, where the focus object's cross is drawn.
    EXPECT_TRUE(near(screen.pixel(canvasPoint(panel, (r.left + r.right) / 2 + 20, (r.top + r.bottom) / 2 + 20)),
                     0xFF20A0FF, 2));
    // Three pixels in from the corner is inside the image but well outside the square, so the
    // scene's black background must show.
    EXPECT_TRUE(near(screen.pixel(canvasPoint(panel, r.left + 3, r.top + 3)), 0xFF000000, 2));
    ::Test::saveScreenshot(screen, "preview-panel");
    ::Test::saveScreenshot(fx.system.canvas()->grab(QRect(panel.playerBar->controlRect.x, panel.playerBar->controlRect.y,
                                                        panel.playerBar->controlRect.width,
                                                        panel.playerBar->controlRect.height))
                             .toImage(),
                         "player-bar");
}

TEST(PreviewEditComponent, ZoomPlacesTheImageAndScrollBarsFollow)
{
    PreviewFixture fx;
    fx.addSquare(0, "ffffff", 60);
    ASSERT_TRUE(fx.showCurrentFrame());
    auto& panel = fx.panel();
    Component::PreviewControl& view = *panel.view;
    const int wv = view.inner.controlRect.width, hv = view.inner.controlRect.height;
    // The view has to be larger than the scene, or the 100 % case below would need scroll bars.
    // The factors of two cancel out, leaving the plain scene width.
    ASSERT_GT(wv, 2 * PreviewFixture::SceneWidth / 2);
    ASSERT_GT(hv, PreviewFixture::SceneHeight);

    // Fit: one side fills the view, the other is centred; no bars.
    panel.displayZoom = 0;
    // The rectangle is asked for before the scrolling flag is read, here and at each zoom below,
    // because working it out is also what brings the flag and the bars up to date.
    auto fit = view.getImageRect();
    EXPECT_FALSE(view.scrolling);
    // Compares the two side ratios by cross multiplication, in 64 bits so the products cannot
    // overflow. For example, a 320 x 180 scene in a 640 x 400 view gives 128000 > 115200, so the
    // width is the limit.
    const bool widthLimits = int64_t(PreviewFixture::SceneWidth) * hv > int64_t(PreviewFixture::SceneHeight) * wv;
    if (widthLimits) {
        EXPECT_FLOAT_EQ(fit.right - fit.left, float(wv));
        // The top margin equals the bottom one, which is what centred means here.
        EXPECT_FLOAT_EQ(fit.top, float(hv) - fit.bottom);
    } else {
        EXPECT_FLOAT_EQ(fit.bottom - fit.top, float(hv));
        EXPECT_FLOAT_EQ(fit.left, float(wv) - fit.right);
    }
    // The fit zoom is a whole percentage, each side rounded down and the smaller one taken. With
    // 320 x 180 in 640 x 400 the sides give 200 and 222, so the result is 200.
    EXPECT_EQ(view.getFitZoom(), std::min(hv * 100 / PreviewFixture::SceneHeight, wv * 100 / PreviewFixture::SceneWidth));

    // 100 %: smaller than the view, centred without bars.
    panel.displayZoom = 100;
    auto actual = view.getImageRect();
    EXPECT_FALSE(view.scrolling);
    // The margin is halved as an integer before the conversion, so the image starts on a whole
    // pixel: a leftover of 321 gives 160, not 160.5.
    EXPECT_FLOAT_EQ(actual.left, float((wv - PreviewFixture::SceneWidth) / 2));
    EXPECT_FLOAT_EQ(actual.right - actual.left, float(PreviewFixture::SceneWidth));

    // 800 %: larger than the view: bars on, starting centred on the image.
    panel.displayZoom = 800;
    auto zoomed = view.getImageRect();
    ASSERT_TRUE(view.scrolling);
    const int contentW = PreviewFixture::SceneWidth * 8, contentH = PreviewFixture::SceneHeight * 8;
    // The bars count in zoomed pixels, so at 800 % their range is eight times the scene's size.
    EXPECT_EQ(view.horizontalBar.rangeMaximum, contentW);
    EXPECT_EQ(view.verticalBar.rangeMaximum, contentH);
    // One pixel of tolerance covers the rounding when the leftover is halved.
    EXPECT_NEAR(view.horizontalBar.visibleStart, (contentW - view.imageControl.controlRect.width) / 2, 1);
    // The image is placed at the negative scroll position: scrolling right by 100 puts its left
    // edge at -100.
    EXPECT_FLOAT_EQ(zoomed.left, -float(view.horizontalBar.visibleStart));
    EXPECT_FLOAT_EQ(zoomed.top, -float(view.verticalBar.visibleStart));
    fx.system.canvas()->repaint();
    ::Test::saveScreenshot(fx.system.canvas()->grab().toImage(), "preview-zoomed");

    // A right drag on the zoom button scrolls the view by the drag.
    QWidget* canvas = fx.system.canvas();
    // The zoom button lies outside the image, so the drag works from the player bar while the view
    // is what moves.
    const QPoint zoomAt = centreOf(panel.playerBar->zoomButton.visibleRect);
    const int startX = view.horizontalBar.visibleStart, startY = view.verticalBar.visibleStart;
    QTest::mousePress(canvas, Qt::RightButton, {}, zoomAt);
    QTest::mouseMove(canvas, zoomAt + QPoint(-10, 0));
    // Both positions are offsets from the press, so the whole drag is 30 left and 12 up, not the
    // sum of the two moves.
    QTest::mouseMove(canvas, zoomAt + QPoint(-30, -12));
    QTest::mouseRelease(canvas, Qt::RightButton, {}, zoomAt + QPoint(-30, -12));
    // The content follows the mouse: dragging left and up raises the scroll positions by the same
    // number of pixels.
    EXPECT_EQ(view.horizontalBar.visibleStart, startX + 30);
    EXPECT_EQ(view.verticalBar.visibleStart, startY + 12);
    EXPECT_FLOAT_EQ(view.getImageRect().left, -float(startX + 30));
    // Scrolling stops at the end of the content.
    view.setScrollPosition(1000000, -50);
    // The largest position is the content's width less the visible width, so the image's right
    // edge stops at the view's edge. The negative vertical position is cut to 0.
    EXPECT_EQ(view.horizontalBar.visibleStart, contentW - view.imageControl.controlRect.width);
    EXPECT_EQ(view.verticalBar.visibleStart, 0);

    // Back to fit: the bars go.
    panel.displayZoom = 0;
    // Called for its effect on the scrolling flag; the rectangle itself is not needed.
    view.getImageRect();
    EXPECT_FALSE(view.scrolling);
}

TEST(PreviewEditComponent, ZoomButtonDragStepsTheZoom)
{
    struct Case {
        int start;
        // Vertical distance from the press in pixels. Negative is up, and up zooms in.
        int dy;
        int expected;
    };
    // Two pixels up from 20: 20 x 1.01 rounds back to 20, so one step is
    // forced; the zoom stays within 10 .. 4000.
    for (const Case c : {Case{20, -2, 21}, Case{20, 2, 19}, Case{10, 40, 10}, Case{3990, -400, 4000},
                         Case{100, -20, 110}, Case{200, 0, 200}})
        EXPECT_EQ(Component::ZoomButtonControl::dragZoom(c.start, c.dy), c.expected) << c.start << " " << c.dy;

    PreviewFixture fx;
    fx.addSquare(0, "ffffff", 60);
    ASSERT_TRUE(fx.showCurrentFrame());
    auto& panel = fx.panel();
    QWidget* canvas = fx.system.canvas();
    const QPoint at = centreOf(panel.playerBar->zoomButton.visibleRect);
    panel.displayZoom = 20;
    QTest::mousePress(canvas, Qt::LeftButton, {}, at);
    QTest::mouseMove(canvas, at + QPoint(0, -10));
    // Ten pixels up are five steps, about five percent of 20, which gives 21.
    EXPECT_EQ(panel.displayZoom, 21);
    EXPECT_EQ(Window::ToolTips::text(), L"21%");
    QTest::mouseMove(canvas, at + QPoint(0, -400));
    // The expected value is worked out from 20, the zoom at the press, and the full distance.
    // Continuing from the 21 reached by the first move would count that part twice.
    EXPECT_EQ(panel.displayZoom, Component::ZoomButtonControl::dragZoom(20, -400));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, at + QPoint(0, -400));
    // The percentage is shown for the length of the drag only.
    EXPECT_FALSE(Window::ToolTips::isShown());

    // From fit the drag starts at the zoom that fits.
    panel.displayZoom = 0;
    // A stored zoom of 0 stands for fit and cannot be scaled, so the drag needs the actual
    // percentage as its starting value.
    const int fit = panel.view->getFitZoom();
    QTest::mousePress(canvas, Qt::LeftButton, {}, at);
    QTest::mouseMove(canvas, at + QPoint(0, 10));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, at + QPoint(0, 10));
    EXPECT_EQ(panel.displayZoom, Component::ZoomButtonControl::dragZoom(fit, 10));
}

TEST(PreviewEditComponent, DraggingTheMoveHandleMovesTheObjectAsOneUndoStep)
{
    PreviewFixture fx;
    auto object = fx.addSquare(0, "20a0ff", 100);
    ASSERT_TRUE(fx.showCurrentFrame());
    auto& panel = fx.panel();
    auto& image = panel.view->imageControl;
    // The handles belong to the frame shown, so the test cannot go on without them.
    ASSERT_FALSE(image.anchors.items.empty());
    const auto r = panel.view->getImageRect();
    // Scene units per canvas pixel. If a scene 320 wide is drawn 640 pixels wide this is 0.5, and
    // a drag of 40 pixels moves the object by 20 units.
    const double perPixelX = PreviewFixture::SceneWidth / double(r.right - r.left);
    const double perPixelY = PreviewFixture::SceneHeight / double(r.bottom - r.top);

    QWidget* canvas = fx.system.canvas();
    const QPoint start = canvasPoint(panel, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    QTest::mouseMove(canvas, start);
    // On a window server the move arrives through the server.
    ASSERT_TRUE(runUntil([&] { return image.hover.item != nullptr; }));
    EXPECT_EQ(image.hover.targetId, Anchor::TargetPosition);
    // The press comes only after the hover has settled on the position handle; otherwise the drag
    // could start on something else.
    QTest::mousePress(canvas, Qt::LeftButton, {}, start);
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(canvas, start + QPoint(10 * step, 5 * step));
    // The release is at the point of the fourth move, 40 right and 20 down, so it adds no movement
    // of its own.
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, start + QPoint(40, 20));

    auto& out = fx.output(object);
    const double movedX = out.x.getPointValue(0), movedY = out.y.getPointValue(0);
    EXPECT_NEAR(movedX, 40 * perPixelX, 1.0);
    EXPECT_NEAR(movedY, 20 * perPixelY, 1.0);
    // The object was selected for the drag only: a release without Ctrl
    // clears the click selection.
    EXPECT_FALSE(object->selected);

    // The frame shown afterwards has the square moved.
    ASSERT_TRUE(fx.showCurrentFrame());
    const QImage moved = panel.view->bitmap->image();
    // Object positions count from the middle of the scene, image pixels from its top left corner,
    // so half the scene size is added.
    const int cx = PreviewFixture::SceneWidth / 2 + int(std::lround(movedX));
    const int cy = PreviewFixture::SceneHeight / 2 + int(std::lround(movedY));
    // The square reaches 50 from its centre, so a point 45 away is just inside the moved square's
    // lower right corner.
    EXPECT_TRUE(near(moved.pixel(cx + 45, cy + 45), 0xFF20A0FF, 1));
    // The same distance from the old centre, at the upper left, was covered before the drag. It is
    // background now because the square moved right and down by more than 5.
    EXPECT_TRUE(near(moved.pixel(PreviewFixture::SceneWidth / 2 - 45, PreviewFixture::SceneHeight / 2 - 45),
                     0xFF000000, 1));

    // One undo step takes the whole drag back; redo gives it again.
    fx.undo.instance()->undo();
    // Exact comparison is meant: undo and redo put stored values back, they do not repeat the
    // drag's arithmetic.
    EXPECT_EQ(out.x.getPointValue(0), 0.0);
    EXPECT_EQ(out.y.getPointValue(0), 0.0);
    fx.undo.instance()->redo();
    EXPECT_EQ(out.x.getPointValue(0), movedX);
    EXPECT_EQ(out.y.getPointValue(0), movedY);
}

TEST(PreviewEditComponent, WheelStepsTheCurrentFrame)
{
    PreviewFixture fx;
    fx.addSquare(0, "20a0ff", 100);
    ASSERT_TRUE(fx.showCurrentFrame());
    auto& panel = fx.panel();
    QWidget* canvas = fx.system.canvas();
    const QPoint at = centreOf(panel.view->imageControl.visibleRect);
    struct Step {
        int delta;
        // The steps run one after another on the same scene, so each expected frame builds on the
        // one before.
        int frame;
    };
    // Up goes back, down forward; frame 0 is the floor.
    for (const Step s : {Step{-120, 1}, Step{-120, 2}, Step{120, 1}, Step{120, 0}, Step{120, 0}}) {
        ::Test::turnWheel(canvas, at, s.delta);
        EXPECT_EQ(fx.scene().cursorFrame, s.frame) << s.delta;
    }
}

TEST(PreviewEditComponent, PlayerBarPlaysWithTheNullSoundOutputAndStops)
{
    PreviewFixture fx;
    fx.addSquare(0, "20a0ff", 100);
    ASSERT_TRUE(fx.showCurrentFrame());
    auto& panel = fx.panel();
    auto& player = fx.renderService().player;
    QWidget* canvas = fx.system.canvas();
    std::vector<bool> states;
    int playbackFrames = 0;
    // Declared after the list and the counter its callbacks write to, so it is destroyed before
    // them.
    Event::EventInstance listener;
    fx.events.instance()->addListener<Event::EventList::PlaybackChanged>(&listener,
                                                                          [&](bool on) { states.push_back(on); });
    fx.events.instance()->addListener<Event::EventList::RenderedFrame>(
        &listener, [&](Render::RenderTaskType type, int) {
            // The same event also reports frames rendered for other purposes, which may have
            // handles, so those are passed over.
            if (type != Render::RenderTaskType::Playback)
                return;
            ++playbackFrames;
            // The panel shows the player's frame with no handles over it.
            EXPECT_TRUE(panel.view->bitmap);
            EXPECT_TRUE(panel.view->imageControl.anchors.items.empty());
        });

    // To the end: playback stops by itself and the cursor goes back to
    // where it began.
    fx.editService().setCurrentFrame(20);
    QTest::mouseClick(canvas, Qt::LeftButton, {}, centreOf(panel.playerBar->playButton.visibleRect));
    // Checked without waiting: the click itself must have started the player.
    ASSERT_TRUE(player.isPlaying());
    EXPECT_EQ(panel.playerBar->playButton.toolTipText, L"プレビュー一時停止");
    ASSERT_TRUE(runUntil([&] { return !player.isPlaying(); }));
    // Exactly one start and one stop are reported, so listeners can rely on the two coming in
    // pairs.
    EXPECT_EQ(states, (std::vector<bool>{true, false}));
    EXPECT_GT(playbackFrames, 0);
    // Running to the end returns the cursor to frame 20, unlike the pause below, which leaves it
    // on the frame reached.
    EXPECT_EQ(fx.scene().cursorFrame, 20);
    EXPECT_EQ(panel.playerBar->playButton.toolTipText, L"プレビュー再生");
    EXPECT_EQ(panel.levelMeter->level.levels[0], Render::LevelRecord::floor);

    // Paused with the play button: the cursor stays on the frame shown.
    fx.editService().setCurrentFrame(0);
    QTest::mouseClick(canvas, Qt::LeftButton, {}, centreOf(panel.playerBar->playButton.visibleRect));
    // Waits for at least three frames of progress. Playback may also run to its end first, so the
    // wait accepts that too instead of timing out.
    ASSERT_TRUE(runUntil([&] { return fx.scene().playStartFrame >= 3 || !player.isPlaying(); }));
    // Pausing can be checked only while the player still runs; a click after the end would start
    // it again.
    if (player.isPlaying()) {
        QTest::mouseClick(canvas, Qt::LeftButton, {}, centreOf(panel.playerBar->playButton.visibleRect));
        EXPECT_FALSE(player.isPlaying());
        EXPECT_GE(fx.scene().cursorFrame, 3);
        // playStartFrame moves along with playback, so after a pause it names the same frame as
        // the cursor.
        EXPECT_EQ(fx.scene().cursorFrame, fx.scene().playStartFrame);
    }
}

TEST(PreviewEditComponent, AMessageBoxOpenedWhileTheScenePlaysStopsPlaybackAndLocksTheWindow)
{
    PreviewFixture fx;
    fx.addSquare(0, "20a0ff", 100);
    ASSERT_TRUE(fx.showCurrentFrame());
    auto& panel = fx.panel();
    auto& player = fx.renderService().player;
    QWidget* canvas = fx.system.canvas();
    fx.editService().setCurrentFrame(0);
    QTest::mouseClick(canvas, Qt::LeftButton, {}, centreOf(panel.playerBar->playButton.visibleRect));
    ASSERT_TRUE(player.isPlaying());
    // Both flags start at the value that fails the checks below, so a box that never opens cannot
    // pass the test.
    bool playingWhileOpen = true;
    bool canvasEnabledWhileOpen = true;
    ::Test::whenModalOpens([&](QWidget* box) {
        playingWhileOpen = player.isPlaying();
        canvasEnabledWhileOpen = canvas->isEnabled();
        // The box has to be closed from inside this callback, because showConfirm returns only
        // once it is answered.
        QTest::keyClick(box, Qt::Key_Escape);
    });
    // The switch is program-wide, so it is on for this one call only.
    Dialog::setShowBoxesWithoutScreen(true);
    const bool confirmed = Dialog::showConfirm(L"確認", true);
    Dialog::setShowBoxesWithoutScreen(false);
    // Leaving the box with Escape counts as a refusal.
    EXPECT_FALSE(confirmed);
    EXPECT_FALSE(playingWhileOpen);
    EXPECT_FALSE(canvasEnabledWhileOpen);
    // Closing the box unlocks the window again, but playback stays stopped.
    EXPECT_TRUE(canvas->isEnabled());
    EXPECT_FALSE(player.isPlaying());
}

TEST(PreviewEditComponent, ThePlayButtonRedrawsItsIconOnAClearBackground)
{
    PreviewFixture fx;
    auto& bar = *fx.panel().playerBar;
    const Window::Rect& button = bar.playButton.visibleRect;
    // A point of the bar between the play and stop buttons shows the bar's
    // background; one point lies in the play triangle only, one in the
    // right pause stroke only.
    const QPoint gap(button.x + button.width + 2, button.y + button.height / 2);
    // Turns fractions of the button's width and height into a canvas point: for a button 24 wide
    // at x 100, u = 0.65 gives 100 + 15 = 115.
    const auto at = [&](double u, double v) {
        return QPoint(button.x + static_cast<int>(u * button.width), button.y + static_cast<int>(v * button.height));
    };
    // The middle lies between the two pause strokes but inside the triangle.
    const QPoint triangleOnly = at(0.5, 0.5);
    const QPoint strokeOnly = at(0.65, 0.3);
    QWidget* canvas = fx.system.canvas();
    // The event is sent by hand, so the icon changes without a running player and no rendered
    // frame can disturb the picture.
    fx.events.instance()->notify<Event::EventList::PlaybackChanged>(true);
    const QImage playing = canvas->grab().toImage();
    // If the old icon were not cleared first, the triangle would still be visible between the
    // strokes here.
    EXPECT_EQ(playing.pixel(triangleOnly), playing.pixel(gap));
    EXPECT_NE(playing.pixel(strokeOnly), playing.pixel(gap));
    fx.events.instance()->notify<Event::EventList::PlaybackChanged>(false);
    const QImage paused = canvas->grab().toImage();
    // The same check the other way round: nothing of the pause stroke may remain beside the
    // triangle.
    EXPECT_EQ(paused.pixel(strokeOnly), paused.pixel(gap));
    EXPECT_NE(paused.pixel(triangleOnly), paused.pixel(gap));
}

TEST(PreviewEditComponent, PlayerBarButtonsFollowTheFrame)
{
    PreviewFixture fx;
    fx.addSquare(0, "20a0ff", 100);
    auto& bar = *fx.panel().playerBar;
    QWidget* canvas = fx.system.canvas();
    fx.editService().setCurrentFrame(0);
    EXPECT_FALSE(bar.previousFrameButton.enabled);
    EXPECT_TRUE(bar.nextFrameButton.enabled);
    EXPECT_FALSE(bar.previousSectionButton.enabled);
    QTest::mouseClick(canvas, Qt::LeftButton, {}, centreOf(bar.nextFrameButton.visibleRect));
    EXPECT_EQ(fx.scene().cursorFrame, 1);
    fx.editService().setCurrentFrame(fx.scene().lastFrame);
    EXPECT_FALSE(bar.nextFrameButton.enabled);
    // The track bar follows the cursor when it is set from outside, not only when the bar itself
    // is dragged.
    EXPECT_EQ(bar.trackBar.position, fx.scene().lastFrame);

    // Range end before the start makes the range start at 0; range start
    // after the end reaches to the last frame.
    struct Step {
        int frame;
        bool start;
        int selectionStart, selectionEnd;
    };
    const int last = fx.scene().lastFrame;
    // The range carries over from step to step. End 10 with no range gives 0 to 10, start 5
    // narrows it to 5 to 10, start 20 lies past the end and gives 20 to last, and end 3 lies
    // before that start and gives 0 to 3.
    for (const Step s : {Step{10, false, 0, 10}, Step{5, true, 5, 10}, Step{20, true, 20, last},
                         Step{3, false, 0, 3}}) {
        fx.editService().setCurrentFrame(s.frame);
        QTest::mouseClick(canvas, Qt::LeftButton, {},
                          centreOf(s.start ? bar.rangeStartButton.visibleRect : bar.rangeEndButton.visibleRect));
        EXPECT_EQ(fx.scene().frameSelectionStart, s.selectionStart) << s.frame;
        EXPECT_EQ(fx.scene().frameSelectionEnd, s.selectionEnd) << s.frame;
    }
    // 3725.5 seconds are 3600 + 120 + 5.5, that is one hour, two minutes and 5.50 seconds.
    EXPECT_EQ(Component::TimeCounterControl::formatTime(3725.5), L"01:02:05.50");
    // The sign goes in front and the digits are those of 1.25; nothing is rounded down to the next
    // lower second.
    EXPECT_EQ(Component::TimeCounterControl::formatTime(-1.25), L"-00:00:01.25");
}

TEST(PreviewEditComponent, PlayerBarRangeIsTheTimelinesFrameSelection)
{
    PreviewFixture fx;
    fx.addSquare(0, "20a0ff", 100);
    // The scope comes before instance() is used, since the next line dereferences what that
    // returns.
    System::Singleton<Component::EditComponent> timelineScope;
    Component::EditComponent& timeline = *Component::EditComponent::instance();
    fx.system.service().showClient(&timeline);
    // The gauge gets its place only through the layout and the events after it, so its rectangle
    // is read after both.
    fx.system.service().updateLayout();
    QCoreApplication::processEvents();
    const Window::Rect& gaugeRect = timeline.timeGauge->visibleRect;
    ASSERT_GT(gaugeRect.width, 0);
    ASSERT_GT(gaugeRect.height, 0);
    QWidget* canvas = fx.system.canvas();
    auto& bar = *fx.panel().playerBar;
    const QRect ruler(gaugeRect.x, gaugeRect.y, gaugeRect.width, gaugeRect.height);
    // The cursor is moved before the first picture is taken, so the ruler differs later because of
    // the range and not because of the cursor.
    fx.editService().setCurrentFrame(5);
    QCoreApplication::processEvents();
    const QImage before = canvas->grab(ruler).toImage();
    int notified = 0;
    Event::EventInstance listener;
    fx.events.instance()->addListener<Event::EventList::FrameSelection>(&listener, [&](int, int) { ++notified; });
    QTest::mouseClick(canvas, Qt::LeftButton, {}, centreOf(bar.rangeStartButton.visibleRect));
    EXPECT_EQ(fx.scene().frameSelectionStart, 5);
    EXPECT_EQ(fx.scene().frameSelectionEnd, fx.scene().lastFrame);
    // Start and end change together, but the listeners hear of it once.
    EXPECT_EQ(notified, 1);
    // The timeline's ruler shows the new range at once.
    EXPECT_FALSE(canvas->grab(ruler).toImage() == before) << "the ruler was not redrawn";
    ::Test::saveScreenshot(canvas, "player-bar-range-on-timeline");
    // Clearing from the bar's menu clears the timeline's selection.
    ::Test::whenPopupOpens([](QWidget* popup) {
        auto* menu = qobject_cast<QMenu*>(popup);
        // Inside the callback a failed assertion leaves only the callback, not the test.
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions())
            if (action->text() == QString::fromStdWString(L"フレーム範囲選択を解除")) {
                // The entry is made active first, because Return triggers whichever entry is
                // active.
                menu->setActiveAction(action);
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
        // Reached only if no entry has the text. The menu is still closed, or the click that
        // opened it would not come back.
        ADD_FAILURE() << "no clearing entry";
        QTest::keyClick(menu, Qt::Key_Escape);
    });
    const auto& track = bar.trackBar.visibleRect;
    QTest::mouseClick(canvas, Qt::RightButton, {}, QPoint(track.x + 4, track.y + track.height / 2));
    // -1 for both ends means that no range is selected.
    EXPECT_EQ(fx.scene().frameSelectionStart, -1);
    EXPECT_EQ(fx.scene().frameSelectionEnd, -1);
    EXPECT_EQ(notified, 2);
}

TEST(PreviewEditComponent, HiddenPanelAsksForNothingAndAsksAgainWhenShown)
{
    PreviewFixture fx;
    fx.addSquare(0, "20a0ff", 100);
    ASSERT_TRUE(fx.showCurrentFrame());
    auto& panel = fx.panel();
    panel.setVisible(false);
    // Emptied after hiding, so that what is recorded from here on can be tied to the two cursor
    // moves.
    fx.shownFrames.clear();
    fx.editService().setCurrentFrame(5);
    fx.editService().setCurrentFrame(6);
    // A frame the worker renders for someone else marks the queue's end.
    fx.directRender(0);
    // Delivers results that are already waiting, so a frame wrongly asked for would be in the list
    // by now.
    QCoreApplication::processEvents();
    // Only 5 and 6 are looked for: frame 0 may turn up through the direct render or an earlier
    // request.
    EXPECT_TRUE(std::none_of(fx.shownFrames.begin(), fx.shownFrames.end(), [](int f) { return f == 5 || f == 6; }));
    panel.setVisible(true);
    // Showing the panel asks for the current frame 6; the 5 passed over while it was hidden is of
    // no use any more.
    ASSERT_TRUE(runUntil([&] { return !fx.shownFrames.empty() && fx.shownFrames.back() == 6; }));
}

TEST(PreviewEditComponent, PlayerBarMenuGreysWhatCannotActNow)
{
    PreviewFixture fx;
    fx.addSquare(0, "20a0ff", 100);
    auto& bar = *fx.panel().playerBar;
    // The entries are collected in menu order, so the comparisons below check their order as well
    // as their state.
    QStringList enabled, disabled;
    ::Test::whenPopupOpens([&](QWidget* popup) {
        for (QAction* a : popup->actions())
            if (!a->isSeparator())
                (a->isEnabled() ? enabled : disabled) << a->text();
        ::Test::saveScreenshot(popup->grab().toImage(), "player-bar-menu");
        // The popup must be closed here so that the click which opened it can finish.
        QTest::keyClick(popup, Qt::Key_Escape);
    });
    QWidget* canvas = fx.system.canvas();
    const auto& r = bar.trackBar.visibleRect;
    QTest::mouseClick(canvas, Qt::RightButton, {}, QPoint(r.x + 4, r.y + r.height / 2));
    // Not playing, no range selected.
    EXPECT_EQ(enabled, (QStringList{"再生", "再生バッファの最大まで取得して再生", "指定時間に移動"}));
    EXPECT_EQ(disabled, (QStringList{"一時停止", "停止", "フレーム範囲選択を解除"}));
}

TEST(PreviewEditComponent, RightClickOnTheZoomButtonListsTheZoomSteps)
{
    PreviewFixture fx;
    auto& panel = fx.panel();
    panel.displayZoom = 0;
    QString chosen;
    ::Test::whenPopupOpens([&](QWidget* popup) {
        // The second step after fit.
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Down);
        // The first Down reaches entry 0 and the second entry 1. The text is read before Return
        // closes the menu.
        chosen = popup->actions().at(1)->text();
        QTest::keyClick(popup, Qt::Key_Return);
    });
    QWidget* canvas = fx.system.canvas();
    QTest::mouseClick(canvas, Qt::RightButton, {}, centreOf(panel.playerBar->zoomButton.visibleRect));
    // Stays empty if no popup opened, and the test stops here.
    ASSERT_FALSE(chosen.isEmpty());
    // The zoom is compared with the menu's own text, so the test holds when the list of steps
    // changes.
    EXPECT_EQ(QString::number(panel.displayZoom) + "%", chosen);
}

// Files dropped on the preview through the window's drop events.
using ::Test::dropOn;

// Two pictures a figure object reads: "star.svg" (red) and "blue.svg".
void writeFigureFiles(const ::Test::TempDir& dir)
{
    ::Test::writeFile(dir / "star.svg",
                    "<svg xmlns='http://www.w3.org/2000/svg' width='64' height='64'>"
                    "<rect x='8' y='8' width='48' height='48' fill='#ff0000'/></svg>");
    ::Test::writeFile(dir / "blue.svg",
                    "<svg xmlns='http://www.w3.org/2000/svg' width='64' height='64'>"
                    "<circle cx='32' cy='32' r='30' fill='#0000ff'/></svg>");
}

TEST(PreviewEditComponent, DroppedFilesBecomeObjectsOnTheFirstFreeLayers)
{
    PreviewFixture fx;
    ::Test::TempDir dir;
    writeFigureFiles(dir);
    ::Test::writeFile(dir / "data.xyz", "?");
    // Layers 0 and 1 hold objects at the current frame.
    fx.addSquare(0, "20a0ff", 50);
    fx.addSquare(1, "20a0ff", 50);
    fx.editService().setCurrentFrame(4);
    auto& panel = fx.panel();
    QWidget* canvas = fx.system.canvas();
    const QPoint at = centreOf(panel.view->imageControl.visibleRect);

    // dropAction only names what a drop of these files would do, so it can be asked repeatedly
    // without changing the scene.
    EXPECT_EQ(panel.dropAction({(dir / "data.xyz").wstring()}), L"");
    EXPECT_EQ(panel.dropAction({(dir / "star.svg").wstring()}), L"レイヤーに追加");
    // The first file decides, and its kind is told from the name: this test writes nothing at
    // /x/a.plp2.
    EXPECT_EQ(panel.dropAction({L"/x/a.plp2", (dir / "star.svg").wstring()}), L"プロジェクトを開く");
    // A file no input takes is refused while dragged over.
    EXPECT_FALSE(dropOn(canvas, at, {dir / "data.xyz"}));

    ASSERT_TRUE(dropOn(canvas, at, {dir / "blue.svg", dir / "star.svg"}));
    const Edit::Scene& scene = fx.scene();
    ASSERT_GT(scene.layerCount(), 3);
    // Layers are given out in the order of the drop, so the blue picture gets layer 2 and the star
    // layer 3.
    const auto blue = scene.getLayer(2).getObjectAtFrame(4);
    const auto red = scene.getLayer(3).getObjectAtFrame(4);
    ASSERT_TRUE(blue);
    ASSERT_TRUE(red);
    EXPECT_EQ(blue->start, 4);
    EXPECT_EQ(red->start, 4);
    EXPECT_TRUE(red->effects.at(0)->isNamed(L"図形"));
    // Each figure takes its dropped file.
    EXPECT_EQ(dynamic_cast<Effect::FigureLoad&>(*blue->effects.at(0)).figure.path, (dir / "blue.svg").wstring());
    EXPECT_EQ(dynamic_cast<Effect::FigureLoad&>(*red->effects.at(0)).figure.path, (dir / "star.svg").wstring());
    ASSERT_TRUE(fx.showCurrentFrame());
    ::Test::saveScreenshot(fx.system.canvas()->grab().toImage(), "preview-dropped");
}

TEST(PreviewEditComponent, DroppedFilesPastTheLastLayerAreLeftOut)
{
    PreviewFixture fx;
    ::Test::TempDir dir;
    writeFigureFiles(dir);
    // Every layer exists and the last one is free.
    constexpr int last = Edit::Scene::layerMax - 1;
    // Adding an object to the last layer brings the layers before it into being; they stay when
    // the object is deleted again.
    const Edit::ObjectPtr placeholder = fx.addSquare(last, "20a0ff", 50);
    // The selection is emptied first so that deleteObject takes the placeholder and nothing else.
    fx.editService().clearSelectObject(false);
    fx.editService().addSelectObject(placeholder, false);
    Edit::EditCommand(fx.editService()).deleteObject();
    fx.editService().setCurrentFrame(0);
    // The search for a free layer starts at the current one. With the cursor on the last layer,
    // the first file takes it and nothing is left for the second.
    fx.editService().setCurrentLayer(last);
    ASSERT_EQ(fx.scene().cursorLayer, last);
    const QPoint at = centreOf(fx.panel().view->imageControl.visibleRect);
    // The drop counts as accepted although one of its files finds no place.
    ASSERT_TRUE(dropOn(fx.system.canvas(), at, {dir / "blue.svg", dir / "star.svg"}));
    const auto placed = fx.scene().getLayer(last).getObjectAtFrame(0);
    ASSERT_TRUE(placed);
    EXPECT_EQ(dynamic_cast<Effect::FigureLoad&>(*placed->effects.at(0)).figure.path, (dir / "blue.svg").wstring());
    // The second file must not make the scene grow past its limit.
    EXPECT_EQ(fx.scene().layerCount(), Edit::Scene::layerMax);
}

TEST(PreviewEditComponent, MainThreadKeepsHandlingInputWhileAFrameRendersSlowly)
{
    PreviewFixture fx;
    fx.addSquare(0, "20a0ff", 100);
    ASSERT_TRUE(fx.showCurrentFrame());
    // The next frame the worker starts waits until the test lets it go.
    std::promise<void> release;
    // A shared future can be copied, so the hook holds its own copy and can wait on it from the
    // worker thread.
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> blocking{true};
    // Written by the worker and read by the main thread, hence atomic.
    std::atomic<bool> renderWaiting{false};
    fx.renderService().video.setFrameStartHook([&, released] {
        // exchange returns the old value, so only the first frame started gets true and waits;
        // later ones see false and go straight on.
        if (!blocking.exchange(false))
            return;
        // Set before the wait, as the worker can report nothing more until it is released.
        renderWaiting = true;
        released.wait();
    });
    auto& panel = fx.panel();
    QWidget* canvas = fx.system.canvas();
    const QPoint at = centreOf(panel.view->imageControl.visibleRect);
    fx.shownFrames.clear();
    ::Test::turnWheel(canvas, at, -120);
    ASSERT_TRUE(runUntil([&] { return renderWaiting.load(); }));
    // Input keeps arriving and is handled while the frame is held up.
    for (int i = 0; i < 5; ++i)
        ::Test::turnWheel(canvas, at, -120);
    QTest::mouseClick(canvas, Qt::LeftButton, {}, centreOf(panel.playerBar->nextFrameButton.visibleRect));
    panel.displayZoom = 200;
    // Painting is called directly: if it waited for the worker, the test would hang here, since
    // the release comes only further down.
    panel.procPaint();
    // One wheel step before the hold, five during it and one click on the next-frame button make
    // 7.
    EXPECT_EQ(fx.scene().cursorFrame, 7);
    // Counts the frames after 0 only, since a late result for frame 0 belongs to the time before
    // the first wheel step.
    auto later = [&] { return std::count_if(fx.shownFrames.begin(), fx.shownFrames.end(), [](int f) { return f > 0; }); };
    // Frames of requests made before the hold may still come; none asked
    // for since.
    EXPECT_EQ(later(), 0);
    release.set_value();
    // The held frame comes, then only the newest request: the frames asked
    // for in between were replaced while they waited.
    ASSERT_TRUE(runUntil([&] { return !fx.shownFrames.empty() && fx.shownFrames.back() == 7; }));
    // At most the held frame and frame 7; a higher count would mean that the replaced requests
    // were rendered too.
    EXPECT_LE(later(), 2);
    // The hook refers to locals of this test, so it is taken out before they go.
    fx.renderService().video.setFrameStartHook(nullptr);
}

} // namespace

namespace {

TEST(PreviewEditComponent, DraggedObjectSnapsToTheEdgeOfAnother)
{
    PreviewFixture fx;
    auto dragged = fx.addSquare(0, "20a0ff", 100);
    auto fixed = fx.addSquare(1, "ff4020", 100);
    // The centre at 200 less half the width of 100 puts the left edge at 150.
    fx.output(fixed).x.setValueAt(200, 0);
    fx.editService().setFocusObject(dragged);
    ASSERT_TRUE(fx.showCurrentFrame());
    auto& panel = fx.panel();
    const auto r = panel.view->getImageRect();
    const double perPixel = PreviewFixture::SceneWidth / double(r.right - r.left);
    QWidget* canvas = fx.system.canvas();
    const QPoint start = canvasPoint(panel, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    // `from` moves the press off the point of the last one, which would
    // make a double click.
    auto drag = [&](double units, QPoint from = {}) {
        const QPoint at = start + from;
        const QPoint to = at + QPoint(int(std::lround(units / perPixel)), 0);
        QTest::mouseMove(canvas, at);
        QTest::mousePress(canvas, Qt::LeftButton, {}, at);
        QTest::mouseMove(canvas, to);
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
        return fx.output(dragged).x.getPointValue(0);
    };
    // The right edge comes within a few units of the other's left edge
    // (at 150) and meets it.
    EXPECT_NEAR(drag(98.5), 100.0, 0.011);
    EXPECT_EQ(fx.output(dragged).y.getPointValue(0), 0.0);

    // Without snapping the drag is taken as it is.
    fx.undo.instance()->undo();
    fx.editService().settings.anchorObjectMoveSnap = 0;
    ASSERT_TRUE(fx.showCurrentFrame());
    // One pixel's worth of units is allowed, because the drag can only be made in whole pixels.
    EXPECT_NEAR(drag(98.5, QPoint(3, 3)), 98.5, perPixel);
    fx.editService().settings.anchorObjectMoveSnap = 1;
}

TEST(PreviewEditComponent, DraggingTheVolumeButtonSetsThePlayersVolumeWithinItsRange)
{
    PreviewFixture fx;
    Render::MoviePlayer& player = fx.renderService().player;
    // A middle value leaves room to move both ways before a limit is met.
    player.volume = 50;
    auto& panel = fx.panel();
    QWidget* canvas = fx.system.canvas();
    const QPoint at = centreOf(panel.playerBar->volumeButton.visibleRect);
    struct Step {
        int dy;
        int volume;
    };
    QTest::mousePress(canvas, Qt::LeftButton, {}, at);
    // The volume is shown from the press on, before the mouse has moved.
    EXPECT_EQ(Window::ToolTips::text(), L"50%");
    // Two pixels a step from the volume at the press; 0 to 100.
    for (const Step s : {Step{-20, 60}, Step{30, 35}, Step{-200, 100}, Step{400, 0}, Step{-7, 53}}) {
        QTest::mouseMove(canvas, at + QPoint(0, s.dy));
        // From 50, 20 pixels up are 10 steps and give 60; 30 down are 15 and give 35. After the
        // two cut-off values, 7 up gives 53: half a step is dropped, and the count starts from 50
        // again, not from the limit.
        EXPECT_EQ(player.volume, s.volume) << s.dy;
    }
    EXPECT_EQ(Window::ToolTips::text(), L"53%");
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, at + QPoint(0, -7));
    // The release leaves the value of the last move as it is.
    EXPECT_EQ(player.volume, 53);
    player.volume = 100;
}

} // namespace
