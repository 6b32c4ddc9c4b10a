#include "TimelineFixture.h"

#include "control/ScrollBarControl.h"
#include "control/TrackBarControl.h"
#include "render/RenderTaskType.h"
#include "setting/SettingService.h"
#include "dialog/MessageBox.h"
#include "support/Screenshots.h"
#include "support/WidgetDriver.h"
#include "window/WindowMouseService.h"

#include <QImage>
#include <QLineEdit>
#include <QPushButton>

namespace TimelineTest {
namespace {

using TimelineView = TimelineFixture;

Setting::SettingService& settings()
{
    return *System::Singleton<Setting::SettingService>::instance();
}

TEST(TimeGauge, LabelsAndTickSteps)
{
    struct Label {
        int64_t frame;
        int rate;
        int scale;
        const wchar_t* text;
    };
    for (const Label c : {Label{0, 30, 1, L"00:00:00.00"}, Label{40, 30, 1, L"00:00:01.33"},
                          Label{3600 * 30 + 61 * 30 + 15, 30, 1, L"01:01:01.50"},
                          Label{30000, 30000, 1001, L"00:16:41.00"}})
        EXPECT_EQ(Component::TimeGaugeControl::frameLabel(c.frame, c.rate, c.scale), c.text) << c.frame;
    struct Step {
        int zoom;
        double scale;
        int minor;
    };
    // At one pixel a frame a small tick every 10 frames; at the largest zoom
    // every frame; a display scale of 2 doubles the spacing.
    for (const Step c : {Step{10000, 1.0, 10}, Step{100000, 1.0, 1}, Step{20, 1.0, 5000}, Step{10000, 2.0, 20},
                         Step{75000, 1.0, 1}})
        EXPECT_EQ(Component::TimeGaugeControl::minorStep(c.zoom, c.scale), c.minor) << c.zoom;
}

TEST_F(TimelineView, LayerHeightMenuStopsAtTheFirstMalformedEntry)
{
    struct Case {
        std::vector<std::string> values;
        std::vector<int> heights;
    };
    const std::vector<Case> cases = {
        {{"大,44", "中,32", "小,24"}, {44, 32, 24}},
        {{"大,44", "中", "小,24"}, {44}},
        {{"大,44", "中,x", "小,24"}, {44}},
        // A height below one pixel ends the menu rather than dividing by it.
        {{"大,44", "無,0", "小,24"}, {44}},
        {{"", "中,32"}, {}},
        {{"a,1,2"}, {}},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 10; ++i)
            settings().layout.value("LayerHeightMenu" + std::to_string(i)).text =
                i < static_cast<int>(c.values.size()) ? c.values[static_cast<size_t>(i)] : "";
        std::vector<int> heights;
        for (const Component::LayerHeightEntry& entry : Component::readLayerHeightMenu())
            heights.push_back(entry.height);
        EXPECT_EQ(heights, c.heights) << (c.values.empty() ? "" : c.values[0]);
    }
}

TEST_F(TimelineView, RowHeightOfZeroFailsAsAMissingValueAndLeavesNoFreedPanel)
{
    for (const char* value : {"0", "-3", ""}) {
        settings().layout.value("LayerHeight").text = value;
        // The old panel goes first (it writes what the new one reads); the
        // new one refuses the value, so no panel is left, never a freed one.
        EXPECT_THROW(System::Singleton<Component::EditComponent>::recreateInstance(), std::exception) << value;
        EXPECT_EQ(Component::EditComponent::instance(), nullptr) << value;
        // With a valid height a scope opened now builds the panel again.
        settings().layout.value("LayerHeight").text = "32";
        System::Singleton<Component::EditComponent> reopened;
        ASSERT_NE(Component::EditComponent::instance(), nullptr) << value;
    }
}

TEST_F(TimelineView, StepsThroughTheRowHeightsOfTheMenu)
{
    struct Case {
        int from;
        int steps;
        int to;
    };
    // The shipped menu holds 44, 32 and 24; a height between two entries
    // goes to the larger one up and the smaller one down.
    for (const Case c : {Case{32, 1, 44}, Case{32, -1, 24}, Case{44, 1, 44}, Case{24, -1, 24}, Case{28, 1, 32},
                         Case{28, -1, 24}, Case{24, 2, 44}}) {
        panel().setLayerHeight(c.from);
        panel().stepLayerHeight(c.steps);
        EXPECT_EQ(panel().layerHeight, c.to) << c.from << " " << c.steps;
        EXPECT_EQ(area().rowHeight, c.to);
        EXPECT_EQ(header().rowHeight, c.to);
    }
    // Outside the menu's range the height is clamped.
    panel().setLayerHeight(500);
    EXPECT_EQ(panel().layerHeight, 44);
}

TEST_F(TimelineView, FrameSelectionFillsAMissingEndFromTheScene)
{
    addObject(0, 0, 99);
    struct Case {
        int currentStart, currentEnd;
        int start, end;
        int wantStart, wantEnd;
    };
    for (const Case c : {Case{-1, -1, 5, -1, 5, 99}, Case{7, 20, -1, 3, 0, 3}, Case{2, 20, -1, 10, 2, 10},
                         Case{-1, -1, 9, 2, 2, 9}, Case{4, 8, -1, -1, -1, -1}, Case{4, 30, 10, -1, 10, 30}}) {
        scene().frameSelectionStart = c.currentStart;
        scene().frameSelectionEnd = c.currentEnd;
        int notified = 0;
        Event::EventInstance listener;
        events.instance()->addListener<Event::EventList::FrameSelection>(&listener,
                                                                         [&notified](int, int) { ++notified; });
        panel().setFrameSelection(c.start, c.end);
        EXPECT_EQ(scene().frameSelectionStart, c.wantStart) << c.start << "," << c.end;
        EXPECT_EQ(scene().frameSelectionEnd, c.wantEnd) << c.start << "," << c.end;
        EXPECT_EQ(notified, 1) << c.start << "," << c.end;
        events.instance()->removeListener(&listener);
    }
}

TEST_F(TimelineView, RulerMenuClearsTheFrameSelection)
{
    addObject(0, 0, 99);
    panel().setFrameSelection(10, 40);
    panel().procPaint();
    ::Test::saveScreenshot(canvas(), "timeline-frame-selection");
    const QPoint ruler(panel().timeGauge->controlRect.x + 100, panel().timeGauge->controlRect.y + 5);
    chooseMenuPath({L"フレーム範囲選択を解除"});
    QTest::mouseClick(canvas(), Qt::RightButton, {}, ruler);
    EXPECT_EQ(scene().frameSelectionStart, -1);
    EXPECT_EQ(scene().frameSelectionEnd, -1);
    std::map<std::wstring, bool> states;
    readMenuStates(states);
    QTest::mouseClick(canvas(), Qt::RightButton, {}, ruler + QPoint(20, 0));
    EXPECT_FALSE(states[L"フレーム範囲選択を解除"]);
}

TEST_F(TimelineView, ArrowKeysNudgeADraggedObjectByOneFrame)
{
    const Edit::ObjectPtr object = addObject(1, 20, 39);
    service.settings.layerObjectMoveSnap = 0;
    expectOneUndoStep([&] {
        QTest::mousePress(canvas(), Qt::LeftButton, {}, at(1, 30));
        QTest::mouseMove(canvas(), at(1, 32));
        QTest::keyClick(canvas(), Qt::Key_Right);
        QTest::keyClick(canvas(), Qt::Key_Right);
        QTest::keyClick(canvas(), Qt::Key_Left);
        QTest::mouseRelease(canvas(), Qt::LeftButton, {}, at(1, 32));
    });
    EXPECT_EQ(object->start, 23);
    EXPECT_EQ(object->end, 42);
}

TEST_F(TimelineView, PressOnTheRulerMovesTheCurrentFrame)
{
    addObject(0, 0, 299);
    const int x = area().pixelOf(77) + 2;
    QTest::mouseClick(canvas(), Qt::LeftButton, {},
                      QPoint(panel().timeGauge->controlRect.x + x, panel().timeGauge->controlRect.y + 5));
    EXPECT_EQ(scene().cursorFrame, 77);
}

TEST_F(TimelineView, RightDragOnTheAreaPansTheView)
{
    addObject(0, 0, 2999);
    for (int layer = 10; layer < 60; layer += 10)
        addObject(layer, 0, 9);
    panel().setScrollPosition(3, 100);
    drag(at(3, 120), at(3, 120) + QPoint(-100, -64), Qt::RightButton);
    // 100 pixels are 20 frames; 64 pixels are two rows.
    EXPECT_EQ(scene().displayFrame, 120);
    EXPECT_EQ(scene().displayLayer, 5);
}

// An object that starts at frame 0 cannot move further left, but a drag
// past the area's left edge still scrolls the view: the rows, the ruler and
// the scroll bar follow at each step, not only at the release.
TEST_F(TimelineView, DragPastTheLeftEdgeScrollsRowsRulerAndBarAtEachStep)
{
    const Edit::ObjectPtr object = addObject(0, 0, 2999);
    addObject(1, 120, 129);
    panel().setScrollPosition(0, 100);
    // The ruler and the row of the other object, as shown.
    auto shownParts = [this] {
        const QImage all = canvas()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const Window::Rect& ruler = panel().timeGauge->visibleRect;
        const Window::Rect& rows = area().visibleRect;
        return std::pair{all.copy(ruler.x, ruler.y, ruler.width, ruler.height),
                         all.copy(rows.x, rows.y + area().rowHeight, rows.width, area().rowHeight)};
    };
    const QPoint from = at(0, 110);
    QTest::mousePress(canvas(), Qt::LeftButton, {}, from);
    const int left = area().controlRect.x;
    int steps = 0;
    for (int x = from.x() - 6; x > left - 60; x -= 12, ++steps) {
        QTest::mouseEvent(QTest::MouseMove, canvas(), Qt::NoButton, {}, QPoint(x, from.y()));
        SCOPED_TRACE(testing::Message() << "pointer x " << x - left << ", first frame " << scene().displayFrame);
        EXPECT_EQ(panel().horizontalBar->visibleStart, scene().displayFrame) << "the scroll bar stayed behind";
        // What the panel shows equals what it paints afresh for the view.
        const auto shown = shownParts();
        panel().procPaint();
        const auto fresh = shownParts();
        EXPECT_TRUE(shown.first == fresh.first) << "the ruler stayed behind";
        EXPECT_TRUE(shown.second == fresh.second) << "the rows stayed behind";
    }
    ASSERT_GT(steps, 5);
    EXPECT_LT(scene().displayFrame, 100) << "the drag did not scroll";
    EXPECT_EQ(object->start, 0);
    QTest::mouseRelease(canvas(), Qt::LeftButton, {}, QPoint(left - 60, from.y()));
}

} // namespace
} // namespace TimelineTest

namespace TimelineTest {
namespace {

using TimelinePlayback = TimelineFixture;

// The colour of the canvas at a window point.
QRgb pixelAt(QWidget* canvas, QPoint point)
{
    return canvas->grab().toImage().pixel(point) | 0xFF000000u;
}

TEST_F(TimelinePlayback, PlaybackCursorIsDrawnOverASavedStripAndRemovedWithIt)
{
    addObject(0, 0, 2999);
    panel().procPaint();
    const QPoint probe = at(2, 40, 1);
    const QRgb row = pixelAt(canvas(), probe);
    const QRgb cursor = ::Test::styleColor("50d070");
    ASSERT_NE(row, cursor);
    events.instance()->notify<Event::EventList::RenderedFrame>(Render::RenderTaskType::Playback, 40);
    EXPECT_EQ(pixelAt(canvas(), probe), cursor);
    // The next frame puts the strip back before drawing its own.
    events.instance()->notify<Event::EventList::RenderedFrame>(Render::RenderTaskType::Playback, 41);
    EXPECT_EQ(pixelAt(canvas(), probe), row);
    EXPECT_EQ(pixelAt(canvas(), at(2, 41, 1)), cursor);
    ::Test::saveScreenshot(canvas(), "timeline-playback-cursor");
    events.instance()->notify<Event::EventList::PlaybackChanged>(false);
    EXPECT_EQ(pixelAt(canvas(), at(2, 41, 1)), pixelAt(canvas(), at(2, 43, 1)));
    // A frame past the view pages so that it becomes the first frame.
    const int pastEnd = scene().displayFrame + panel().visibleFrameCount + 5;
    events.instance()->notify<Event::EventList::RenderedFrame>(Render::RenderTaskType::Playback, pastEnd);
    EXPECT_EQ(scene().displayFrame, pastEnd);
}

} // namespace
} // namespace TimelineTest

namespace TimelineTest {
namespace {

using TimelineScenes = TimelineFixture;

TEST_F(TimelineScenes, SceneButtonSwitchesScenesAndEachKeepsItsView)
{
    addObject(0, 0, 2999);
    panel().setScrollPosition(0, 300);
    service.setDialogLink(nullptr);
    ASSERT_TRUE(service.createSceneLikeCurrent(-1));
    service.setDialogLink(&dialogs);
    const std::wstring second = scene().name;
    ASSERT_NE(scene().id, 0);
    // The new scene starts at its own first frame and its name is on the
    // button.
    EXPECT_EQ(scene().displayFrame, 0);
    EXPECT_EQ(panel().sceneButton->text, second);
    const Component::EditComponent::SceneButtonControl& button = *panel().sceneButton;
    const QPoint centre(button.visibleRect.x + button.visibleRect.width / 2,
                        button.visibleRect.y + button.visibleRect.height / 2);
    chooseMenuPath({L"Root"});
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, centre);
    EXPECT_EQ(scene().id, 0);
    EXPECT_EQ(panel().sceneButton->text, L"Root");
    EXPECT_EQ(scene().displayFrame, 300);
    EXPECT_EQ(panel().horizontalBar->visibleStart, 300);
}

TEST_F(TimelineScenes, ScrollBarRowMovesToTheTopByTheOption)
{
    // The options outlive the panel in the settings; start from the default.
    panel().displayScrollBarUp = 0;
    panel().applyScrollBarPosition();
    const int bottomRow = panel().horizontalBar->controlRect.y;
    chooseMenuPath({L"オプション", L"スクロールバーを上側に表示"});
    QTest::mouseClick(canvas(), Qt::RightButton, {}, at(3, 100));
    EXPECT_EQ(panel().displayScrollBarUp, 1);
    EXPECT_EQ(panel().horizontalBar->controlRect.y, panel().clientRect.y);
    EXPECT_LT(panel().horizontalBar->controlRect.y, bottomRow);
    EXPECT_EQ(panel().timeGauge->controlRect.y, panel().clientRect.y + panel().scrollBarSize);
    ::Test::saveScreenshot(canvas(), "timeline-scroll-bar-up");
    panel().displayScrollBarUp = 0;
}

TEST_F(TimelineScenes, TheGridDialogOpensFromTheOptionsUnderItsTitleAndSetsTheTempo)
{
    Dialog::setShowBoxesWithoutScreen(true);
    QString title;
    ::Test::whenModalOpens([&](QWidget* window) {
        title = window->windowTitle();
        const QList<QLineEdit*> fields = window->findChildren<QLineEdit*>();
        auto* ok = window->findChild<QPushButton*>("OK");
        if (fields.isEmpty() || !ok) {
            ADD_FAILURE() << "no tempo field or OK button";
            QTest::keyClick(window, Qt::Key_Escape);
            return;
        }
        fields.front()->setText("150");
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    Undo::UndoService::instance()->setModified(false);
    chooseMenuPath({L"オプション", L"グリッド(BPM)の設定"});
    QTest::mouseClick(canvas(), Qt::RightButton, {}, at(3, 100));
    Dialog::setShowBoxesWithoutScreen(false);
    // The tempo is saved with the project: closing it now asks first.
    EXPECT_TRUE(Undo::UndoService::instance()->isModified());
    // The title is the menu entry's own text, kept by the dialog while it runs.
    EXPECT_EQ(title.toStdWString(), L"グリッド(BPM)の設定");
    EXPECT_FLOAT_EQ(scene().tempoBpm, 150.0f);
}

} // namespace
} // namespace TimelineTest

namespace TimelineTest {
namespace {

using TimelineRebuild = TimelineFixture;

TEST_F(TimelineRebuild, RebuiltPanelShowsTheSameSceneAndView)
{
    addObject(0, 0, 2999);
    addObject(40, 0, 9);
    panel().setScrollPosition(2, 150);
    ASSERT_EQ(scene().displayLayer, 2);
    // A mark in the old panel's state (the new one may sit at the same
    // address, so the address tells nothing).
    constexpr int32_t oldPanelMark = -12345;
    panel().lastDrawnLayer = oldPanelMark;
    panel().recreateClient();
    windows->service().updateLayout();
    ASSERT_NE(panel().lastDrawnLayer, oldPanelMark);
    EXPECT_FALSE(panel().isHidden());
    EXPECT_EQ(scene().displayFrame, 150);
    EXPECT_EQ(scene().displayLayer, 2);
    // It takes input: a click moves the current frame.
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, at(3, 170));
    EXPECT_EQ(scene().cursorFrame, 170);
}

} // namespace
} // namespace TimelineTest

namespace TimelineTest {
namespace {

using TimelineZoomGauge = TimelineFixture;

QRgb styleKeyColour(const char* key)
{
    return ::Test::styleColor(settings().color.value(key).text.c_str());
}

// Every way the timeline's zoom changes leaves the gauge lit up to the
// zoom's level, as drawn: the lit cells are those before the level index,
// whether the pointer hovers the gauge or not.
TEST_F(TimelineZoomGauge, LightsItsCellsUpToTheCurrentZoomHoweverTheZoomChanges)
{
    addObject(0, 0, 2999);
    const auto gauge = [&]() -> Control::ZoomGaugeControl& { return *panel().zoomGauge; };
    const auto gaugePoint = [&](int x) {
        const Window::Rect& r = gauge().visibleRect;
        return QPoint(r.x + x, r.y + r.height / 2);
    };
    const auto ctrlWheel = [&](QPoint at, int delta) {
        QWheelEvent event(QPointF(at), canvas()->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(canvas(), &event);
    };
    struct Case {
        const char* name;
        std::function<void()> act;
        // Whether the step itself changes the zoom (a rebuild, a size change
        // and a scene switch show a zoom set before).
        bool zooms = true;
    };
    const std::vector<Case> cases = {
        {"a press at the gauge's right end",
         [&] { QTest::mouseClick(canvas(), Qt::LeftButton, {}, gaugePoint(gauge().visibleRect.width - 1)); }},
        {"a press in the gauge's middle",
         [&] { QTest::mouseClick(canvas(), Qt::LeftButton, {}, gaugePoint(gauge().visibleRect.width / 2 + 3)); }},
        {"a wheel notch on the gauge", [&] { ::Test::turnWheel(canvas(), gaugePoint(4), -120); }},
        {"Ctrl+wheel over the rows", [&] { ctrlWheel(at(1, 60), 120); }},
        {"a zoom step of the display menu",
         [&] { panel().setFrameZoom(Edit::FrameZoom::step(scene().zoom, -3), scene().cursorFrame, false); }},
        {"a rebuilt panel",
         [&] {
             panel().recreateClient();
             windows->service().updateLayout();
         },
         false},
        {"a size change",
         [&] {
             windows->service().mainFrame()->resize(1000, 600);
             windows->service().updateLayout();
         },
         false},
        {"a switch to a scene with its own zoom",
         [&] {
             service.setDialogLink(nullptr);
             ASSERT_TRUE(service.createSceneLikeCurrent(-1));
             service.setDialogLink(&dialogs);
             panel().setFrameZoom(Edit::FrameZoom::step(scene().zoom, 5), 0, true);
             const Window::Rect& r = panel().sceneButton->visibleRect;
             const QPoint button(r.x + r.width / 2, r.y + r.height / 2);
             chooseMenuPath({L"Root"});
             QTest::mouseClick(canvas(), Qt::LeftButton, {}, button);
             ASSERT_EQ(scene().id, 0);
         },
         false},
    };
    const QRgb lit[] = {styleKeyColour("ZoomGauge"), styleKeyColour("ZoomGaugeHover")};
    const QRgb off[] = {styleKeyColour("ZoomGaugeOff"), styleKeyColour("ZoomGaugeOffHover")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = scene().zoom.value;
        // Each case is a gesture of its own: a wheel turned a while ago no
        // longer holds the next wheel for its receiver.
        Window::WindowMouseService::instance()->lastWheelReceiver = nullptr;
        Window::WindowMouseService::instance()->lastWheelTime = 0;
        c.act();
        if (::testing::Test::HasFatalFailure())
            return;
        if (c.zooms) {
            ASSERT_NE(scene().zoom.value, before) << "the zoom did not change";
        }
        const int level = Edit::FrameZoom::findLevelIndex(scene().zoom.value);
        EXPECT_EQ(gauge().litCellCount(), level);
        // The cells as drawn: lit up to the level, off after it.
        const QImage shown = canvas()->grab().toImage();
        const Control::ZoomGaugeControl& g = gauge();
        int shownLit = 0;
        for (int i = 0; i < g.cellCount; ++i) {
            const QPoint centre(g.visibleRect.x + g.leftOffset + i * g.cellWidth + g.cellWidth / 2,
                                g.visibleRect.y + g.visibleRect.height / 2);
            const QRgb colour = shown.pixel(centre) | 0xFF000000u;
            const bool isLit = colour == lit[0] || colour == lit[1];
            const bool isOff = colour == off[0] || colour == off[1];
            ASSERT_TRUE(isLit || isOff) << "cell " << i << " is #" << std::hex << colour;
            EXPECT_EQ(isLit, i < level) << "cell " << i;
            shownLit += isLit ? 1 : 0;
        }
        EXPECT_EQ(shownLit, level);
    }
    ::Test::saveScreenshot(canvas(), "timeline-zoom-gauge");
}

} // namespace
} // namespace TimelineTest
