#pragma once

#include "dialog/DialogItem.h"
#include "system/Exception.h"
#include "window/Menu.h"

#include "window/Subclass.h"

#include <QMetaObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QTableView;
class QPoint;

namespace Dialog {

class DialogItemListModel;

// A dialog item that shows row objects in a report list: columns with
// headers, optional check boxes, sorting by a click on a header, rows
// moved by dragging, one cell edited in place with another dialog item as
// its editor, and a context menu the owning dialog fills. Rows, columns and
// editors are owned by the item; the order the user left the rows in stays
// readable in `itemViewList` after the dialog closed. Main thread only.
class DialogItemListViewBase : public DialogItem {
public:
    // One row object; the owning dialog derives its own.
    class Item {
    public:
        virtual ~Item() = default;
        virtual std::wstring getText(int column) = 0;
        virtual void beginEdit(int column, DialogItem* editor) = 0;
        virtual void endEdit(int column, DialogItem* editor) = 0;
        virtual void setCheck(bool checked) {}
        virtual bool getCheck() { return false; }
    };

    struct Column {
        std::wstring headerText;
        int width = 0;
        std::unique_ptr<DialogItem> editor;
        bool sortAscending = true;
    };

    // The width of the label column `addLabelColumn` appends.
    static constexpr int labelColumnWidth = 240;

    DialogItemListViewBase(int height, bool movable);
    ~DialogItemListViewBase() override;

    void create(QWidget* dialog, int x, int y, int width, int height) override;
    // Commits the cell being edited: false keeps the dialog open.
    bool submit() override { return commitCellEdit(); }
    // Asks every row for its texts again.
    void update() override;

    // The width that shows every column without scrolling sideways: the
    // columns, the view's frame on both sides and the vertical scroll bar.
    int columnsViewWidth() const;

    // Appends the "ラベル" column with a folder-name editor and returns the
    // editor.
    DialogItem* addLabelColumn();

    // Shows the rows of `items` again in their order; call after replacing
    // the rows while the list stands (the old rows may go after it).
    void createListViewItem();

    Item* getItem(int line) const;
    // The row index of the object; throws when it is not in the list.
    int getItemLine(const Item* item) const;
    // Walks the row object at `from` to `to` one neighbour at a time; both
    // are limited to the last row, nothing when either is negative.
    void moveItem(int from, int to);
    bool commitCellEdit();
    // Closes the cell editor leaving the row as it was.
    void cancelCellEdit();
    // The rows in the order the list shows them, kept after the list closed.
    void updateItemViewList();
    // Sorts by the column's texts (numbers by value, width, kana type, case
    // and symbols ignored), then the next sort of that column goes the other
    // way.
    void sortByColumn(int column);

    QTableView* listView() const;
    int editRow() const { return editRow_; }
    int editColumn() const { return editColumn_; }

    std::function<void()> menuCallback;
    Window::PopupMenu contextMenu;
    bool checkBoxes = false;
    bool movable = false;
    bool dragging = false;
    Item* dragItem = nullptr;
    // The row under the last right click, null when it hit no row.
    Item* contextItem = nullptr;
    std::vector<Column> columns;
    std::vector<std::unique_ptr<Item>> items;
    std::vector<Item*> itemViewList;

private:
    struct Hit {
        int row = -1;
        int column = -1;
        bool onCheckBox = false;
    };

    Hit hitTest(const QPoint& point) const;
    bool listProc(QWidget* viewport, QEvent* event);
    void beginCellEdit(int row, int column);
    void toggleCheck(int row);
    void selectRow(int row);
    void scrollDuringDrag(int y);
    void endCellEdit(DialogItem* editor);
    // Watches a cell editor's control: losing the focus commits the cell;
    // with `cellKeys`, Enter in it commits the cell and Escape drops the
    // edit, both without reaching the dialog (which would close).
    void watchEditor(QWidget* control, bool cellKeys);
    bool cellKey(QEvent* event);

    QTableView* view_ = nullptr;
    // Outlives the list window, so that the order stays readable.
    std::unique_ptr<DialogItemListModel> model_;
    QMetaObject::Connection destroyedConnection_;
    std::vector<std::unique_ptr<Window::Subclass>> editorProcs_;
    int editRow_ = -1;
    int editColumn_ = -1;
    bool editByCheckBox_ = false;
};

// The typed face of the list item for a dialog's own row class.
template <typename Row>
class DialogItemListView : public DialogItemListViewBase {
public:
    using DialogItemListViewBase::DialogItemListViewBase;

    Row* addRow(std::unique_ptr<Row> row)
    {
        Row* raw = row.get();
        items.push_back(std::move(row));
        return raw;
    }
    Row* getRow(int line) const { return static_cast<Row*>(getItem(line)); }

    // The rows in the order they were added.
    std::vector<Row*> getItemList() const
    {
        std::vector<Row*> rows;
        for (const std::unique_ptr<Item>& item : items)
            rows.push_back(rowOf(item.get()));
        return rows;
    }
    // The rows in the order the list shows them (the last order once the
    // list closed).
    std::vector<Row*> getItemViewList()
    {
        updateItemViewList();
        std::vector<Row*> rows;
        for (Item* item : itemViewList)
            rows.push_back(rowOf(item));
        return rows;
    }

private:
    static Row* rowOf(Item* item)
    {
        auto* row = dynamic_cast<Row*>(item);
        if (!row)
            throw System::Exception::message("Dialog::DialogItemListView", "invalid item class.");
        return row;
    }
};

} // namespace Dialog
