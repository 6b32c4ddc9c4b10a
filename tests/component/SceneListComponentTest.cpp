/*
 * Drives the panel that lists a project's scenes as rows, and compares what the rows show with
 * what the edit service holds. The fixture gives each test three scenes, the root with id 0, then
 * B and C, with the root current and the panel on screen. Mouse and key input goes to the canvas,
 * while drops, the panel menu and hit tests call the panel directly. Switching or adding scenes
 * can rebuild the rows, so tests fetch a row again after such a step instead of keeping a
 * reference.
 */
#include "component/PanelFixture.h"
#include "support/WidgetDriver.h"

#include "component/SceneListComponent.h"
#include "window/DropRecord.h"
#include "window/MouseCursor.h"
#include "window/WindowMouseService.h"

#include <gtest/gtest.h>

#include <QMenu>

#include <filesystem>

namespace {

using Component::SceneListComponent;

constexpr std::array<float, 4> noBackground{0, 0, 0, 0};

// The panel is created after the scenes, so it starts with all three to list. The destructor takes
// it down while the services are still alive.
struct SceneListFixture : testing::Test {
    SceneListFixture()
    {
        services.edit().createScene(L"B", 640, 360, 30, 1, 44100, noBackground, -1);
        services.edit().createScene(L"C", 320, 240, 24, 1, 48000, noBackground, -1);
        // Makes the root current again, whatever the creations above left selected; later tests
        // count on starting there.
        services.edit().updateScene(0);
        panelScope.emplace();
        services.show(panel());
    }
    ~SceneListFixture() override { panelScope.reset(); }

    SceneListComponent& panel() { return *SceneListComponent::instance(); }
    // Reads the names from the list's own items, in the order shown, so a test can tell the
    // panel's order from the project's.
    std::vector<std::wstring> names()
    {
        std::vector<std::wstring> shown;
        for (Control::ListItemBase* item : panel().list->items)
            shown.push_back(static_cast<Component::SceneButtonControl*>(item)->scene->name);
        return shown;
    }
    // The index counts from the top, with the root at 0. An index past the last row throws through
    // at(). The reference holds until the rows are next rebuilt.
    Component::SceneButtonControl& row(size_t k)
    {
        return *static_cast<Component::SceneButtonControl*>(panel().list->items.at(k));
    }
    // Gives the id of the first scene with this name, or -1 if there is none. Names need not be
    // unique once scenes are duplicated or loaded from a file.
    int sceneId(const wchar_t* name)
    {
        for (const auto& scene : services.edit().project.getSceneList())
            if (scene->name == name)
                return scene->id;
        return -1;
    }

    ::Test::PanelServices services;
    std::optional<System::Singleton<SceneListComponent>> panelScope;
};

TEST_F(SceneListFixture, AClickMakesTheRowsSceneCurrentAndShowsItSelected)
{
    ASSERT_EQ(names().size(), 3u);
    EXPECT_EQ(names()[1], L"B");
    EXPECT_EQ(names()[2], L"C");
    services.click(row(2).visibleRect);
    // The switch runs once the press has been handled.
    ASSERT_TRUE(::Test::waitUntil([&] { return (services.edit().currentScene()->id) == (sceneId(L"C")); }));
    // The rows were rebuilt for the new current scene; its row is drawn
    // in the selection colour, the others not.
    const QImage picture = services.canvas()->grab().toImage();
    // Rectangles are read after the switch, so they belong to the rebuilt rows that the picture
    // shows. The pixel compared lies 4 in from the top right corner of each row.
    const Window::Rect selected = row(2).visibleRect;
    const Window::Rect other = row(1).visibleRect;
    EXPECT_EQ(picture.pixel(selected.x + selected.width - 4, selected.y + 4), ::Test::styleColor("35659f"));
    EXPECT_NE(picture.pixel(other.x + other.width - 4, other.y + 4), ::Test::styleColor("35659f"));
    ::Test::saveScreenshot(picture.copy(panel().clientRect.x, panel().clientRect.y, panel().clientRect.width,
                                        panel().clientRect.height),
                           "scene-list");
}

TEST_F(SceneListFixture, DraggingARowReordersTheScenesWithoutSwitching)
{
    const QPoint from = services.centre(row(2).visibleRect);
    // Distance between the tops of neighbouring rows. The drag goes up in half rows: with a pitch
    // of 25 the offsets are 12, 25, 37 and 50, ending on the root's row, two places up.
    const int pitch = row(2).visibleRect.y - row(1).visibleRect.y;
    QTest::mousePress(services.canvas(), Qt::LeftButton, {}, from);
    EXPECT_EQ(Window::WindowMouseService::instance()->currentCursor, &Window::MouseCursor::swapHorizontal);
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(services.canvas(), from - QPoint(0, step * pitch / 2));
    QTest::mouseRelease(services.canvas(), Qt::LeftButton, {}, from - QPoint(0, 2 * pitch));
    // Although the pointer reached the root's row, C moves up just one place: the root stays
    // first.
    EXPECT_EQ(names(), (std::vector<std::wstring>{services.edit().getSceneName(0), L"C", L"B"}));
    // A click switches scenes after the press has been handled, so pending events must run before
    // the scene can be said not to have changed.
    QApplication::processEvents();
    EXPECT_EQ(services.edit().currentScene()->id, 0);
    // The project keeps the new order.
    const auto list = services.edit().project.getSceneList();
    EXPECT_EQ(list[1]->name, L"C");
}

TEST_F(SceneListFixture, DraggingARowBelowALongListScrollsTheRowsWithTheBar)
{
    // Enough scenes that the rows overflow the panel by several rows.
    Control::ListItemControl& list = *panel().list;
    constexpr int extraRows = 8;
    // Counts the creations after which the bar is shown, including the one that brings it up. If
    // it first appears at k = 5, the loop ends after k = 12. The limit of 80 stops the loop if the
    // bar never appears, and the assertion below then fails.
    for (int k = 0, past = 0; past < extraRows && k < 80; ++k) {
        services.edit().createScene(L"S" + std::to_wstring(k), 320, 240, 30, 1, 44100, noBackground, -1);
        past += list.scrollBar.shown ? 1 : 0;
    }
    ASSERT_TRUE(list.scrollBar.shown);
    ASSERT_EQ(list.itemContainer.scrollY, 0);

    // Held just below the list's bottom edge, the row moves down one place
    // a step until it is last, and the list keeps scrolling slowly after.
    const QPoint from = services.centre(row(1).visibleRect);
    const int bottom = list.visibleRect.y + list.visibleRect.height;
    QTest::mousePress(services.canvas(), Qt::LeftButton, {}, from);
    // Three moves per row, so 33 for 11 rows: enough to bring B to the end and leave moves over
    // for scrolling. The pointer alternates between 4 and 5 pixels below the edge, so that each
    // move has a new position.
    for (int step = 0; step < 3 * static_cast<int>(list.items.size()); ++step)
        QTest::mouseMove(services.canvas(), QPoint(from.x(), bottom + 4 + step % 2));
    EXPECT_EQ(names().back(), L"B");
    // Read with the button still down, so the checks that follow describe the list in the middle
    // of the drag.
    const int scrolled = list.itemContainer.scrollY;
    EXPECT_GT(scrolled, 0);
    EXPECT_EQ(list.scrollBar.visibleStart, scrolled);
    // Every row stands where the scroll puts it, not where it was.
    int top = list.controlRect.y - scrolled;
    // Rows adjoin without gaps, the first one shifted up by the scroll. With the list at 0, a
    // scroll of 40 and rows 20 high, the tops are -40, -20 and 0.
    for (Control::ListItemBase* item : list.items) {
        EXPECT_EQ(item->control->controlRect.y, top);
        top += item->control->controlRect.height;
    }
    QTest::mouseRelease(services.canvas(), Qt::LeftButton, {}, QPoint(from.x(), bottom + 4));
}

TEST_F(SceneListFixture, TheRootSceneCannotBeDraggedButAClickStillSelectsIt)
{
    // B is made current first; with the root already current, an unwanted switch to it by the drag
    // would go unnoticed.
    services.edit().updateScene(sceneId(L"B"));
    const QPoint from = services.centre(row(0).visibleRect);
    const int pitch = row(1).visibleRect.y - row(0).visibleRect.y;
    QTest::mousePress(services.canvas(), Qt::LeftButton, {}, from);
    EXPECT_EQ(Window::WindowMouseService::instance()->currentCursor, &Window::MouseCursor::forbidden);
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(services.canvas(), from + QPoint(0, step * pitch / 2));
    QTest::mouseRelease(services.canvas(), Qt::LeftButton, {}, from + QPoint(0, 2 * pitch));
    EXPECT_EQ(names()[0], services.edit().getSceneName(0));
    QApplication::processEvents();
    EXPECT_EQ(services.edit().currentScene()->id, sceneId(L"B"));

    // The same row pressed and released without movement still switches, so the refusal concerns
    // dragging alone.
    services.click(row(0).visibleRect);
    ASSERT_TRUE(::Test::waitUntil([&] { return (services.edit().currentScene()->id) == (0); }));
}

TEST_F(SceneListFixture, KeysRunTheSceneCommandsOfTheFocusedRow)
{
    services.click(row(1).visibleRect);
    ASSERT_TRUE(::Test::waitUntil([&] { return (services.edit().currentScene()->id) == (sceneId(L"B")); }));
    // Ctrl+D duplicates the focused row's scene.
    const Component::SceneButtonControl& focused = row(1);
    EXPECT_TRUE(focused.focused);
    QTest::keyClick(services.canvas(), Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(services.edit().project.scenes.size(), 4u);
    EXPECT_EQ(panel().rows.size(), 4u);
    // A key without a scene command is left to the shortcuts.
    EXPECT_FALSE(row(1).procKeyDown('Q'));
}

TEST_F(SceneListFixture, DropsBelowTheRowsTargetTheEndAndTextFilesAreRefused)
{
    const Window::Rect& client = panel().clientRect;
    // Hit tests and drops take a height relative to the panel's client area, hence the
    // subtraction. A last row at 70, 25 high, in a client area starting at 5 gives 70 + 25 + 10 -
    // 5 = 100.
    const int32_t below = row(2).visibleRect.y + row(2).visibleRect.height + 10 - client.y;
    // -1 stands for no row at this height.
    EXPECT_EQ(panel().sceneAt(below), -1);
    EXPECT_EQ(panel().sceneAt(row(1).visibleRect.y + 2 - client.y), sceneId(L"B"));

    Window::DropRecord text;
    text.files = {services.path("notes.txt")};
    EXPECT_FALSE(panel().procDragOver(10, below, &text));
    Window::DropRecord scene;
    scene.files = {services.path("saved.scene")};
    EXPECT_TRUE(panel().procDragOver(10, below, &scene));

    // A scene file dropped below the last row becomes the last scene.
    const std::wstring saved = services.path("copy.scene");
    // The drop has to load a scene, so a real file is saved from C first; the drag checks above
    // get by with paths this test never writes.
    services.edit().project.saveSceneFile(saved, services.edit().project.findScene(sceneId(L"C")));
    scene.files = {saved};
    EXPECT_TRUE(panel().procDrop(10, below, &scene));
    EXPECT_EQ(services.edit().project.scenes.size(), 4u);
    EXPECT_EQ(names().size(), 4u);
}

TEST_F(SceneListFixture, ThePanelMenuCreatesASceneLikeTheCurrentOne)
{
    QMenu menu;
    panel().fillContextMenu(menu);
    QAction* create = ::Test::findAction(menu, L"シーンを新規作成");
    ASSERT_NE(create, nullptr);
    EXPECT_NE(::Test::findAction(menu, L"ウィンドウ配置"), nullptr);
    // The command runs within trigger(), so the results can be checked at once without waiting.
    create->trigger();
    ASSERT_EQ(services.edit().project.scenes.size(), 4u);
    EXPECT_EQ(names().size(), 4u);
    // Made like the current scene (the root), listed last.
    EXPECT_EQ(services.edit().currentScene()->width, services.edit().project.findScene(0)->width);
    // The last row belongs to the current scene, so creating a scene also switches to it.
    EXPECT_EQ(panel().rows.back()->scene, services.edit().currentScene());
}

TEST_F(SceneListFixture, ARightClickOnARowOpensItsSceneMenu)
{
    ::Test::clearQuitRequest();
    // Filled in by the callback while the menu is open, as neither state can be seen afterwards.
    // The callback has to be registered before the click that opens the menu.
    bool rowMarked = false;
    bool deleteGreyed = false;
    ::Test::whenWindowOpens([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
                            [&](QWidget* popup) {
                                auto* menu = static_cast<QMenu*>(popup);
                                rowMarked = row(0).menuOpen;
                                QAction* remove = ::Test::findAction(*menu, L"シーンを削除");
                                // A missing delete entry leaves this false, so the test fails for
                                // that as well as for an enabled one.
                                deleteGreyed = remove && !remove->isEnabled();
                                QAction* duplicate = ::Test::findAction(*menu, L"シーンを複製");
                                // Leaves the callback only; the checks after the click still run.
                                ASSERT_NE(duplicate, nullptr);
                                // Chosen as a user does: the menu closes, then the command runs.
                                menu->setActiveAction(duplicate);
                                QTest::keyClick(menu, Qt::Key_Return);
                            });
    QTest::mouseClick(services.canvas(), Qt::RightButton, {}, services.centre(row(0).visibleRect));
    // The root scene's menu: it cannot be deleted, and it is duplicated.
    EXPECT_TRUE(rowMarked);
    EXPECT_TRUE(deleteGreyed);
    EXPECT_EQ(services.edit().project.scenes.size(), 4u);
    EXPECT_EQ(names().size(), 4u);
    // The mark lasts as long as the menu. The row is looked up again because the duplicate has
    // changed the list.
    EXPECT_FALSE(row(0).menuOpen);
}

} // namespace
