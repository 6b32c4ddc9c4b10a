// The preview's context menu and the sound level of the previewed frame.
#include "PreviewFixture.h"

#include "render/SoundTestEffects.h"
#include "support/WidgetDriver.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Test::PreviewFixture;
using Test::runUntil;

// Depth-first search: an item's own text is tested before its submenu is entered, so the first
// match in menu order wins. An item that opens a submenu can itself be the match. Null means that
// the text appears at no depth.
QAction* findAction(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
        if (action->menu())
            if (QAction* inner = findAction(action->menu(), text))
                return inner;
    }
    return nullptr;
}

// Runs the menu command of the item with that text.
void choose(Window::PopupMenu& menu, const QString& text)
{
    // A missing item ends only this helper, since ASSERT returns from the function it stands in;
    // the calling test is marked failed but carries on. The command number is read from the
    // action's data and run without opening the menu or looking at isEnabled().
    QAction* action = findAction(menu.menu(), text);
    ASSERT_NE(action, nullptr) << text.toStdString();
    menu.runCommand(action->data().toInt());
}

// The dialog window, found among the visible top-level windows.
QWidget* visibleDialog()
{
    // Returns the first match in Qt's list, so a test should have one dialog open at a time. The
    // function is handed to whenWindowOpens as its finder, and null tells it that no dialog is up
    // yet.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QDialog*>(w) && w->isVisible())
            return w;
    return nullptr;
}

// Types the text over the whole of the field.
void retype(QLineEdit* edit, const char* text)
{
    // With everything selected, one Backspace empties the field. The text then arrives as single
    // key presses, so it passes through the same input handling as a user's typing.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// Matches the exact button text. With no such button nothing is clicked and nothing fails here, so
// the callers notice only through the values they check afterwards.
void pressOk(QWidget* window)
{
    for (QPushButton* button : window->findChildren<QPushButton*>())
        if (button->text() == "OK")
            QTest::mouseClick(button, Qt::LeftButton);
}

TEST(PreviewMenu, StartsWithPasteAndTogglesTheOverlays)
{
    PreviewFixture fx;
    fx.addSquare(0, "20a0ff", 100);
    // The spacing is fixed and gridX and gridY are emptied so that the guide count expected below
    // follows from the 80 pixel steps alone.
    fx.scene().gridWidth = 80;
    fx.scene().gridHeight = 80;
    fx.scene().gridX.clear();
    fx.scene().gridY.clear();
    ASSERT_TRUE(fx.showCurrentFrame());
    auto& panel = fx.panel();
    {
        Window::PopupMenu menu;
        panel.buildMenu(menu, nullptr);
        const QList<QAction*> actions = menu.menu()->actions();
        ASSERT_FALSE(actions.isEmpty());
        // Nothing selected: paste first, greyed while nothing was copied.
        EXPECT_EQ(actions[0]->text(), QString("貼り付け"));
        EXPECT_FALSE(actions[0]->isEnabled());
        // Without a selection the section items are left out altogether, not just greyed.
        EXPECT_EQ(findAction(menu.menu(), "中間点を追加"), nullptr);
        QAction* grid = findAction(menu.menu(), "グリッド(XY軸)の表示");
        ASSERT_NE(grid, nullptr);
        EXPECT_FALSE(grid->isChecked());
        ::Test::saveScreenshot(menu.menu()->grab().toImage(), "preview-menu");
        choose(menu, "グリッド(XY軸)の表示");
    }
    // The next frame comes with the grid: lines at the centre and every 80
    // pixels from it, 5 across 320 pixels and 3 across 180.
    auto guides = [&] {
        return std::count_if(panel.view->imageControl.anchors.items.begin(),
                             panel.view->imageControl.anchors.items.end(),
                             [](const Anchor::AnchorItem& item) { return item.kind == Anchor::KindGuide; });
    };
    // The guides are counted in the view's anchors, which take on the toggled grid when a frame is
    // shown, so this has to come before the count.
    ASSERT_TRUE(fx.showCurrentFrame());
    // Across 320 pixels the centre is 160, giving lines at 0, 80, 160, 240 and 320, both edges
    // included. Across 180 the centre is 90, giving 10, 90 and 170.
    EXPECT_EQ(guides(), 5 + 3);
    ::Test::saveScreenshot(fx.system.canvas()->grab().toImage(), "preview-grid");

    // The level meter hides and the view takes its place.
    const int withMeter = panel.view->controlRect.width;
    {
        // Check marks and greying are set while a menu is built, so each new state is read from a
        // freshly built one.
        Window::PopupMenu menu;
        panel.buildMenu(menu, nullptr);
        EXPECT_TRUE(findAction(menu.menu(), "グリッド(XY軸)の表示")->isChecked());
        choose(menu, "音量レベルメーターの表示");
    }
    EXPECT_EQ(fx.renderService().player.visibleLevelMeter, 0);
    EXPECT_FALSE(panel.levelMeter->shown);
    // Compared with the width read before the toggle, so the check holds for any panel size.
    // Nothing waits in between: the command must have laid out the panel again by the time it
    // returns.
    EXPECT_EQ(panel.view->controlRect.width, withMeter + panel.levelMeterWidth);
}

TEST(PreviewMenu, SelectedObjectsOfferTheirSectionPoints)
{
    PreviewFixture fx;
    auto object = fx.addSquare(0, "20a0ff", 100);
    fx.editService().addSelectObject(object, false);
    // Frame 10 lies inside the object and has no section point yet, which is why adding is enabled
    // and deleting is greyed.
    fx.editService().setCurrentFrame(10);
    auto& panel = fx.panel();
    {
        Window::PopupMenu menu;
        panel.buildMenu(menu, nullptr);
        // The edit items of the selection come first, not paste alone.
        EXPECT_EQ(menu.menu()->actions().value(0)->text(), QString("切り取り"));
        QAction* add = findAction(menu.menu(), "中間点を追加");
        ASSERT_NE(add, nullptr);
        EXPECT_TRUE(add->isEnabled());
        EXPECT_FALSE(findAction(menu.menu(), "中間点を削除")->isEnabled());
        choose(menu, "中間点を追加");
    }
    // sectionCount() counts the stretches between points, not the points: one point at frame 10
    // splits the object into two.
    EXPECT_EQ(object->sectionCount(), 2);
    Window::PopupMenu menu;
    panel.buildMenu(menu, nullptr);
    EXPECT_TRUE(findAction(menu.menu(), "中間点を削除")->isEnabled());
}

// "中間点を削除" acts only on a point: never at the object's start frame
// (where "中間点を追加" is greyed too), its end, or the frames between.
// Chosen, it removes the point in one undo step; at the other frames the
// command does nothing and records nothing, as a key bound to it would.
TEST(PreviewMenu, DeletePointIsOfferedOnlyWhereASectionPointStands)
{
    PreviewFixture fx;
    auto object = fx.addSquare(0, "20a0ff", 100);
    Edit::EditCommand(fx.editService()).createSection(object, 10);
    // sectionStarts lists only the added points. The object's own start frame is not in it, so an
    // object without points has an empty list.
    ASSERT_EQ(object->sectionStarts, std::vector<int>{10});
    fx.editService().addSelectObject(object, false);
    auto& panel = fx.panel();
    // One frame and the enabled states expected there for the add and remove items. No row expects
    // both, since a point cannot be added where one already stands.
    struct Row {
        int frame;
        bool add;
        bool remove;
    };
    const int end = object->end;
    // Keeps the row for frame 20 strictly inside the object; at the end frame adding would be
    // greyed and that row would be wrong.
    ASSERT_GT(end, 20);
    for (const Row row : {Row{0, false, false}, Row{5, true, false}, Row{10, false, true}, Row{20, true, false},
                          Row{end, false, false}}) {
        fx.editService().setCurrentFrame(row.frame);
        // Steps that undo can take back: the newest come first, the undone
        // ones before them.
        const auto undoable = [&fx] {
            // The cursor is the number of undone steps at the front of the list. With 3 steps and
            // a cursor of 1, 2 can still be undone.
            return static_cast<int>(fx.scene().undoSteps.steps.size()) - fx.scene().undoSteps.cursor;
        };
        const int steps = undoable();
        Window::PopupMenu menu;
        panel.buildMenu(menu, nullptr);
        QAction* add = findAction(menu.menu(), "中間点を追加");
        QAction* remove = findAction(menu.menu(), "中間点を削除");
        ASSERT_NE(add, nullptr);
        ASSERT_NE(remove, nullptr);
        EXPECT_EQ(add->isEnabled(), row.add) << row.frame;
        EXPECT_EQ(remove->isEnabled(), row.remove) << row.frame;
        // Run in every row, also where the item is greyed, because the command itself has to
        // refuse at those frames.
        menu.runCommand(remove->data().toInt());
        if (row.remove) {
            EXPECT_TRUE(object->sectionStarts.empty()) << row.frame;
            // Must stop the test on a mismatch: without a new step, the undo below would take back
            // something older.
            ASSERT_EQ(undoable(), steps + 1) << row.frame;
            // Puts the point at frame 10 back, so that every row starts from the same object. The
            // check at the end of the loop body confirms it.
            fx.undo.instance()->undo();
        } else {
            EXPECT_EQ(undoable(), steps) << row.frame;
        }
        EXPECT_EQ(object->sectionStarts, std::vector<int>{10}) << row.frame;
    }
}

// The texts of the menu's own items, "-" for a separator.
QStringList itemTexts(QMenu* menu)
{
    // Submenus are not entered, unlike in findAction, so only the top level and its order are
    // compared.
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << (action->isSeparator() ? QString("-") : action->text());
    return texts;
}

TEST(PreviewMenu, SelectedObjectsGetTheEditAndGroupItemsAboveTheImageCopies)
{
    PreviewFixture fx;
    auto first = fx.addSquare(0, "20a0ff", 100);
    auto second = fx.addSquare(1, "ff2020", 60);
    Edit::EditService& edit = fx.editService();
    edit.addSelectObject(first, false);
    edit.addSelectObject(second, false);
    edit.setCurrentFrame(10);
    auto& panel = fx.panel();
    {
        Window::PopupMenu menu;
        panel.buildMenu(menu, nullptr);
        const QStringList expected{"切り取り", "コピー", "貼り付け", "削除", "複製", "-",
                                   "中間点を追加", "中間点を削除", "-", "グループ化", "グループ解除", "-",
                                   "クリップボードにイメージをコピー"};
        // Only the first 13 entries are compared, so items further down may change freely. A
        // shorter menu fails as well, because mid() then returns fewer entries.
        ASSERT_EQ(itemTexts(menu.menu()).mid(0, expected.size()), expected);
        // Nothing copied yet; two objects can be grouped, not ungrouped.
        EXPECT_TRUE(findAction(menu.menu(), "切り取り")->isEnabled());
        EXPECT_FALSE(findAction(menu.menu(), "貼り付け")->isEnabled());
        EXPECT_TRUE(findAction(menu.menu(), "グループ化")->isEnabled());
        EXPECT_FALSE(findAction(menu.menu(), "グループ解除")->isEnabled());
        ::Test::saveScreenshot(menu.menu()->grab().toImage(), "preview-menu-selection");
        // The steps build on each other with the same selection: grouping enables ungrouping,
        // copying fills the clipboard and enables pasting, and deleting comes last because it
        // removes the objects.
        choose(menu, "グループ化");
    }
    // Checked first because two ungrouped objects would also compare equal, both groups being
    // null.
    ASSERT_NE(first->group(), nullptr);
    EXPECT_EQ(first->group(), second->group());
    {
        Window::PopupMenu menu;
        panel.buildMenu(menu, nullptr);
        EXPECT_TRUE(findAction(menu.menu(), "グループ解除")->isEnabled());
        choose(menu, "コピー");
    }
    EXPECT_EQ(edit.objectClipboard.size(), 2u);
    {
        Window::PopupMenu menu;
        panel.buildMenu(menu, nullptr);
        EXPECT_TRUE(findAction(menu.menu(), "貼り付け")->isEnabled());
        choose(menu, "削除");
    }
    EXPECT_EQ(fx.scene().getLayer(0).getObjectAtFrame(10), nullptr);
    EXPECT_EQ(fx.scene().getLayer(1).getObjectAtFrame(10), nullptr);
}

TEST(PreviewMenu, RightClickOnAHandleSelectsItsObjectUnlessCtrlIsHeld)
{
    PreviewFixture fx;
    auto object = fx.addSquare(0, "20a0ff", 100);
    ASSERT_TRUE(fx.showCurrentFrame());
    // A reference, so each click is aimed at the rectangle as it is at that moment. The frame has
    // to be shown first for the image to have its place in the view.
    const Window::Rect& image = fx.panel().view->imageControl.visibleRect;
    struct Case {
        Qt::KeyboardModifiers keys;
        bool selected;
        int offset; // apart, so that the second click is no double click
    };
    for (const Case c : {Case{Qt::ControlModifier, false, 0}, Case{Qt::NoModifier, true, 6}}) {
        // Neither case may inherit a selection from the one before, or the Ctrl case could not
        // show that the click left the object alone.
        fx.editService().clearSelectObject(false);
        bool shown = false, selectedWhileOpen = false;
        ::Test::whenPopupOpens([&](QWidget* popup) {
            // The callback is set before the click because the menu opens and closes within it.
            // The selection is noted while the menu is up, and Escape then closes it so that the
            // click can return.
            shown = true;
            selectedWhileOpen = object->selected;
            QTest::keyClick(popup, Qt::Key_Escape);
        });
        // The middle of the image, where the square's handle is. The second click lands 6 pixels
        // to the right and must still hit that handle.
        const QPoint on(image.x + image.width / 2 + c.offset, image.y + image.height / 2);
        QTest::mouseClick(fx.system.canvas(), Qt::RightButton, c.keys, on);
        EXPECT_TRUE(shown) << int(c.keys);
        EXPECT_EQ(selectedWhileOpen, c.selected) << int(c.keys);
    }
}

TEST(PreviewMenu, LevelMeterDialogSetsTheZones)
{
    PreviewFixture fx;
    auto& panel = fx.panel();
    bool opened = false;
    ::Test::whenWindowOpens(&visibleDialog, [&](QWidget* window) {
        opened = true;
        QList<QLineEdit*> edits = window->findChildren<QLineEdit*>();
        // A failure here leaves only the callback, before OK is pressed. The indexes below rely on
        // the order of the fields: the red threshold first, then the yellow one.
        ASSERT_EQ(edits.size(), 2);
        retype(edits[0], "-10");
        retype(edits[1], "-30");
        ::Test::saveScreenshot(window->grab().toImage(), "level-meter-dialog");
        pressOk(window);
    });
    Window::PopupMenu menu;
    panel.buildMenu(menu, nullptr);
    // The callback has to be in place before this call, since the dialog is opened and answered
    // inside it; the results are checked right after it returns.
    choose(menu, "音量レベルメーターの設定");
    ASSERT_TRUE(opened);
    EXPECT_EQ(fx.renderService().player.levelMeterThresholdRed, -10);
    EXPECT_EQ(fx.renderService().player.levelMeterThresholdYellow, -30);
    const int length = panel.levelMeter->meterLength;
    // The expected marks are computed from the meter's current length, so they hold for any panel
    // height.
    EXPECT_EQ(panel.levelMeter->redPosition, Component::LevelMeterControl::levelPosition(length, -10));
    EXPECT_EQ(panel.levelMeter->yellowPosition, Component::LevelMeterControl::levelPosition(length, -30));
}

TEST(PreviewMenu, GridSettingsDialogSetsTheScenesGrid)
{
    PreviewFixture fx;
    auto& panel = fx.panel();
    bool opened = false;
    ::Test::whenWindowOpens(&visibleDialog, [&](QWidget* window) {
        opened = true;
        QList<QLineEdit*> edits = window->findChildren<QLineEdit*>();
        ASSERT_GE(edits.size(), 2);
        // Only the first field, the grid width, is changed; the others keep what the dialog put in
        // them.
        retype(edits[0], "64");
        pressOk(window);
    });
    Window::PopupMenu menu;
    panel.buildMenu(menu, nullptr);
    choose(menu, "グリッド(XY軸)の設定");
    ASSERT_TRUE(opened);
    EXPECT_EQ(fx.scene().gridWidth, 64);
}

TEST(PreviewLevelMeter, ShowsTheLevelOfThePreviewedFrameUnlessOnlyForPlayback)
{
    PreviewFixture fx;
    fx.scene().audioRate = 48000;
    auto sound = fx.scene().createObject(5, 0, 29);
    sound->effects = {std::make_shared<RenderTest::SineInput>(), std::make_shared<RenderTest::SoundOutput>()};
    fx.scene().updateLayers();
    auto& panel = fx.panel();
    // A reference to the meter's own values, so the wait below sees them change.
    const auto& levels = panel.levelMeter->level.levels;
    fx.editService().setCurrentFrame(3);
    // The level arrives some time after the frame is set, so the test waits until the left channel
    // rises above the floor.
    ASSERT_TRUE(runUntil([&] { return levels[0] > Render::LevelRecord::floor; }));
    using R = Render::LevelRecord;
    // A full-scale sine on the left, half of it on the right.
    EXPECT_NEAR(levels[R::Level], 0.0f, 0.1f);
    // A full-scale sine has an RMS of 1/√2, and 20·log10(0.7071) is about -3.01 dB. Half the
    // amplitude on the right gives 20·log10(0.5), about -6.02 dB.
    EXPECT_NEAR(levels[R::Rms], -3.01f, 0.2f);
    EXPECT_NEAR(levels[R::RightOffset + R::Level], -6.02f, 0.1f);
    EXPECT_EQ(levels[R::Peak], levels[R::Level]);

    // Only during playback: the meter goes back to the floor at once.
    Window::PopupMenu menu;
    panel.buildMenu(menu, nullptr);
    choose(menu, "再生中のみ音量レベルメーターを反映");
    EXPECT_EQ(fx.renderService().player.levelMeterOnlyPlayback, 1);
    // Covers every value of both channels, with no wait: the command itself has to reset the
    // meter.
    for (float v : levels)
        EXPECT_EQ(v, Render::LevelRecord::floor);
    fx.renderService().player.levelMeterOnlyPlayback = 0;
}

} // namespace
