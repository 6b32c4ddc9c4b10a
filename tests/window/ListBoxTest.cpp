/*
 * Checks the popup list through the QListWidget it shows: its size and place, choice by mouse and
 * keyboard, and stepping with moveSelection. ListBox is reached through static calls, so the
 * fixture sets its main window before a test and closes it afterwards. A test fills the list, then
 * shows it, and ran collects the indexes of the items that were run.
 */
#include "support/WidgetDriver.h"
#include "window/ListBox.h"

#include <QApplication>
#include <QListWidget>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class ListBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        opener.setGeometry(100, 100, 200, 20);
        opener.show();
        mainWindow.resize(1000, 800);
        Window::ListBox::setMainWindow(&mainWindow);
    }
    void TearDown() override
    {
        Window::ListBox::close();
        // Lets the closed popup leave the application's popup stack.
        QCoreApplication::processEvents();
    }

    // Fills the list with `count` items that record their index when run.
    void fill(int count, int current = -1)
    {
        Window::ListBox::initialize();
        // With current at its default of -1 no index matches, so no item is passed as the current
        // one.
        for (int i = 0; i < count; ++i)
            Window::ListBox::addItem(L"item " + std::to_wstring(i), [this, i] { ran.push_back(i); }, i == current);
    }
    QListWidget* list() { return Window::ListBox::window(); }
    // In viewport coordinates, so the mouse events that use it are sent to the viewport and not to
    // the list.
    QPoint itemCentre(int row) { return list()->visualItemRect(list()->item(row)).center(); }

    QWidget opener;
    QWidget mainWindow;
    std::vector<int> ran;
    // Only its address matters: it identifies who opened the list.
    int owner = 0;
};

TEST_F(ListBoxTest, HeightIsLimitedAndTheListOpensUnderTheOpener)
{
    fill(100);
    Window::ListBox::show(&opener, 0, 0, 200, 20, &owner);
    ASSERT_TRUE(Window::ListBox::isOpenFor(&owner));
    // An empty list measures 4, so a hundred items are cut off at 256.
    EXPECT_EQ(list()->height(), 256 + 4);
    EXPECT_EQ(list()->geometry().topLeft(), opener.mapToGlobal(QPoint(0, 20)));
    ::Test::saveScreenshot(list(), "popup-list");

    // A second show while open changes nothing.
    int other = 0;
    Window::ListBox::show(&opener, 50, 50, 80, 20, &other);
    EXPECT_TRUE(Window::ListBox::isOpenFor(&owner));
    EXPECT_EQ(list()->width(), 200);
}

TEST_F(ListBoxTest, EmptyListIsABorderOnly)
{
    fill(0);
    Window::ListBox::show(&opener, 0, 0, 100, 20, &owner);
    EXPECT_EQ(list()->height(), 4);
}

TEST_F(ListBoxTest, NearTheBottomOfTheScreenTheListOpensAboveThePoint)
{
    const QRect screen = QGuiApplication::primaryScreen()->virtualGeometry();
    QWidget low;
    // About 60 pixels remain below the top of this window, too few for ten items.
    low.setGeometry(100, screen.bottom() - 60, 200, 20);
    low.show();
    fill(10);
    Window::ListBox::show(&low, 0, 0, 200, 20, &owner);
    const QPoint point = low.mapToGlobal(QPoint(0, 0));
    // QRect::bottom() is the last row inside the rectangle, hence the + 1 to get the edge that
    // touches the point.
    EXPECT_EQ(list()->geometry().bottom() + 1, point.y());
}

TEST_F(ListBoxTest, ClickRunsTheItemAndClosesCtrlClickKeepsItOpen)
{
    fill(5, 3);
    Window::ListBox::show(&opener, 0, 0, 200, 20, &owner);
    EXPECT_EQ(list()->currentRow(), 3);

    // Hovering alone moves the current row from 3 to 1. It runs nothing, as ran ends up with just
    // the two clicks.
    QTest::mouseMove(list()->viewport(), itemCentre(1));
    EXPECT_EQ(list()->currentRow(), 1);
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::ControlModifier, itemCentre(1));
    EXPECT_TRUE(Window::ListBox::isOpen());
    QTest::mouseMove(list()->viewport(), itemCentre(2));
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, itemCentre(2));
    EXPECT_FALSE(Window::ListBox::isOpen());
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST_F(ListBoxTest, EscapeClosesWithoutRunning)
{
    fill(3);
    Window::ListBox::show(&opener, 0, 0, 200, 20, &owner);
    QTest::keyClick(list(), Qt::Key_Down);
    QTest::keyClick(list(), Qt::Key_Escape);
    EXPECT_FALSE(Window::ListBox::isOpen());
    EXPECT_TRUE(ran.empty());
}

TEST_F(ListBoxTest, MoveSelectionRunsTheNewItemAndStopsAtTheEnds)
{
    fill(3);
    Window::ListBox::show(&opener, 0, 0, 200, 20, &owner);
    Window::ListBox::moveSelection(1); // no selection: the first
    Window::ListBox::moveSelection(1);
    Window::ListBox::moveSelection(1);
    Window::ListBox::moveSelection(1); // at the last: the last again
    // From row 2 this would be row -3; it stops at row 0 and runs that item.
    Window::ListBox::moveSelection(-5);
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 2, 0}));
}

} // namespace
