/*
 * Drives a list control that stacks rows by order key, checking when its scroll bar appears, how
 * the wheel and a right-drag scroll it, and when a dragged row changes places. ListFixture lays
 * out a 200 x 100 list in a test window; its add() makes a Row, keeps it alive and hands the list
 * a plain pointer. The tests then send canvas events or call the list directly, and read back
 * keys, row rectangles and the scroll offset.
 */
#include "window/ControlPanel.h"

#include "control/ListItemControl.h"
#include "control/TextControl.h"
#include "setting/StyleValue.h"
#include "support/Screenshots.h"
#include "support/WidgetDriver.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

using ::Test::ControlPanel;
using ::Test::WindowSystem;

// A row with its own order key; every row may move.
class Row : public Control::ListItemBase {
public:
    Row(Control::ListItemControl& owner, int key, int height) : key(key)
    {
        // The label hangs on the list's item container, whose scroll offset shifts it. Row owns
        // the label; control is a plain pointer to the same object.
        label = std::make_unique<Control::RectControl>(&owner.itemContainer, 0, 0, 0, height);
        // Odd and even keys get different brushes; -1 % 2 is -1, which is nonzero and so counts as
        // odd too.
        label->fillBrush = &(*label->styleBrushes)[key % 2 ? Window::StyleBrush::ButtonBody
                                                           : Window::StyleBrush::ButtonBodyHover];
        control = label.get();
        dragEnabled = true;
    }
    int getOrderKey() override { return key; }
    void setOrderKey(int value) override { key = value; }
    bool mayMove() override { return true; }

    int key;
    std::unique_ptr<Control::RectControl> label;
};

struct ListFixture {
    ListFixture() : system(500, 400), panel(system, L"list")
    {
        list = panel.add<Control::ListItemControl>(10, 10, 200, 100);
        system.service().updateLayout();
    }
    Row& add(int key, int height)
    {
        rows.push_back(std::make_unique<Row>(*list, key, height));
        list->addItem(rows.back().get());
        return *rows.back();
    }
    // Reads the list's own sequence, whereas rows keeps the order of the add() calls.
    std::vector<int> order() const
    {
        std::vector<int> keys;
        for (Control::ListItemBase* item : list->items)
            keys.push_back(item->getOrderKey());
        return keys;
    }
    WindowSystem system;
    ControlPanel panel;
    Control::ListItemControl* list;
    // Declared last and so destroyed first, while the panel and window system still stand.
    std::vector<std::unique_ptr<Row>> rows;
};

TEST(ListItemControl, ScrollBarAppearsOnlyWhenTheRowsOverflow)
{
    ListFixture f;
    // Five rows of 20 make exactly the list's height of 100, which still fits. One more pixel,
    // 101, brings in the bar and narrows the rows.
    for (int i = 0; i < 5; ++i)
        f.add(i, 20);
    EXPECT_EQ(f.list->contentHeight, 100);
    EXPECT_FALSE(f.list->scrollBar.shown);
    EXPECT_EQ(f.rows[0]->control->controlRect.width, 200);
    f.add(5, 1);
    EXPECT_TRUE(f.list->scrollBar.shown);
    for (const auto& row : f.rows)
        EXPECT_EQ(row->control->controlRect.width, 200 - Setting::Style::scrollBarSize);
    // Rows stand in key order whatever order they came in.
    f.add(-1, 20);
    EXPECT_EQ(f.order(), (std::vector<int>{-1, 0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(f.rows.back()->control->controlRect.y, f.list->controlRect.y);
    f.list->procPaint();
    ::Test::saveScreenshot(f.system.canvas()->grab().toImage().copy(0, 0, 230, 130), "list-item-control");
}

TEST(ListItemControl, WheelAndRightDragScroll)
{
    ListFixture f;
    for (int i = 0; i < 10; ++i)
        f.add(i, 20);
    QWidget* canvas = f.system.canvas();
    const QPoint middle(60, 60);
    ::Test::turnWheel(canvas, middle, -120);
    EXPECT_EQ(f.list->itemContainer.scrollY, f.list->scrollBar.step);
    EXPECT_EQ(f.rows[0]->control->controlRect.y, f.list->controlRect.y - f.list->scrollBar.step);
    // Right-dragging down scrolls up, clamped at the top.
    f.list->setScroll(40);
    QTest::mousePress(canvas, Qt::RightButton, {}, middle);
    QTest::mouseMove(canvas, middle + QPoint(0, 10));
    QTest::mouseMove(canvas, middle + QPoint(0, 30));
    // Travel counts from the press: 40 - 30 = 10. At 60 pixels, 40 - 60 = -20 is held at 0.
    EXPECT_EQ(f.list->itemContainer.scrollY, 10);
    QTest::mouseMove(canvas, middle + QPoint(0, 60));
    EXPECT_EQ(f.list->itemContainer.scrollY, 0);
    QTest::mouseRelease(canvas, Qt::RightButton, {}, middle + QPoint(0, 60));
}

TEST(ListItemControl, DraggingARowPastItsNeighbourSwapsThem)
{
    ListFixture f;
    for (int i = 0; i < 3; ++i)
        f.add(i, 20);
    Row& middle = *f.rows[1];
    const int top = middle.control->controlRect.y;
    // With rows 20 high, 4 pixels of travel change nothing and 5 are enough.
    middle.dragTo(top - 4);
    EXPECT_EQ(f.order(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(middle.key, 1);
    middle.dragTo(top - 5);
    EXPECT_EQ(middle.key, 0);
    // order() gives keys, not rows, so only the pointer shows which row now stands first.
    EXPECT_EQ(f.list->items.front(), &middle);
    EXPECT_EQ(middle.control->controlRect.y, f.list->controlRect.y);
}

} // namespace
