/*
 * Runs the docking window system on real windows: a test builds a WindowSystem, adds panels placed
 * by fractions of the main area, lays them out and checks edges, pixel rectangles, cursors, saved
 * settings or grabbed pictures. Docked panels share one canvas, which receives the mouse events,
 * while a floated panel has a window of its own. Floating and docking rebuild a panel later, from
 * the event loop, so tests wait for that and look the panel up again by name. Other tests cover
 * wait objects, the status link, the modal guard and the menus of panels and tabs.
 */
#include "WindowTestServices.h"
#include "support/WidgetDriver.h"

#include "setting/StyleValue.h"
#include "support/Screenshots.h"
#include "window/WindowFloating.h"
#include "window/WindowGroupTab.h"
#include "platform/sync/Descriptor.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QTest>
#include <QScreen>
#include <QWindow>

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using ::Test::TestPanel;
using ::Test::WindowSystem;
using Window::WindowClientPlacement;

// For edges, which are fractions of the main area and carry rounding from the layout. Pixel
// rectangles are integers and are compared exactly.
constexpr float tolerance = 1e-4f;

// The four numbers are the left, top, right and bottom edge as fractions, followed by the area and
// whether the panel is shown. Together these five placements tile the main area: two side columns
// of 0.2, and between them a top part down to 0.6 with two panes below it that meet at 0.5.
const WindowClientPlacement leftPlacement{0.0f, 0.0f, 0.2f, 1.0f, Window::AreaLeft, true};
const WindowClientPlacement rightPlacement{0.8f, 0.0f, 1.0f, 1.0f, Window::AreaRight, true};
const WindowClientPlacement topPlacement{0.2f, 0.0f, 0.8f, 0.6f, Window::AreaTop, true};
const WindowClientPlacement bottomPlacement{0.2f, 0.6f, 0.5f, 1.0f, Window::AreaBottom, true};
const WindowClientPlacement bottomPlacement2{0.5f, 0.6f, 0.8f, 1.0f, Window::AreaBottom, true};

// The saved position must be written before the window system is built, because the main window
// reads it while opening. The inner block then ends the window system, so the last four checks see
// what stays in the settings once the window is gone. The move and the resize are followed by
// processEvents() so that their events arrive while the window still lives.
TEST(WindowService, MainWindowOpensAtTheSavedPlacementAndKeepsItsNewOne)
{
    // The settings file stays open around the window system's life.
    System::Singleton<Setting::SettingService> settings;
    auto& file = System::GlobalSetting::get();
    file.getOrCreateValue("Window", "x").text = "40";
    file.getOrCreateValue("Window", "y").text = "30";
    {
        WindowSystem system(900, 600);
        QMainWindow* frame = system.service().mainFrame();
        EXPECT_EQ(frame->pos(), QPoint(40, 30));
        EXPECT_EQ(frame->size(), QSize(900, 600));
        EXPECT_EQ(frame->windowTitle(), QString("Plomer Gravon2"));
        frame->resize(800, 500);
        frame->move(60, 50);
        QApplication::processEvents();
    }
    EXPECT_EQ(file.getOrCreateValue("Window", "w").text, "800");
    EXPECT_EQ(file.getOrCreateValue("Window", "h").text, "500");
    EXPECT_EQ(file.getOrCreateValue("Window", "x").text, "60");
    EXPECT_EQ(file.getOrCreateValue("Window", "y").text, "50");
}

TEST(WindowService, AreasPeelStripsOffTheMainArea)
{
    WindowSystem system;
    TestPanel* left = system.addPanel(L"left", leftPlacement);
    TestPanel* right = system.addPanel(L"right", rightPlacement);
    TestPanel* top = system.addPanel(L"top", topPlacement);
    TestPanel* bottom = system.addPanel(L"bottom", bottomPlacement);
    TestPanel* centre = system.addPanel(L"centre", {0.5f, 0.6f, 0.8f, 1.0f, Window::AreaCenter, true});
    system.service().updateLayout();

    // Left and right take their share of the whole height; top and bottom
    // the middle column; the centre what is left.
    EXPECT_NEAR(left->edges[1], 0.0f, tolerance);
    EXPECT_NEAR(left->edges[3], 1.0f, tolerance);
    EXPECT_NEAR(right->edges[1], 0.0f, tolerance);
    EXPECT_NEAR(right->edges[2], 1.0f, tolerance);
    EXPECT_NEAR(top->edges[0], left->edges[2], tolerance);
    EXPECT_NEAR(top->edges[2], right->edges[0], tolerance);
    EXPECT_NEAR(bottom->edges[3], 1.0f, tolerance);
    // The centre panel was added with the same numbers as bottomPlacement2, yet it ends up between
    // the top and the bottom panel: for the centre the layout uses the space the other areas
    // leave.
    EXPECT_NEAR(centre->edges[1], top->edges[3], tolerance);
    EXPECT_NEAR(centre->edges[3], bottom->edges[1], tolerance);
    // Pixels: one column of border at the left, separators right of and
    // below each panel, the status line below everything.
    const auto& s = system.service();
    EXPECT_EQ(left->clientRect.x, 1);
    EXPECT_EQ(left->clientRect.y, 0);
    EXPECT_EQ(right->clientRect.x + right->clientRect.width, system.canvas()->width() - 1);
    EXPECT_EQ(left->clientRect.y + left->clientRect.height,
              system.canvas()->height() - Setting::Style::footerHeight);
    EXPECT_EQ(top->clientRect.x, left->clientRect.x + left->clientRect.width + s.separatorSize());
    EXPECT_GT(centre->clientRect.width, 0);
    EXPECT_GT(centre->paints, 0);
}

TEST(WindowService, ResizingKeepsEveryAreasShare)
{
    WindowSystem system;
    TestPanel* left = system.addPanel(L"left", leftPlacement);
    system.addPanel(L"top", topPlacement);
    system.service().updateLayout();
    const float before = left->edges[2];
    system.service().mainFrame()->resize(700, 500);
    QApplication::processEvents();
    EXPECT_NEAR(left->edges[2], before, tolerance);
    // The expected right end in pixels: the edge's share of mainWidth, cut to an integer, less 5
    // for the separator, but never left of the panel's own left edge, plus 1 for the border
    // column. With an edge of 0.25 and a mainWidth of 700 this is 175 - 5 + 1 = 171.
    EXPECT_EQ(left->clientRect.x + left->clientRect.width,
              std::max(static_cast<int>(system.service().mainWidth * left->edges[2]) - 5,
                       static_cast<int>(system.service().mainWidth * left->edges[0])) + 1);
}

TEST(WindowService, DraggingAVerticalSeparatorMovesEveryEdgeOnTheLine)
{
    WindowSystem system;
    TestPanel* left = system.addPanel(L"left", leftPlacement);
    TestPanel* top = system.addPanel(L"top", topPlacement);
    TestPanel* bottom = system.addPanel(L"bottom", bottomPlacement);
    system.service().updateLayout();
    const float start = left->edges[2];
    // Two pixels past the panel's end lies inside the separator, which is 5 pixels wide, so the
    // press takes hold of the line and not of a panel.
    const int x = left->clientRect.x + left->clientRect.width + 2;
    const int y = 100;
    QTest::mouseMove(system.canvas(), QPoint(x, y));
    EXPECT_EQ(system.mouse.currentCursor, &Window::MouseCursor::sizeWestEast);
    QTest::mousePress(system.canvas(), Qt::LeftButton, {}, QPoint(x, y));
    QTest::mouseMove(system.canvas(), QPoint(x + 30, y));
    // The line follows the pointer's horizontal way only: 60 pixels in two steps, turned into a
    // share by dividing by mainWidth. The 7 pixels downwards must change nothing, as a vertical
    // separator has no vertical movement.
    QTest::mouseMove(system.canvas(), QPoint(x + 60, y + 7));
    QTest::mouseRelease(system.canvas(), Qt::LeftButton, {}, QPoint(x + 60, y + 7));
    const float moved = start + 60.0f / static_cast<float>(system.service().mainWidth);
    EXPECT_NEAR(left->edges[2], moved, 1e-3f);
    EXPECT_NEAR(top->edges[0], left->edges[2], tolerance);
    EXPECT_NEAR(bottom->edges[0], left->edges[2], tolerance);
    EXPECT_EQ(top->clientRect.x, left->clientRect.x + left->clientRect.width + 5);
    // The release has to empty the set of dragged edges, or later pointer moves would go on
    // shifting them.
    EXPECT_TRUE(system.service().dragSet.empty());
}

TEST(WindowService, SeparatorStopsShortOfTheFarEdgeThenSwapsThePanes)
{
    WindowSystem system;
    TestPanel* first = system.addPanel(L"first", bottomPlacement);
    TestPanel* second = system.addPanel(L"second", bottomPlacement2);
    system.addPanel(L"top", {0.0f, 0.0f, 1.0f, 0.6f, Window::AreaTop, true});
    system.service().updateLayout();
    const int x = first->clientRect.x + first->clientRect.width + 2;
    const int y = first->clientRect.y + 40;
    QTest::mousePress(system.canvas(), Qt::LeftButton, {}, QPoint(x, y));
    // Within 24 pixels of the first pane's far (left) edge: the swap cursor.
    const int nearLeft = first->clientRect.x + 10;
    // The drag comes near the far edge in steps, with the button held throughout. The second move
    // ends 10 pixels from the first pane's left edge, inside the 24 pixels where the swap cursor
    // replaces the resize cursor.
    QTest::mouseMove(system.canvas(), QPoint(x - 10, y));
    QTest::mouseMove(system.canvas(), QPoint(nearLeft, y));
    EXPECT_EQ(system.mouse.currentCursor, &Window::MouseCursor::swapVertical);
    // Past it: the panes change places and the second keeps following.
    QTest::mouseMove(system.canvas(), QPoint(first->clientRect.x - 8, y));
    // The swap happens during the move, before the release: the second pane, which lay to the
    // right, now has the smaller left edge.
    EXPECT_LT(second->edges[0], first->edges[0]);
    QTest::mouseRelease(system.canvas(), Qt::LeftButton, {}, QPoint(first->clientRect.x - 8, y));
}

TEST(WindowService, ShowingAHiddenPanelMakesRoomInItsArea)
{
    WindowSystem system;
    TestPanel* shown = system.addPanel(L"shown", leftPlacement);
    TestPanel* hidden = system.addPanel(L"hidden", {0.0f, 0.7f, 0.2f, 1.0f, Window::AreaLeft, false});
    system.addPanel(L"top", topPlacement);
    system.service().updateLayout();
    EXPECT_TRUE(hidden->isHidden());
    EXPECT_EQ(hidden->clientRect, Window::WindowClient::hiddenRect);
    // Until here the hidden panel has only the hiddenRect marker for a rectangle, and the shown
    // one has the left column to itself. Showing it splits the column: the upper panel's bottom
    // edge becomes the new panel's top edge, so there is neither a gap nor an overlap.
    system.service().showClient(hidden);
    EXPECT_FALSE(hidden->isHidden());
    EXPECT_NEAR(shown->edges[3], hidden->edges[1], tolerance);
    EXPECT_NEAR(hidden->edges[3], 1.0f, tolerance);
    EXPECT_GT(hidden->clientRect.height, 0);
}

TEST(WindowService, AHiddenPanelGivesItsSpaceBackAndTakesItsOldPlaceWhenShownAgain)
{
    WindowSystem system;
    system.addPanel(L"left", leftPlacement);
    TestPanel* top = system.addPanel(L"top", {0.2f, 0.0f, 0.8f, 0.7f, Window::AreaTop, true});
    TestPanel* bottom = system.addPanel(L"bottom", {0.2f, 0.7f, 0.8f, 1.0f, Window::AreaBottom, true});
    TestPanel* log = system.addPanel(L"log", {0.0f, 0.7f, 1.0f, 1.0f, Window::AreaCenter, false});
    system.service().updateLayout();
    // Taken before the log is first shown, as the state that hiding it must restore to the pixel.
    const Window::Rect topAlone = top->clientRect, bottomAlone = bottom->clientRect;

    // Shown, the centre panel takes its height from the top panel above it
    // and leaves the left column and the bottom alone; hidden, it gives
    // exactly that back.
    const int leftWidth = system.panel(L"left")->clientRect.width;
    system.service().showClient(log);
    EXPECT_LT(top->clientRect.height, topAlone.height);
    EXPECT_EQ(bottom->clientRect, bottomAlone);
    EXPECT_EQ(system.panel(L"left")->clientRect.width, leftWidth);
    EXPECT_EQ(log->clientRect.x, top->clientRect.x);
    EXPECT_EQ(log->clientRect.width, top->clientRect.width);
    // A second reference, with the log shown. The checks below compare with it after the log was
    // hidden and shown, and again after the bottom panel was floated and docked, so both ways have
    // to lead back to the same layout.
    const Window::Rect logShown = log->clientRect, bottomWithLog = bottom->clientRect;
    log->toggleVisible();
    EXPECT_EQ(bottom->clientRect, bottomAlone);
    EXPECT_EQ(top->clientRect, topAlone);
    // Shown again, it takes its old place and size.
    log->toggleVisible();
    EXPECT_EQ(log->clientRect, logShown);
    EXPECT_EQ(bottom->clientRect, bottomWithLog);

    // A panel floated and docked again takes its old place and size.
    bottom->setFloating(true);
    // Floating rebuilds the panel, so from here on it is fetched by name and no longer through
    // `bottom`. The name may find no panel for a moment, hence the null check ahead of
    // isFloating(). The log is not rebuilt, and its pointer goes on serving.
    ASSERT_TRUE(::Test::waitUntil([&] { return bool(system.panel(L"bottom") && system.panel(L"bottom")->isFloating()); }));
    system.panel(L"bottom")->setFloating(false);
    ASSERT_TRUE(::Test::waitUntil([&] { return bool(system.panel(L"bottom") && !system.panel(L"bottom")->isFloating()); }));
    EXPECT_EQ(system.panel(L"bottom")->clientRect, bottomWithLog);
    EXPECT_EQ(log->clientRect, logShown);
}

TEST(WindowService, APanelDockedAgainTakesItsOldPlaceThoughTheLayoutRunsBeforeItIsRebuilt)
{
    WindowSystem system;
    system.addPanel(L"left", leftPlacement);
    TestPanel* top = system.addPanel(L"top", {0.2f, 0.0f, 0.8f, 0.7f, Window::AreaTop, true});
    system.addPanel(L"bottom", {0.2f, 0.7f, 0.8f, 1.0f, Window::AreaBottom, true});
    TestPanel* setting = system.addPanel(L"setting", {0.2f, 0.4f, 0.8f, 0.7f, Window::AreaTop, false});
    system.service().updateLayout();
    system.service().showClient(setting);
    const Window::Rect topDocked = top->clientRect, settingDocked = setting->clientRect;

    setting->setFloating(true);
    ASSERT_TRUE(::Test::waitUntil([&] { return bool(system.panel(L"setting") && system.panel(L"setting")->isFloating()); }));
    // This only asks for the docking; the rebuild needs the event loop. No wait may come between
    // this call and the layout that follows, or the panel would already be back and the test would
    // check the ordinary order of steps instead.
    system.panel(L"setting")->setFloating(false);
    // The editor lays the main window out again before the panel is rebuilt
    // into it; the place kept for the panel must survive that layout.
    system.service().updateLayout();
    ASSERT_TRUE(::Test::waitUntil([&] { return bool(system.panel(L"setting") && !system.panel(L"setting")->isFloating()); }));
    EXPECT_EQ(system.panel(L"setting")->clientRect, settingDocked);
    EXPECT_EQ(top->clientRect, topDocked);
}

TEST(WindowService, APanelFloatsInItsOwnWindowAndDocksBack)
{
    WindowSystem system;
    system.addPanel(L"left", leftPlacement);
    TestPanel* top = system.addPanel(L"top", topPlacement);
    system.service().updateLayout();
    const Window::Rect docked = top->clientRect;

    top->setFloating(true);
    // Rebuilt once the handler has returned.
    ASSERT_TRUE(::Test::waitUntil([&] { return bool(system.panel(L"top") != nullptr && system.panel(L"top")->isFloating()); }));
    TestPanel* floating = system.panel(L"top");
    ASSERT_TRUE(::Test::waitUntil([&] { return bool(floating->floating->window->isVisible()); }));
    // The new window takes over the width the panel had while docked, and the panel fills it from
    // x 0, without the border column it has in the main window.
    EXPECT_EQ(floating->floatWidth, docked.width);
    EXPECT_EQ(floating->clientRect.x, 0);
    // The service's client list holds docked panels. A floating one is taken off it and must be on
    // it exactly once after docking; a second entry would give it two places in the layout.
    EXPECT_EQ(std::count(system.service().clients.begin(), system.service().clients.end(), floating), 0);
    EXPECT_GT(floating->paints, 0);

    // The window's dock command puts it back into its area.
    floating->floating->window->sendMessage(Window::Message::SysCommand, Window::dockCommandId);
    ASSERT_TRUE(::Test::waitUntil([&] { return bool(system.panel(L"top") != nullptr && !system.panel(L"top")->isFloating()); }));
    TestPanel* back = system.panel(L"top");
    EXPECT_EQ(std::count(system.service().clients.begin(), system.service().clients.end(), back), 1);
    EXPECT_EQ(back->area, Window::AreaTop);
    EXPECT_GT(back->clientRect.width, 0);
}

TEST(WindowService, TheMainAndTheFloatingWindowsShowTheProgramsIcon)
{
    WindowSystem system;
    TestPanel* panel = system.addPanel(L"floater", topPlacement);
    panel->setFloating(true);
    ASSERT_TRUE(::Test::waitUntil([&] { return bool(system.panel(L"floater") && system.panel(L"floater")->isFloating()); }));
    const QWidget* floating = system.panel(L"floater")->floating->window;
    // Set on each window itself, not borrowed from the application.
    ASSERT_TRUE(QApplication::windowIcon().isNull());
    // QWidget::windowIcon() falls back to the application's icon, so with one set there this loop
    // would pass even for a window that has none. That is why the icon of the application had to
    // be null first.
    for (const QWidget* window : {static_cast<const QWidget*>(system.service().mainFrame()), floating}) {
        const QIcon icon = window->windowIcon();
        ASSERT_FALSE(icon.isNull()) << window->windowTitle().toStdString();
        const QImage picture = icon.pixmap(64, 64).toImage();
        EXPECT_EQ(picture.size(), QSize(64, 64));
        // Opaque inside its rounded corners, clear outside them.
        EXPECT_EQ(qAlpha(picture.pixel(32, 32)), 255);
        EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0);
    }
    ::Test::saveScreenshot(system.service().mainFrame()->windowIcon().pixmap(128, 128).toImage(), "program-icon");
}

TEST(WindowService, AFloatingWindowOpensInsideTheScreensAvailableArea)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize kept(300, 200);
    // Where the window and its frame end up: the frame's corner, and
    // whether the window keeps its size (else it fills the area).
    enum class Corner { Stored, BottomRight, TopLeft, Fill };
    struct Case {
        const char* name;
        QRect stored;
        Corner corner;
    };
    // With the kept size of 300 by 200, the second case starts about 50 by 40 pixels before the
    // area's corner and hangs out on two sides, so it is pulled back until the frame's corner
    // meets the area's. The third lies wholly outside, 500 and 300 pixels off. The fourth cannot
    // fit at all and is cut down to the area.
    const std::vector<Case> cases{
        {"on the screen", QRect(area.topLeft() + QPoint(100, 80), kept), Corner::Stored},
        {"past the bottom right", QRect(area.bottomRight() - QPoint(50, 40), kept), Corner::BottomRight},
        {"above the top left", QRect(area.topLeft() - QPoint(500, 300), kept), Corner::TopLeft},
        {"larger than the screen", QRect(area.topLeft() + QPoint(40, 40), area.size() + QSize(300, 200)), Corner::Fill},
    };
    for (const int32_t kind : {Window::KindFloatable, Window::KindSetting}) {
        for (const Case& c : cases) {
            WindowSystem system(600, 400);
            // The placement a panel kept from a larger screen or main window.
            const std::string section = "Test." + std::to_string(WindowSystem::sections);
            // The settings have to be in place before addPanel(), because the panel reads them
            // while it is built. The section name uses the running number that the next panel will
            // take, so no other panel may be added in between. If the names did not match, the
            // panel would come up docked and the assertion on isFloating() would stop the test.
            auto& file = System::GlobalSetting::get();
            file.getOrCreateValue(section, "floating").text = "1";
            file.getOrCreateValue(section, "x").text = std::to_string(c.stored.x());
            file.getOrCreateValue(section, "y").text = std::to_string(c.stored.y());
            file.getOrCreateValue(section, "w").text = std::to_string(c.stored.width());
            file.getOrCreateValue(section, "h").text = std::to_string(c.stored.height());
            TestPanel* panel = system.addPanel(L"floater", topPlacement, kind);
            ASSERT_TRUE(panel->isFloating()) << c.name;
            system.service().updateLayout();
            QWidget* window = panel->floating->window;
            ASSERT_TRUE(::Test::waitUntil([&] { return window->isVisible(); })) << c.name;
            const QRect frame = window->frameGeometry();
            const std::string name = std::string(c.name) + " kind " + std::to_string(kind);
            EXPECT_TRUE(area.contains(frame)) << name;
            switch (c.corner) {
            case Corner::Stored:
                // Position and size are measured differently: the stored corner is that of the
                // frame, while the stored size is that of the window inside it. On a window with a
                // title bar, frame.size() would be larger than `kept`.
                EXPECT_EQ(frame.topLeft(), c.stored.topLeft()) << name;
                EXPECT_EQ(window->size(), kept) << name;
                break;
            case Corner::BottomRight:
                EXPECT_EQ(frame.bottomRight(), area.bottomRight()) << name;
                EXPECT_EQ(window->size(), kept) << name;
                break;
            case Corner::TopLeft:
                EXPECT_EQ(frame.topLeft(), area.topLeft()) << name;
                EXPECT_EQ(window->size(), kept) << name;
                break;
            case Corner::Fill:
                EXPECT_EQ(frame, area) << name;
                break;
            }
        }
    }
}

// Where the desktop puts each floating window when it shows it: the corner
// it was given, before any frame of the desktop's.
class ShownCorners : public QObject {
public:
    // Installed on the application, the filter sees the events of every widget, so it catches
    // windows that do not exist yet. It needs a running QApplication and must be removed before it
    // is destroyed.
    ShownCorners() { qApp->installEventFilter(this); }
    ~ShownCorners() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* object, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(object);
        // Only top-level windows of type Qt::Tool count, which is what floating windows are; the
        // main window and child widgets pass by. If a window is shown twice, the later corner
        // replaces the earlier one.
        if (event->type() == QEvent::Show && widget && widget->isWindow() && widget->windowType() == Qt::Tool)
            corners[widget] = widget->pos();
        // False lets the event go on to its widget; true would swallow it, and this filter sees
        // all events of the program.
        return false;
    }
    std::map<QWidget*, QPoint> corners;
};

// A window manager frames a window only after it was shown, so a floating
// window must be put where it fits, title bar and frame included, before it
// shows: once shown, it stays where it was put. Each kind of window, floated
// from the bottom of a main window that fills the screen and reopened from a
// placement kept on a larger screen.
TEST(WindowService, AFloatingWindowIsPutWhereItFitsWithItsFrameBeforeItShows)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    for (const int32_t kind : {Window::KindFloatable, Window::KindSetting}) {
        for (const bool stored : {false, true}) {
            const std::string name = std::string(stored ? "stored" : "floated") + " kind " + std::to_string(kind);
            WindowSystem system(600, 400);
            QWidget* main = system.service().mainFrame();
            main->showMaximized();
            ASSERT_TRUE(::Test::waitUntil([&] { return main->frameGeometry().bottom() >= area.bottom() - 1; }))
                << name;
            // The main window has the desktop's frame by now.
            ASSERT_NE(main->frameGeometry(), main->geometry()) << name;
            // Created once the main window is up and before the panel, so that it sees the
            // floating window's first show in both ways: a stored one may open during addPanel()
            // or the layout, a floated one opens later.
            ShownCorners shown;
            TestPanel* panel = nullptr;
            if (stored) {
                const std::string section = "Test." + std::to_string(WindowSystem::sections);
                auto& file = System::GlobalSetting::get();
                file.getOrCreateValue(section, "floating").text = "1";
                file.getOrCreateValue(section, "x").text = std::to_string(area.x() + 200);
                // Starting 250 pixels above the area's bottom with a height of 300, the window
                // would hang out by about 50 pixels even without a frame, so it has to be moved up
                // before it shows.
                file.getOrCreateValue(section, "y").text = std::to_string(area.bottom() - 250);
                file.getOrCreateValue(section, "w").text = "500";
                file.getOrCreateValue(section, "h").text = "300";
                panel = system.addPanel(L"floater", bottomPlacement, kind);
                ASSERT_TRUE(panel->isFloating()) << name;
                system.service().updateLayout();
            } else {
                panel = system.addPanel(L"floater", bottomPlacement, kind);
                system.service().updateLayout();
                panel->setFloating(true);
            }
            ASSERT_TRUE(::Test::waitUntil([&] {
                TestPanel* live = system.panel(L"floater");
                return live && live->isFloating() && live->floating && live->floating->window->isVisible();
            })) << name;
            // One more layout and a round of events give any late correction of the position a
            // chance to happen. The comparison with the recorded corner then catches a window that
            // was moved after it had been shown.
            system.service().updateLayout();
            QApplication::processEvents();
            QWidget* window = system.panel(L"floater")->floating->window;
            ASSERT_EQ(shown.corners.count(window), 1u) << name;
            EXPECT_EQ(window->pos(), shown.corners[window]) << name;
            EXPECT_TRUE(area.contains(window->frameGeometry())) << name;
        }
    }
}

TEST(WindowService, AFloatingWindowIsOwnedByTheMainWindowAndStaysAboveIt)
{
    // A setting window has no system frame; it is owned all the same.
    for (const int32_t kind : {Window::KindFloatable, Window::KindSetting}) {
        WindowSystem system;
        TestPanel* panel = system.addPanel(L"floater", topPlacement, kind);
        panel->setFloating(true);
        ASSERT_TRUE(::Test::waitUntil([&] { return bool(system.panel(L"floater") && system.panel(L"floater")->isFloating()); }));
        const QWidget* floating = system.panel(L"floater")->floating->window;
        // The type and the owner are read from the native window handle, which is what the window
        // manager is told about, and not from the widget's parent. The handle exists only once the
        // native window has been made.
        ASSERT_NE(floating->windowHandle(), nullptr) << kind;
        // The kind of window the X11 window manager keeps above its owner.
        EXPECT_EQ(floating->windowHandle()->type(), Qt::Tool) << kind;
        EXPECT_EQ(floating->windowHandle()->transientParent(), system.service().mainFrame()->windowHandle()) << kind;
    }
}

TEST(WindowService, ClosingAFloatingWindowHidesThePanelAndShowingItReopensIt)
{
    WindowSystem system;
    TestPanel* panel = system.addPanel(L"floater", topPlacement);
    panel->setFloating(true);
    ASSERT_TRUE(::Test::waitUntil([&] { return bool(system.panel(L"floater") && system.panel(L"floater")->isFloating()); }));
    TestPanel* floating = system.panel(L"floater");
    ASSERT_TRUE(::Test::waitUntil([&] { return bool(floating->floating->window->isVisible()); }));
    // Closing hides the window and leaves both panel and window alive, so the pointers stay good
    // and showClient() brings back the same window. No wait is needed here: the checks follow at
    // once.
    floating->floating->window->close();
    EXPECT_TRUE(floating->isHidden());
    EXPECT_FALSE(floating->floating->window->isVisible());
    system.service().showClient(floating);
    EXPECT_TRUE(floating->floating->window->isVisible());
    EXPECT_GE(floating->floating->window->minimumWidth(), 128);
}

TEST(WindowService, GroupedPanelsShareOnePlaceUnderATabStrip)
{
    WindowSystem system;
    TestPanel* a = system.addPanel(L"alpha", bottomPlacement);
    TestPanel* b = system.addPanel(L"beta", bottomPlacement2);
    system.addPanel(L"top", {0.0f, 0.0f, 1.0f, 0.6f, Window::AreaTop, true});
    system.service().updateLayout();
    // The order matters: the panel grouped last becomes the shown member, so b hides a. Only the
    // shown member carries the tab strip, which is why a has no groupTab while it waits.
    system.service().setClientGrouped(a, true);
    system.service().setClientGrouped(b, true);
    // The newly grouped one is shown; the other waits behind its tab.
    EXPECT_FALSE(b->isHidden());
    EXPECT_TRUE(a->isHidden());
    ASSERT_NE(b->groupTab, nullptr);
    EXPECT_EQ(a->groupTab, nullptr);
    system.service().takeGroupPlace(b);
    system.service().updateLayout();
    auto& strip = b->groupTab->control();
    EXPECT_EQ(strip.tabs.size(), 2u);
    // The sum leaves open which panel is first. The code below therefore reads a's number before
    // it works out where a's tab is.
    EXPECT_EQ(a->group + b->group, 3); // renumbered 1 and 2
    // The strip sits directly on top of the panel, its lower end being the panel's upper end.
    EXPECT_EQ(strip.visibleRect.y + strip.visibleRect.height, b->clientRect.y);

    // Clicking the hidden member's tab shows it in the same place.
    const Window::Rect place = b->clientRect;
    const int tabOfA = a->group == 1 ? 0 : 1;
    // Two tabs share the strip's width equally, so tab n begins at n * width / 2. Five pixels
    // further in is safely past the boundary between them.
    const int x = strip.visibleRect.x + strip.visibleRect.width * tabOfA / 2 + 5;
    QTest::mouseClick(system.canvas(), Qt::LeftButton, {}, QPoint(x, strip.visibleRect.y + 3));
    ASSERT_TRUE(::Test::waitUntil([&] { return bool(!a->isHidden()); }));
    EXPECT_TRUE(b->isHidden());
    EXPECT_EQ(a->clientRect, place);

    const QImage picture = system.service().mainFrame()->grab().toImage();
    ::Test::saveScreenshot(picture, "main-window-group-tabs");
    // The picture shows the whole main window, whereas the strip's rectangle counts from the
    // canvas, so the point has to be mapped before the pixel is read.
    const QPoint inStrip = system.canvas()->mapTo(system.service().mainFrame(),
                                                  QPoint(a->groupTab->control().visibleRect.x + 2,
                                                         a->groupTab->control().visibleRect.y + 2));
    const QRgb pixel = picture.pixel(inStrip);
    EXPECT_TRUE(pixel == ::Test::styleColor("3e4249") || pixel == ::Test::styleColor("2a2c30") ||
                pixel == ::Test::styleColor("34373c"));
}

TEST(WindowService, ATinyGroupedPanelGetsAHalfHeightStrip)
{
    WindowSystem system(600, 400);
    TestPanel* small = system.addPanel(L"small", {0.2f, 0.9f, 1.0f, 1.0f, Window::AreaBottom, true});
    system.addPanel(L"big", {0.0f, 0.0f, 1.0f, 0.9f, Window::AreaTop, true});
    system.service().setClientGrouped(small, true);
    system.service().updateLayout();
    ASSERT_NE(small->groupTab, nullptr);
    // The height the group has for strip and panel together. The strip takes 22 pixels but at most
    // half of it: a total of 30 gives 15, a total of 60 gives 22. The panel thus keeps at least
    // half.
    const int total = small->clientRect.height + small->groupTab->height();
    EXPECT_EQ(small->groupTab->height(), std::min(22, total / 2));
}

TEST(WindowService, MainWindowPictureShowsTheStyleAndTheStatusLine)
{
    WindowSystem system(640, 400);
    system.service().updateLayout();
    // No panel: the background with its border.
    system.service().footer().setStatus(L"起動中...", nullptr, 0.5f);
    EXPECT_EQ(system.mouse.currentCursor, &Window::MouseCursor::wait);
    const QImage picture = system.canvas()->grab().toImage();
    ::Test::saveScreenshot(picture, "main-window-initializing");
    const int footerY = picture.height() - 4;
    // At a progress of 0.5 the status line is filled from the left up to the middle, so a pixel
    // near the right end and one near the left end show two different colours.
    EXPECT_EQ(picture.pixel(picture.width() - 3, footerY), ::Test::styleColor("3a6ea5"));
    EXPECT_EQ(picture.pixel(2, footerY), ::Test::styleColor("5b8fd6"));
    EXPECT_EQ(picture.pixel(picture.width() / 2, 50), ::Test::styleColor("202124"));
    // Some pixels of the status text are drawn in the text colour's family.
    int bright = 0;
    // Counts light pixels in the lowest 24 rows at the left, where the status text stands. A count
    // over 10 proves that text was drawn without tying the test to a font.
    for (int y = picture.height() - 24; y < picture.height(); ++y)
        for (int x = 0; x < 120; ++x)
            bright += qGray(picture.pixel(x, y)) > 180;
    EXPECT_GT(bright, 10);

    // An empty text clears the line: the cursor goes back to the arrow and the progress colours
    // disappear.
    system.service().footer().setStatus(L"");
    EXPECT_EQ(system.mouse.currentCursor, &Window::MouseCursor::arrow);
    const QImage cleared = system.canvas()->grab().toImage();
    EXPECT_EQ(cleared.pixel(cleared.width() - 3, footerY), ::Test::styleColor("1b1c1f"));
}

TEST(WindowService, ClosingTheMainWindowEndsTheLoop)
{
    WindowSystem system(400, 300);
    // The timer's close can run only once processMessage() turns the event loop. Closing directly
    // would come before the loop had started. If closing did not end the loop, processMessage()
    // would not return and the test would hang here.
    QTimer::singleShot(0, [&] { system.service().mainFrame()->close(); });
    system.service().processMessage();
    EXPECT_TRUE(system.canvas()->isDestroyed());
}

} // namespace

namespace {

TEST(WindowService, WaitObjectsRunTheirFirstCallbackOnTheMainLoop)
{
    WindowSystem system(400, 300);
    Platform::Sync::Descriptor event = Platform::Sync::Descriptor::createEvent();
    int first = 0, second = 0;
    // Two callbacks are registered for one event, and the signal must reach the first only. That
    // callback drains the event itself, so one signal is counted once.
    system.service().addWaitObject(event, [&] {
        ++first;
        event.drain();
    });
    system.service().addWaitObject(event, [&] { ++second; });
    event.signal();
    ASSERT_TRUE(::Test::waitUntil([&] { return (first) == (1); }));
    EXPECT_EQ(second, 0);
    // The callbacks hold references to the event and the counters, which are declared after
    // `system` and so are destroyed before it. Removing the entry keeps the service from holding
    // callbacks to variables that are gone.
    system.service().removeWaitObject(event);
    EXPECT_FALSE(system.service().waitObjectList.contains(event));
}

TEST(WindowService, EditAndPlayerReachTheStatusLineAndThePointer)
{
    WindowSystem system(400, 300);
    Window::WindowStatusLink& link = system.service().statusLink;
    // The one link object serves both the editor and the player; the casts choose through which
    // interface the status is set. The player's form joins its two texts with a space, which gives
    // the text ending in 50%, and passes on the progress as well.
    static_cast<Edit::StatusLink&>(link).setStatus(L"読み込み中...");
    EXPECT_EQ(system.service().footer().statusText(), L"読み込み中...");
    static_cast<Render::PlayerWindowLink&>(link).setStatus(L"バッファリング中", L"50%", 0.5f);
    EXPECT_EQ(system.service().footer().statusText(), L"バッファリング中 50%");
    EXPECT_FLOAT_EQ(system.service().footer().progress(), 0.5f);
    link.clearStatus();
    EXPECT_EQ(system.service().footer().statusText(), L"");
    link.setCursor(Render::PlayerWindowLink::Cursor::AppStarting);
    EXPECT_EQ(system.mouse.currentCursor, &Window::MouseCursor::busy);
    EXPECT_EQ(link.waitObjects(), &system.service().waitObjectList);
}

} // namespace

#include "window/ModalWindowGuard.h"

#include <QMenuBar>

namespace {

TEST(ModalWindowGuard, DisablesTheWindowsWhileHeldAndRestoresOnlyItsOwn)
{
    WindowSystem system(500, 300);
    TestPanel* panel = system.addPanel(L"floater", topPlacement);
    panel->setFloating(true);
    ASSERT_TRUE(::Test::waitUntil([&] { return bool(system.panel(L"floater") && system.panel(L"floater")->isFloating()); }));
    QWidget* floating = system.panel(L"floater")->floating->window;
    QWidget* bar = system.service().menuBar();
    // Gives the guard a widget it did not disable itself. On release it may enable only what it
    // had switched off, so the menu bar has to stay disabled while the canvas and the floating
    // window come back. The nested guard follows the same rule: it found everything disabled, so
    // its end changes nothing.
    bar->setEnabled(false); // already disabled before the guard
    {
        Window::ModalWindowGuard guard;
        EXPECT_FALSE(system.canvas()->isEnabled());
        EXPECT_FALSE(floating->isEnabled());
        {
            Window::ModalWindowGuard nested;
            EXPECT_FALSE(system.canvas()->isEnabled());
        }
        // The inner guard found them disabled and leaves them so.
        EXPECT_FALSE(system.canvas()->isEnabled());
    }
    EXPECT_TRUE(system.canvas()->isEnabled());
    EXPECT_TRUE(floating->isEnabled());
    EXPECT_FALSE(bar->isEnabled());
}

} // namespace

namespace {

TEST(WindowService, DraggingTheVisibleTabOverAnotherExchangesThoseTwoOnly)
{
    WindowSystem system(900, 500);
    TestPanel* a = system.addPanel(L"tab-a", bottomPlacement);
    TestPanel* b = system.addPanel(L"tab-b", bottomPlacement2);
    TestPanel* c = system.addPanel(L"tab-c", {0.8f, 0.6f, 1.0f, 1.0f, Window::AreaBottom, true});
    system.addPanel(L"above", {0.0f, 0.0f, 1.0f, 0.6f, Window::AreaTop, true});
    for (TestPanel* p : {a, b, c})
        system.service().setClientGrouped(p, true);
    system.service().updateLayout();
    ASSERT_FALSE(c->isHidden());
    ASSERT_NE(c->groupTab, nullptr);
    EXPECT_EQ(a->group, 1);
    EXPECT_EQ(b->group, 2);
    EXPECT_EQ(c->group, 3);
    const Window::Rect strip = c->groupTab->control().visibleRect;
    const int y = strip.y + strip.height / 2;
    // Three tabs share the strip, so their middles lie at 1/6, 3/6 and 5/6 of its width. The panel
    // grouped last, c, is the shown one and has the third tab.
    const QPoint ownTab(strip.x + strip.width * 5 / 6, y);
    const QPoint firstTab(strip.x + strip.width / 6, y);
    QTest::mouseMove(system.canvas(), ownTab);
    QTest::mousePress(system.canvas(), Qt::LeftButton, {}, ownTab);
    EXPECT_TRUE(c->groupTab->control().isPressHeld());
    QTest::mouseMove(system.canvas(), firstTab);
    QTest::mouseRelease(system.canvas(), Qt::LeftButton, {}, firstTab);
    // An exchange gives c, b, a. Had c been inserted at the front instead, a and b would both have
    // moved up by one and b would now be 3.
    EXPECT_EQ(c->group, 1);
    EXPECT_EQ(b->group, 2);
    EXPECT_EQ(a->group, 3);
    EXPECT_FALSE(c->isHidden());
    ::Test::saveScreenshot(system.service().mainFrame()->grab().toImage(), "main-window-three-tabs");
}

} // namespace

namespace {

// The index of a client's left edge in its edges.
constexpr int leftEdge = 0;

TEST(WindowService, AHiddenMembersTabMenuMovesTheShownMemberAlongItsArea)
{
    WindowSystem system(900, 500);
    TestPanel* single = system.addPanel(L"single", bottomPlacement);
    TestPanel* hidden = system.addPanel(L"hidden", bottomPlacement2);
    TestPanel* shown = system.addPanel(L"shown", {0.8f, 0.6f, 1.0f, 1.0f, Window::AreaBottom, true});
    system.addPanel(L"above", {0.0f, 0.0f, 1.0f, 0.6f, Window::AreaTop, true});
    system.service().setClientGrouped(hidden, true);
    system.service().setClientGrouped(shown, true);
    system.service().updateLayout();
    ASSERT_TRUE(hidden->isHidden());
    ASSERT_FALSE(shown->isHidden());
    ASSERT_NE(shown->groupTab, nullptr);
    ASSERT_LT(single->edges[leftEdge], shown->edges[leftEdge]);

    const Window::Rect strip = shown->groupTab->control().visibleRect;
    // Group numbers start at 1 and tabs at 0, so the member numbered 1 has the left half of the
    // strip.
    const int tabOfHidden = hidden->group == 1 ? 0 : 1;
    const QPoint onHiddenTab(strip.x + strip.width * tabOfHidden / 2 + 5, strip.y + strip.height / 2);
    QStringList moves;
    std::vector<bool> enabled;
    QStringList items;
    ::Test::whenPopupOpens([&](QWidget* popup) {
        // Runs while the menu is open and copies what it holds into the lists outside, since the
        // actions may not be there any more when the checks run. An assertion that fails in here
        // leaves only this function, not the test.
        auto* menu = qobject_cast<QMenu*>(popup);
        ASSERT_NE(menu, nullptr);
        QAction* moveToFirst = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator())
                continue;
            items.push_back(action->text());
            if (action->text() != QString::fromStdWString(L"ウィンドウの移動") || !action->menu())
                continue;
            for (QAction* move : action->menu()->actions()) {
                moves.push_back(move->text());
                enabled.push_back(move->isEnabled());
                if (move->text() == QString::fromStdWString(L"先頭に移動"))
                    moveToFirst = move;
            }
        }
        // The menu is closed before the move is triggered, so that the layout does not change
        // underneath an open menu. The action is kept aside and triggered only if it is enabled.
        menu->close();
        if (moveToFirst && moveToFirst->isEnabled())
            moveToFirst->trigger();
    });
    QTest::mouseMove(system.canvas(), onHiddenTab);
    QTest::mouseClick(system.canvas(), Qt::RightButton, {}, onHiddenTab);
    ASSERT_TRUE(::Test::waitUntil([&] { return !items.isEmpty(); }));

    // The menu is the placement menu of the member under the pointer, its
    // moves those of the member shown: the shown one is the last of two.
    const QStringList expectedItems = {
        QString::fromStdWString(L"左側エリア"),       QString::fromStdWString(L"右側エリア"),
        QString::fromStdWString(L"上側エリア"),       QString::fromStdWString(L"下側エリア"),
        QString::fromStdWString(L"中央エリア"),       QString::fromStdWString(L"ウィンドウの移動"),
        QString::fromStdWString(L"ウィンドウを分離"), QString::fromStdWString(L"ウィンドウのグループ化"),
    };
    EXPECT_EQ(items, expectedItems);
    EXPECT_EQ(moves, (QStringList{QString::fromStdWString(L"先頭に移動"), QString::fromStdWString(L"上に移動"),
                                  QString::fromStdWString(L"下に移動"), QString::fromStdWString(L"最後に移動")}));
    // The shown panel is last along its area, so the moves to the front are enabled and those to
    // the end are not. After the move to the front its left edge is smaller than that of `single`,
    // the reverse of the order asserted before the click.
    EXPECT_EQ(enabled, (std::vector<bool>{true, true, false, false}));
    EXPECT_LT(shown->edges[leftEdge], single->edges[leftEdge]);
    EXPECT_TRUE(hidden->isHidden());
}

} // namespace

#include "window/Menu.h"

namespace {

// A panel whose context menu holds one command that notes where a dialog
// opened by it would be placed.
class MenuPointPanel : public TestPanel {
public:
    using TestPanel::TestPanel;

    void buildContextMenu(QMenu& menu) override
    {
        // Added ahead of the base class's items, which makes it the first entry: the test reaches
        // it with one Down key. The point is read while the command runs, because the popup state
        // no longer holds once the menu is done.
        QObject::connect(menu.addAction(QStringLiteral("note")), &QAction::triggered, [this] {
            ran = true;
            active = Window::isPopupMenuActive();
            point = Window::getPopupMenuPoint();
        });
        WindowClient::buildContextMenu(menu);
    }

    bool ran = false;
    bool active = false;
    QPoint point;
};

TEST(WindowService, APanelsMenuCommandSeesThePointWhereTheMenuOpened)
{
    WindowSystem system(600, 400);
    MenuPointPanel panel(L"menu-point", "Test.MenuPoint", {0.0f, 0.0f, 1.0f, 1.0f, Window::AreaCenter, true},
                         Window::KindFloatable, nullptr);
    system.service().updateLayout();
    const QPoint inside(panel.clientRect.x + 40, panel.clientRect.y + 30);
    const QPoint opened = system.canvas()->mapToGlobal(inside);
    // The real pointer is put where the click will be, and the popup handler moves it 60 by 45
    // pixels away before choosing the item. A command that read the current pointer position
    // instead of the remembered one would therefore get a different point.
    QCursor::setPos(opened);
    ::Test::whenPopupOpens([opened](QWidget* popup) {
        // The pointer moves on to the item before it is chosen.
        QCursor::setPos(opened + QPoint(60, 45));
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Return);
    });
    QTest::mouseClick(system.canvas(), Qt::RightButton, {}, inside);
    ASSERT_TRUE(::Test::waitUntil([&] { return panel.ran; }));
    // A dialog the command opens is placed where the menu opened.
    EXPECT_TRUE(panel.active);
    EXPECT_EQ(panel.point, opened);
    EXPECT_FALSE(Window::isPopupMenuActive());
}

} // namespace

namespace {

TEST(WindowService, AGroupMemberMovedToAnotherAreaLeavesItsPlaceToTheGroupAndJoinsTheGroupThere)
{
    WindowSystem system(900, 500);
    TestPanel* leftA = system.addPanel(L"left-a", {0.0f, 0.0f, 0.2f, 0.5f, Window::AreaLeft, true});
    TestPanel* leftB = system.addPanel(L"left-b", {0.0f, 0.5f, 0.2f, 1.0f, Window::AreaLeft, true});
    TestPanel* rightC = system.addPanel(L"right-c", {0.8f, 0.0f, 1.0f, 1.0f, Window::AreaRight, true});
    system.addPanel(L"middle", {0.2f, 0.0f, 0.8f, 1.0f, Window::AreaCenter, true});
    system.service().setClientGrouped(leftA, true);
    system.service().setClientGrouped(leftB, true);
    system.service().setClientGrouped(rightC, true);
    system.service().updateLayout();
    ASSERT_TRUE(leftA->isHidden());
    ASSERT_FALSE(leftB->isHidden());
    // Both places are noted before the move. Afterwards leftA must fill the first and leftB the
    // second to the pixel, which shows that neither group's place was resized or given to a
    // neighbour.
    const Window::Rect leftPlace = leftB->clientRect;
    const Window::Rect rightPlace = rightC->clientRect;

    leftB->setArea(Window::AreaRight);
    system.service().updateLayout();
    // The other member of the left group is shown in the group's place.
    EXPECT_FALSE(leftA->isHidden());
    EXPECT_EQ(leftA->clientRect, leftPlace);
    // The moved one takes the right group's place, as its last tab.
    EXPECT_EQ(leftB->area, Window::AreaRight);
    EXPECT_FALSE(leftB->isHidden());
    EXPECT_TRUE(rightC->isHidden());
    EXPECT_EQ(leftB->clientRect, rightPlace);
    ASSERT_NE(leftB->groupTab, nullptr);
    EXPECT_EQ(leftB->groupTab->control().tabs.size(), 2u);
    // The group on the right is numbered anew with its old member first, so the panel that arrives
    // becomes number 2 and, as the latest member, the shown one.
    EXPECT_EQ(rightC->group, 1);
    EXPECT_EQ(leftB->group, 2);
}

} // namespace
