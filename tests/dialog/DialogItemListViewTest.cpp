/*
 * Tests the dialog list view by opening real modal dialogs and working the table inside them:
 * sorting, checks, row dragging, cell editing and the context menu. Each test builds a list, moves
 * it into a dialog and registers a callback that acts as the user once the window is up; only then
 * does it open the dialog, which returns after OK. Results seen on screen are saved in locals
 * inside the callback, because the window is gone afterwards, while the rows can still be read as
 * long as the dialog object lives.
 */
#include "dialog/DialogItemComboBox.h"
#include "dialog/DialogItemKeyCode.h"
#include "dialog/DialogItemListView.h"
#include "dialog/DialogTemplate.h"
#include "dialog/ListViewDialog.h"
#include "support/WidgetDriver.h"
#include "window/ToolTips.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A row with a name (column 0, edited as a label) and a check.
class Row : public Dialog::DialogItemListViewBase::Item {
public:
    explicit Row(std::wstring name, bool checked = false) : name(std::move(name)), checked(checked) {}
    std::wstring getText(int column) override { return column == 0 ? name : L"x"; }
    // The cast is unchecked, so this row may only sit in columns edited by a combo box; a row for
    // another editor must override both beginEdit and endEdit, as KeyRow does below.
    void beginEdit(int, Dialog::DialogItem* editor) override
    {
        static_cast<Dialog::DialogItemComboBox*>(editor)->text = name;
    }
    void endEdit(int, Dialog::DialogItem* editor) override
    {
        name = static_cast<Dialog::DialogItemComboBox*>(editor)->text;
    }
    void setCheck(bool value) override { checked = value; }
    bool getCheck() override { return checked; }

    std::wstring name;
    bool checked = false;
};

using List = Dialog::DialogItemListView<Row>;

// Lists names in the order of the given view. The cast requires each item to be a Row or derived
// from it.
std::vector<std::wstring> names(const std::vector<Dialog::DialogItemListViewBase::Item*>& rows)
{
    std::vector<std::wstring> result;
    for (auto* row : rows)
        result.push_back(static_cast<Row*>(row)->name);
    return result;
}

// The centre is in viewport coordinates, so clicks on it must go to view->viewport() and not to
// the view itself.
QPoint cellCentre(QTableView* view, int row, int column)
{
    return view->visualRect(view->model()->index(row, column)).center();
}

// Sends a move with the left button reported as held, which makes it part of a drag. The point may
// lie outside the widget, and sendEvent handles the event before returning, so it can live on the
// stack.
void moveTo(QWidget* widget, QPoint at)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

// Presses the window's OK button, found by its text. The press need not close the dialog: a cell
// with an invalid label keeps it open.
void confirm(QWidget* window)
{
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        if (button->text() == "OK") {
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
    }
    // Reached only when no button matched, since a match returns; the failure is recorded without
    // ending the test.
    ADD_FAILURE() << "no OK button";
}

class DialogItemListViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::Test::clearQuitRequest();
        owner.setGeometry(50, 50, 700, 500);
        owner.show();
    }
    void TearDown() override { Window::ToolTips::hide(); }

    // A dialog holding one list of the rows; `drive` runs with the list
    // once it is up and leaves the dialog open for OK.
    List* run(Dialog::DialogTemplate& dialog, std::vector<std::wstring> rows, bool movable, bool checkBoxes,
              int height, std::function<void(List&, QTableView*)> drive)
    {
        auto owned = std::make_unique<List>(height, movable);
        // Taken before ownership moves into the dialog. The pointer returned to the test is
        // therefore good only while that dialog object exists.
        List* list = owned.get();
        list->checkBoxes = checkBoxes;
        list->columns.push_back({L"名前", 120, nullptr, true});
        list->columns.push_back({L"種類", 80, nullptr, true});
        for (std::wstring& name : rows)
            list->addRow(std::make_unique<Row>(std::move(name)));
        dialog.addItem(std::move(owned));
        ::Test::whenModalOpens([&, list](QWidget* window) {
            // The actions come first and OK last, so whatever drive leaves in the list is what OK
            // confirms.
            drive(*list, list->listView());
            confirm(window);
        });
        // The callback must be registered before this call, which returns only once the dialog has
        // closed; true stands for OK.
        EXPECT_TRUE(dialog.create(300, &owner));
        return list;
    }

    QMainWindow owner;
};

TEST_F(DialogItemListViewTest, HeaderClicksSortByValueIgnoringWidthThenTheOtherWay)
{
    Dialog::DialogTemplate dialog(L"一覧");
    std::vector<std::wstring> ascending, descending;
    // The lambda's own list parameter hides the outer pointer, which gets its value only when
    // run() returns, after the lambda has finished.
    List* list = run(dialog, {L"item10", L"ｉｔｅｍ３", L"Item2", L"カナ", L"かな"}, false, false, 200,
                     [&](List& list, QTableView* view) {
                         QHeaderView* header = view->horizontalHeader();
                         // Ten pixels into the section keeps the click off its border, where a
                         // header takes a press as a resize.
                         const QPoint first(header->sectionViewportPosition(0) + 10, header->height() / 2);
                         QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, first);
                         // Brings itemViewList up to date with the sorted view before the names
                         // are read from it.
                         list.updateItemViewList();
                         ascending = names(list.itemViewList);
                         QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, first);
                         list.updateItemViewList();
                         descending = names(list.itemViewList);
                     });
    // Ends the test here if rows are missing, as the ranges below step three places into the
    // vector.
    ASSERT_EQ(ascending.size(), 5u);
    // Digits compare as numbers, so 2 < 3 < 10 where plain text order would put item10 first;
    // letter case and full-width forms make no difference.
    EXPECT_EQ(std::vector<std::wstring>(ascending.begin(), ascending.begin() + 3),
              (std::vector<std::wstring>{L"Item2", L"ｉｔｅｍ３", L"item10"}));
    // Katakana and hiragana compare equal: the sort keeps their order.
    EXPECT_EQ(std::vector<std::wstring>(ascending.begin() + 3, ascending.end()),
              (std::vector<std::wstring>{L"カナ", L"かな"}));
    // The other way round the two kana names come first, so the item names start at index 2.
    EXPECT_EQ(std::vector<std::wstring>(descending.begin() + 2, descending.end()),
              (std::vector<std::wstring>{L"item10", L"ｉｔｅｍ３", L"Item2"}));
    // The order the user left stays after the dialog closed.
    EXPECT_EQ(names(list->itemViewList), descending);
}

TEST_F(DialogItemListViewTest, ClickOnARowTogglesItsCheckOnlyWhenRowsAreNotMovable)
{
    // Of the four combinations only one leaves the check alone: a movable row clicked beside its
    // box.
    struct Case {
        bool movable;
        bool onCheckBox;
        bool toggles;
    };
    for (const Case c : {Case{false, false, true}, Case{false, true, true}, Case{true, false, false},
                         Case{true, true, true}}) {
        Dialog::DialogTemplate dialog(L"一覧");
        bool shownChecked = false;
        List* list = run(dialog, {L"a", L"b"}, c.movable, true, 120, [&](List&, QTableView* view) {
            const QRect cell = view->visualRect(view->model()->index(1, 0));
            // Ten pixels from the cell's left edge hits the check box; 40 to the right of the
            // centre is well clear of it.
            const QPoint at = c.onCheckBox ? QPoint(cell.left() + 10, cell.center().y()) : cell.center() + QPoint(40, 0);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
            // Asks the model while the dialog is up, so the state shown is compared as well as the
            // one stored in the row.
            shownChecked = view->model()->index(1, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked;
        });
        EXPECT_EQ(static_cast<Row*>(list->items[1].get())->checked, c.toggles) << c.movable << c.onCheckBox;
        EXPECT_EQ(shownChecked, c.toggles);
        // The neighbouring row must not change with the clicked one.
        EXPECT_FALSE(static_cast<Row*>(list->items[0].get())->checked);
    }
}

TEST_F(DialogItemListViewTest, DraggingARowBelowTheListScrollsAndMovesItToTheLastRowReached)
{
    Dialog::DialogTemplate dialog(L"一覧");
    std::vector<std::wstring> rows;
    for (int i = 0; i < 30; ++i)
        rows.push_back(L"row" + std::to_wstring(i));
    int scrolled = 0;
    int lastVisible = -1;
    List* list = run(dialog, rows, true, false, 150, [&](List&, QTableView* view) {
        QWidget* viewport = view->viewport();
        QTest::mousePress(viewport, Qt::LeftButton, {}, cellCentre(view, 0, 0));
        // 20 pixels below the viewport there is no row under the pointer, so the drop has to go to
        // the last row scrolled into view.
        const QPoint below(cellCentre(view, 0, 0).x(), viewport->height() + 20);
        for (int i = 0; i < 3; ++i)
            moveTo(viewport, below);
        scrolled = view->verticalScrollBar()->value();
        // Read before the release, while the scroll position is still the one the drop will use.
        lastVisible = view->rowAt(viewport->height() - 1);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, below);
    });
    EXPECT_GT(scrolled, 0);
    // rowAt gives -1 where there is no row, which would turn into a huge index in the size_t cast
    // below.
    ASSERT_GT(lastVisible, 0);
    EXPECT_EQ(list->itemViewList.size(), 30u);
    // If lastVisible is 7, row0 now stands at 7 and row1 has moved up to 0.
    EXPECT_EQ(static_cast<Row*>(list->itemViewList[size_t(lastVisible)])->name, L"row0");
    EXPECT_EQ(static_cast<Row*>(list->itemViewList[0])->name, L"row1");
    // The owned rows keep their insertion order.
    EXPECT_EQ(static_cast<Row*>(list->items[0].get())->name, L"row0");
}

TEST_F(DialogItemListViewTest, AnInvalidLabelKeepsTheCellInEditUntilMended)
{
    Dialog::DialogTemplate dialog(L"一覧");
    auto owned = std::make_unique<List>(150, false);
    List* list = owned.get();
    list->addLabelColumn();
    for (const wchar_t* name : {L"first", L"second"})
        list->addRow(std::make_unique<Row>(name));
    dialog.addItem(std::move(owned));
    bool keptAfterClick = false, keptAfterOk = false, hiddenAfterMend = false;
    ::Test::whenModalOpens([&](QWidget* window) {
        QTableView* view = list->listView();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cellCentre(view, 0, 0));
        auto* combo = view->viewport()->findChild<QComboBox*>();
        ASSERT_NE(combo, nullptr);
        EXPECT_TRUE(combo->isVisible());
        EXPECT_EQ(combo->currentText(), "first");
        // Selecting everything first makes the typed text replace the old label instead of being
        // added to it.
        combo->lineEdit()->selectAll();
        QTest::keyClicks(combo->lineEdit(), "a/b");
        // "a/b" is not accepted as a label, so this click must neither store it nor move the
        // editor to the second row.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cellCentre(view, 1, 0));
        keptAfterClick = combo->isVisible() && list->editRow() == 0;
        confirm(window);
        // OK is held back by the same invalid text: the window stays up and row 0 stays in edit.
        keptAfterOk = window->isVisible() && list->editRow() == 0;
        combo->lineEdit()->selectAll();
        QTest::keyClicks(combo->lineEdit(), "renamed");
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cellCentre(view, 1, 0));
        // The press on the second row committed the first and opened the second.
        hiddenAfterMend = list->editRow() == 1;
        // This time the open cell holds the valid, unchanged "second", so OK closes the dialog.
        confirm(window);
    });
    EXPECT_TRUE(dialog.create(300, &owner));
    EXPECT_TRUE(keptAfterClick);
    EXPECT_TRUE(keptAfterOk);
    EXPECT_TRUE(hiddenAfterMend);
    EXPECT_EQ(static_cast<Row*>(list->items[0].get())->name, L"renamed");
    EXPECT_EQ(static_cast<Row*>(list->items[1].get())->name, L"second");
}

TEST_F(DialogItemListViewTest, EnterCommitsTheCellAndEscapeDropsItWhileTheDialogStaysOpen)
{
    Dialog::DialogTemplate dialog(L"一覧");
    auto owned = std::make_unique<List>(150, false);
    List* list = owned.get();
    list->addLabelColumn();
    list->addRow(std::make_unique<Row>(L"first"));
    dialog.addItem(std::move(owned));
    bool openAfterEnter = false, openAfterEscape = false, hiddenAfterEscape = false;
    std::wstring afterEnter;
    ::Test::whenModalOpens([&](QWidget* window) {
        QTableView* view = list->listView();
        // The editor is looked up before the first click: it already exists then, and both rounds
        // use the same one.
        auto* combo = view->viewport()->findChild<QComboBox*>();
        ASSERT_NE(combo, nullptr);
        // Enter goes first so that Escape has a committed "kept" to fall back to. Both pairs
        // deduce to a const char* and a key, giving the braced list the single element type it
        // needs.
        for (const auto& [typed, key] : {std::pair{"kept", Qt::Key_Return}, std::pair{"dropped", Qt::Key_Escape}}) {
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cellCentre(view, 0, 0));
            combo->lineEdit()->selectAll();
            QTest::keyClicks(combo->lineEdit(), typed);
            QTest::keyClick(combo->lineEdit(), key);
            if (key == Qt::Key_Return) {
                // An editRow of -1 means no cell is in edit. In a plain QDialog, Enter may press
                // the default button and Escape rejects, so the list has to take both keys itself.
                openAfterEnter = window->isVisible() && list->editRow() == -1;
                // Read while the dialog is still open, which shows that Enter stored the name and
                // not the later OK.
                afterEnter = static_cast<Row*>(list->items[0].get())->name;
            } else {
                openAfterEscape = window->isVisible();
                hiddenAfterEscape = !combo->isVisible() && list->editRow() == -1;
            }
        }
        confirm(window);
    });
    EXPECT_TRUE(dialog.create(300, &owner));
    EXPECT_TRUE(openAfterEnter);
    EXPECT_EQ(afterEnter, L"kept");
    EXPECT_TRUE(openAfterEscape);
    EXPECT_TRUE(hiddenAfterEscape);
    EXPECT_EQ(static_cast<Row*>(list->items[0].get())->name, L"kept");
}

// A cell editor that takes every key gets Enter as its value, and keeps its
// own handling beside the list's.
TEST_F(DialogItemListViewTest, AKeyEditorTakesEnterAsItsKey)
{
    // Carries a key code in place of the name, and overrides both edit methods because its
    // column's editor is a DialogItemKeyCode, not a combo box.
    class KeyRow : public Row {
    public:
        using Row::Row;
        void beginEdit(int, Dialog::DialogItem* editor) override
        {
            static_cast<Dialog::DialogItemKeyCode*>(editor)->code = code;
        }
        void endEdit(int, Dialog::DialogItem* editor) override
        {
            code = static_cast<Dialog::DialogItemKeyCode*>(editor)->code;
        }
        // Starts at 0, so any other value at the end shows that a key was taken in and stored.
        int code = 0;
    };
    Dialog::DialogTemplate dialog(L"一覧");
    auto owned = std::make_unique<List>(150, false);
    List* list = owned.get();
    // The column owns its editor; the other columns in these tests pass null or come from
    // addLabelColumn.
    list->columns.push_back({L"キー", 120, std::make_unique<Dialog::DialogItemKeyCode>(0), true});
    auto row = std::make_unique<KeyRow>(L"a");
    // Kept because the unique_ptr is moved into the list on the next line; valid as long as the
    // list is.
    KeyRow* keyRow = row.get();
    list->items.push_back(std::move(row));
    dialog.addItem(std::move(owned));
    bool openAfterEnter = false;
    ::Test::whenModalOpens([&](QWidget* window) {
        QTableView* view = list->listView();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cellCentre(view, 0, 0));
        auto* field = view->viewport()->findChild<QLineEdit*>();
        ASSERT_NE(field, nullptr);
        QTest::keyClick(field, Qt::Key_Return);
        // Enter must leave the cell in edit and show up as text in the field, neither closing the
        // editor nor pressing OK.
        openAfterEnter = window->isVisible() && field->isVisible() && !field->text().isEmpty();
        // OK ends the edit, and endEdit copies the code into the row.
        confirm(window);
    });
    EXPECT_TRUE(dialog.create(300, &owner));
    EXPECT_TRUE(openAfterEnter);
    EXPECT_NE(keyRow->code, 0);
}

TEST_F(DialogItemListViewTest, RightClickOpensTheContextMenuForTheRowUnderThePointer)
{
    Dialog::DialogTemplate dialog(L"一覧");
    std::vector<std::wstring> seen;
    int callbacks = 0;
    run(dialog, {L"a", L"b", L"c"}, false, false, 200, [&](List& list, QTableView* view) {
        // Counted apart from the menu action, to show that the callback runs for each right click,
        // even one below the rows.
        list.menuCallback = [&] { ++callbacks; };
        list.contextMenu.insertItem(L"削除", [&] {
            // contextItem is null when the click hit no row, hence the test before the cast.
            seen.push_back(list.contextItem ? static_cast<Row*>(list.contextItem)->name : L"none");
        });
        // The first point is in the second column of row "c", so the whole row counts and not just
        // its first cell. The second lies 3 pixels above the viewport's bottom, below the three
        // rows.
        for (const QPoint at : {cellCentre(view, 2, 1), QPoint(5, view->viewport()->height() - 3)}) {
            ::Test::whenPopupOpens([](QWidget* popup) {
                auto* menu = qobject_cast<QMenu*>(popup);
                // Making the first entry active lets the Return key that follows trigger it.
                if (menu && !menu->actions().isEmpty())
                    menu->setActiveAction(menu->actions().front());
                QTest::keyClick(popup, Qt::Key_Return);
            });
            // The popup handler is set up anew before each click, as it has to be waiting when the
            // menu opens.
            QTest::mouseClick(view->viewport(), Qt::RightButton, {}, at);
        }
    });
    EXPECT_EQ(callbacks, 2);
    // Below the last row no row is the menu's.
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"c", L"none"}));
}

TEST_F(DialogItemListViewTest, ListDialogShowsItsRowsUnderTheHeaders)
{
    Dialog::ListViewDialog dialog(L"一覧");
    // This dialog takes plain strings for headers and cells and builds its own list, so no Row is
    // needed.
    dialog.columns = {{L"名前", 100}, {L"値", 100}};
    dialog.rows = {{L"a", L"1"}, {L"b", L"2"}};
    dialog.size = 200;
    QStringList seen;
    ::Test::whenModalOpens([&](QWidget* window) {
        auto* view = window->findChild<QTableView*>();
        ASSERT_NE(view, nullptr);
        // Collects the cells row by row, then the second header, which gives the order a, 1, b, 2,
        // 値 expected below.
        for (int row = 0; row < view->model()->rowCount(); ++row)
            for (int column = 0; column < view->model()->columnCount(); ++column)
                seen << view->model()->index(row, column).data().toString();
        seen << view->model()->headerData(1, Qt::Horizontal).toString();
        ::Test::saveScreenshot(window, "dialog-list-view");
        confirm(window);
    });
    EXPECT_TRUE(dialog.open(&owner));
    // open() uses up the rows, so they must be filled again before another call, and the cells had
    // to be read while the window was up.
    EXPECT_TRUE(dialog.rows.empty());
    EXPECT_EQ(seen, (QStringList{"a", "1", "b", "2", "値"}));
}

} // namespace
