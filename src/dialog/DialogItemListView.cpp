/*
 * Shows row objects in a table where rows can be sorted, dragged, checked and edited in place. The
 * items own the row objects, while the model holds plain pointers to them in display order, so
 * sorting and dragging rearrange only the model. Mouse events on the viewport go through listProc,
 * which starts edits, drags and check toggles. One cell at most is open at a time, recorded by its
 * row and column: beginCellEdit opens it, and commitCellEdit or cancelCellEdit closes it. When the
 * view is destroyed, the final order is copied to itemViewList.
 */
#include "dialog/DialogItemListView.h"

#include "dialog/DialogItemComboBox.h"
#include "system/Exception.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCollator>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>

#include <algorithm>

namespace Dialog {

namespace {

constexpr const wchar_t* labelColumnHeader = L"ラベル";
// Katakana letters that have a hiragana twin, and the distance between the
// two blocks.
constexpr char16_t firstKatakana = u'\u30A1';
constexpr char16_t lastKatakana = u'\u30F6';
// Subtracting it turns U+30AB into U+304B, so the same syllable in either script gives the same
// key.
constexpr char16_t katakanaToHiragana = 0x60;

// The form two texts are compared in: full and half widths folded together
// and katakana read as hiragana.
QString sortKeyText(const std::wstring& text)
{
    // Normalizing must come first: it turns half-width katakana such as U+FF76 into U+30AB, which
    // the range test below can then recognise.
    QString folded = QString::fromStdWString(text).normalized(QString::NormalizationForm_KC);
    for (QChar& c : folded) {
        if (c.unicode() >= firstKatakana && c.unicode() <= lastKatakana)
            c = QChar(static_cast<char16_t>(c.unicode() - katakanaToHiragana));
    }
    return folded;
}

} // namespace

// The rows as the list shows them; every text is asked of its row object
// when the list draws it.
class DialogItemListModel : public QAbstractTableModel {
public:
    explicit DialogItemListModel(DialogItemListViewBase& owner) : owner_(owner) {}

    // The table is flat, so a valid parent, meaning a cell, has no rows beneath it.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows.size()); }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(owner_.columns.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= int(rows.size()))
            return {};
        DialogItemListViewBase::Item* item = rows[size_t(index.row())];
        if (role == Qt::DisplayRole)
            return QString::fromStdWString(item->getText(index.column()));
        // Only the first column carries the check box; an empty answer for the other columns keeps
        // boxes out of them.
        if (role == Qt::CheckStateRole && owner_.checkBoxes && index.column() == 0)
            return item->getCheck() ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section >= int(owner_.columns.size()))
            return {};
        return QString::fromStdWString(DialogItem::dialogText(owner_.columns[size_t(section)].headerText));
    }
    // The check state is not user-checkable: only the list's own toggle
    // changes it, through the row object.
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

    void rowChanged(int row) { emit dataChanged(index(row, 0), index(row, columnCount() - 1)); }
    void allChanged()
    {
        // An empty table has no first or last cell to name in the signal.
        if (!rows.empty())
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    }
    // Swaps in a complete new order between the two layout signals, which make the view read its
    // rows again.
    void reorder(std::vector<DialogItemListViewBase::Item*> order)
    {
        emit layoutAboutToBeChanged();
        rows = std::move(order);
        emit layoutChanged();
    }

    // Borrowed pointers in display order. A row object must not be deleted while it is still
    // listed here.
    std::vector<DialogItemListViewBase::Item*> rows;

private:
    DialogItemListViewBase& owner_;
};

DialogItemListViewBase::DialogItemListViewBase(int height, bool movable) : movable(movable)
{
    heightHint = height;
}

DialogItemListViewBase::~DialogItemListViewBase()
{
    // The destroyed handler captures this object and was connected without a context object, so it
    // must be cut off by hand before the object goes. The view belongs to the dialog and may live
    // longer, so it also has to let go of the model, which is destroyed with this item.
    QObject::disconnect(destroyedConnection_);
    subclass.removeProc();
    if (view_)
        view_->setModel(nullptr);
}

QTableView* DialogItemListViewBase::listView() const
{
    return view_;
}

// Adds the frame on both sides and room for a vertical scroll bar to the column widths. Columns of
// 100 and 200 with a frame of 1 and a bar of 17 give 300 + 2 + 17 = 319.
int DialogItemListViewBase::columnsViewWidth() const
{
    int width = 0;
    for (const Column& column : columns)
        width += column.width;
    const QStyle* style = QApplication::style();
    return width + 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth) + style->pixelMetric(QStyle::PM_ScrollBarExtent);
}

void DialogItemListViewBase::create(QWidget* dialog, int x, int y, int width, int height)
{
    auto* view = new QTableView(dialog);
    view_ = view;
    controlWindow = view;
    model_ = std::make_unique<DialogItemListModel>(*this);
    view->setModel(model_.get());
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setShowGrid(true);
    view->setWordWrap(false);
    // Without tracking, mouse moves arrive only while a button is down, and the row under the
    // pointer would not be selected on hover.
    view->setMouseTracking(true);
    // scrollDuringDrag adds pixel distances to the scroll bar, which is right only when the bar
    // counts pixels rather than rows.
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->verticalHeader()->hide();
    // The list never keeps the keyboard focus: the dialog and the cell
    // editor do.
    view->setFocusPolicy(Qt::NoFocus);
    QHeaderView* header = view->horizontalHeader();
    header->setSectionsClickable(true);
    header->setStretchLastSection(true);
    for (size_t i = 0; i < columns.size(); ++i)
        view->setColumnWidth(int(i), columns[i].width);
    QObject::connect(header, &QHeaderView::sectionClicked, view, [this](int column) {
        commitCellEdit();
        sortByColumn(column);
    });
    QObject::connect(view->verticalScrollBar(), &QScrollBar::valueChanged, view, [this] { commitCellEdit(); });
    // Runs when the dialog destroys the view. The order is saved for reading after closing, and
    // the pointers are cleared so that later calls do not reach a dead widget.
    destroyedConnection_ = QObject::connect(view, &QObject::destroyed, [this] {
        updateItemViewList();
        view_ = nullptr;
        controlWindow = nullptr;
    });
    placeControl(view, x, y, width, height);

    for (Column& column : columns) {
        if (!column.editor)
            continue;
        // Editors are children of the viewport, so the cell rectangles from visualRect can be used
        // directly as their geometry. They start with no size and hidden until beginCellEdit
        // places them.
        column.editor->create(view->viewport(), 0, 0, 0, 0);
        if (QWidget* editor = column.editor->controlWindow) {
            editor->hide();
            watchEditor(editor, !column.editor->takesEveryKey());
        }
    }
    subclass.registerProc(view->viewport(), [this](Window::Subclass&, QWidget* viewport, QEvent* event) {
        return listProc(viewport, event);
    });
    createListViewItem();
}

// Rebuilds the rows from items in their stored order, which drops any sorting or dragging done so
// far. An open edit is cancelled and the drag and context pointers cleared, since they may refer
// to rows no longer in items. Does nothing before create.
void DialogItemListViewBase::createListViewItem()
{
    if (!model_)
        return;
    cancelCellEdit();
    dragging = false;
    dragItem = nullptr;
    contextItem = nullptr;
    std::vector<Item*> order;
    order.reserve(items.size());
    for (const std::unique_ptr<Item>& item : items)
        order.push_back(item.get());
    model_->reorder(std::move(order));
}

// Redraws the existing rows only; after adding or removing items, createListViewItem is the one to
// call.
void DialogItemListViewBase::update()
{
    if (model_)
        model_->allChanged();
}

DialogItem* DialogItemListViewBase::addLabelColumn()
{
    Column column;
    column.headerText = labelColumnHeader;
    column.width = labelColumnWidth;
    column.editor = std::make_unique<DialogItemNameFolderComboBox>(L"");
    column.editor->label = L"";
    // The returned pointer stays valid when columns grows, because the editor lives on the heap
    // and only its owning pointer moves. Add the column before create, which is where editors get
    // their controls.
    DialogItem* editor = column.editor.get();
    columns.push_back(std::move(column));
    return editor;
}

// The line counts displayed rows, so after a sort or a drag it need not match the index in items.
DialogItemListViewBase::Item* DialogItemListViewBase::getItem(int line) const
{
    if (!model_ || line < 0 || line >= int(model_->rows.size()))
        throw System::Exception::message("Dialog::DialogItemListViewBase::getItem", "ListView_GetItem failed.");
    return model_->rows[size_t(line)];
}

int DialogItemListViewBase::getItemLine(const Item* item) const
{
    if (model_) {
        const auto found = std::find(model_->rows.begin(), model_->rows.end(), item);
        if (found != model_->rows.end())
            return int(found - model_->rows.begin());
    }
    throw System::Exception::message("Dialog::DialogItemListViewBase::getItemLine", "ListView_FindItem not found.");
}

// Carries one row to its target by swapping neighbours, so the rows in between keep their order.
// Moving 0 to 2 in A B C D gives B A C D, then B C A D. Positions past the end count as the last
// row; negative ones are ignored.
void DialogItemListViewBase::moveItem(int from, int to)
{
    if (!model_ || model_->rows.empty())
        return;
    const int last = int(model_->rows.size()) - 1;
    from = std::min(from, last);
    to = std::min(to, last);
    if (from < 0 || to < 0 || from == to)
        return;
    const int step = to > from ? 1 : -1;
    for (int line = from; line != to; line += step) {
        std::swap(model_->rows[size_t(line)], model_->rows[size_t(line + step)]);
        model_->rowChanged(line);
        model_->rowChanged(line + step);
    }
}

// Returns true when no cell is open or the value was taken. On a refusal it returns false with the
// cell still open, and the row object's endEdit is not called.
bool DialogItemListViewBase::commitCellEdit()
{
    if (editRow_ < 0 || editColumn_ < 0)
        return true;
    DialogItem* editor = editColumn_ < int(columns.size()) ? columns[size_t(editColumn_)].editor.get() : nullptr;
    if (editor) {
        if (!editor->submit())
            return false;
        if (model_ && editRow_ < int(model_->rows.size())) {
            model_->rows[size_t(editRow_)]->endEdit(editColumn_, editor);
            model_->rowChanged(editRow_);
        }
    }
    endCellEdit(editor);
    return true;
}

// Closes the cell without submitting, so the row object never hears of the typed value.
void DialogItemListViewBase::cancelCellEdit()
{
    if (editRow_ < 0 || editColumn_ < 0)
        return;
    endCellEdit(editColumn_ < int(columns.size()) ? columns[size_t(editColumn_)].editor.get() : nullptr);
}

void DialogItemListViewBase::endCellEdit(DialogItem* editor)
{
    // Cleared before the editor is hidden: hiding it or moving the focus can send a FocusOut that
    // calls commitCellEdit, which then finds no open cell and returns at once.
    editRow_ = -1;
    editColumn_ = -1;
    editByCheckBox_ = false;
    if (editor && editor->controlWindow)
        editor->controlWindow->hide();
    if (view_ && view_->window())
        view_->window()->setFocus();
}

void DialogItemListViewBase::watchEditor(QWidget* control, bool cellKeys)
{
    // The list's own filters: the editor item keeps its subclass for
    // itself.
    auto focusProc = std::make_unique<Window::Subclass>();
    // The editor losing the focus (to anything but its own popup) commits
    // the cell. A hidden editor (the dialog closing) commits nothing.
    focusProc->registerProc(control, [this, cellKeys](Window::Subclass&, QWidget* widget, QEvent* event) {
        if (event->type() == QEvent::FocusOut && view_ && widget->isVisible() &&
            static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
            commitCellEdit();
        return cellKeys && cellKey(event);
    });
    editorProcs_.push_back(std::move(focusProc));
    if (!cellKeys)
        return;
    // In an editable combo box the keys go to the line edit inside it, so that child needs the
    // handler as well.
    for (QLineEdit* line : control->findChildren<QLineEdit*>()) {
        auto proc = std::make_unique<Window::Subclass>();
        proc->registerProc(line, [this](Window::Subclass&, QWidget*, QEvent* event) { return cellKey(event); });
        editorProcs_.push_back(std::move(proc));
    }
}

// Handles Enter and Escape only while a cell is open. Returning true keeps the key from travelling
// on to the dialog, even when the commit was refused.
bool DialogItemListViewBase::cellKey(QEvent* event)
{
    if (event->type() != QEvent::KeyPress || editRow_ < 0)
        return false;
    switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        commitCellEdit();
        return true;
    case Qt::Key_Escape:
        cancelCellEdit();
        return true;
    default:
        return false;
    }
}

void DialogItemListViewBase::updateItemViewList()
{
    if (model_)
        itemViewList = model_->rows;
}

void DialogItemListViewBase::sortByColumn(int column)
{
    if (!model_ || column < 0 || column >= int(columns.size()))
        return;
    // The user's locale; the plain "C" one compares code points only, so
    // it gives way to the general rules.
    const QLocale system = QLocale::system();
    QCollator collator(system.language() == QLocale::C ? QLocale(QLocale::English) : system);
    // Digits compare as numbers, so "item2" sorts before "item10".
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setIgnorePunctuation(true);
    // Each key is built once per row, so the comparisons need no further getText calls.
    std::vector<std::pair<QString, Item*>> keyed;
    keyed.reserve(model_->rows.size());
    for (Item* item : model_->rows)
        keyed.emplace_back(sortKeyText(item->getText(column)), item);
    const bool ascending = columns[size_t(column)].sortAscending;
    // Equal keys keep their present order in both directions, so sorting by one column and then
    // another leaves ties arranged by the first.
    std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
        const int order = collator.compare(a.first, b.first);
        return ascending ? order < 0 : order > 0;
    });
    std::vector<Item*> order;
    order.reserve(keyed.size());
    for (const auto& entry : keyed)
        order.push_back(entry.second);
    model_->reorder(std::move(order));
    // Flipped after sorting, so the next click on the same header reverses it. Each column
    // remembers its own direction.
    columns[size_t(column)].sortAscending = !ascending;
}

DialogItemListViewBase::Hit DialogItemListViewBase::hitTest(const QPoint& point) const
{
    Hit hit;
    const QModelIndex index = view_->indexAt(point);
    // A point outside the rows returns the untouched Hit, which callers recognise by a negative
    // row.
    if (!index.isValid())
        return hit;
    hit.row = index.row();
    hit.column = index.column();
    if (checkBoxes && hit.column == 0) {
        // Asks the style where it draws the check box in this cell, so the clickable area follows
        // the theme.
        QStyleOptionViewItem option;
        option.initFrom(view_);
        option.rect = view_->visualRect(index);
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        const QRect box = view_->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view_);
        hit.onCheckBox = box.contains(point);
    }
    return hit;
}

void DialogItemListViewBase::selectRow(int row)
{
    view_->selectRow(row);
}

void DialogItemListViewBase::toggleCheck(int row)
{
    Item* item = getItem(row);
    item->setCheck(!item->getCheck());
    model_->rowChanged(row);
}

// The farther the pointer is outside, the bigger the step: in a viewport 200 high, y = 210 scrolls
// down by 11 and y = -5 scrolls up by 5.
void DialogItemListViewBase::scrollDuringDrag(int y)
{
    QScrollBar* bar = view_->verticalScrollBar();
    const int height = view_->viewport()->height();
    if (y < 0)
        bar->setValue(bar->value() + y);
    else if (y >= height)
        bar->setValue(bar->value() + (y - height + 1));
}

// The column must have an editor. The row object receives that editor in beginEdit first; update
// then writes the editor's value into the control, so it is current before the cell appears.
void DialogItemListViewBase::beginCellEdit(int row, int column)
{
    DialogItem* editor = columns[size_t(column)].editor.get();
    editRow_ = row;
    editColumn_ = column;
    getItem(row)->beginEdit(column, editor);
    editor->update();
    if (QWidget* control = editor->controlWindow) {
        control->setGeometry(view_->visualRect(model_->index(row, column)));
        control->show();
        control->setFocus(Qt::MouseFocusReason);
    }
}

// Handled events return true, which keeps the table's own mouse selection out of the way.
bool DialogItemListViewBase::listProc(QWidget* viewport, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseMove: {
        const QPoint point = static_cast<QMouseEvent*>(event)->position().toPoint();
        if (dragging) {
            scrollDuringDrag(point.y());
            // A pointer beyond the list reaches the row at its edge.
            const QPoint inside(std::clamp(point.x(), 0, viewport->width() - 1),
                                std::clamp(point.y(), 0, viewport->height() - 1));
            const Hit hit = hitTest(inside);
            if (hit.row >= 0 && dragItem) {
                // The dragged item's line changes with every move, so it is looked up again each
                // time instead of being remembered.
                moveItem(getItemLine(dragItem), hit.row);
                selectRow(hit.row);
            }
            viewport->setCursor(Qt::DragMoveCursor);
            return true;
        }
        const Hit hit = hitTest(point);
        if (hit.row >= 0) {
            const bool clickable = movable || columns[size_t(hit.column)].editor;
            viewport->setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
            selectRow(hit.row);
        }
        return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            commitCellEdit();
            return true;
        }
        if (mouse->button() != Qt::LeftButton)
            return true;
        // A refused value keeps its cell open, and the click does nothing else.
        if (!commitCellEdit())
            return true;
        const Hit hit = hitTest(mouse->position().toPoint());
        if (hit.row < 0)
            return true;
        // Only remembers that the press began on a check box; the toggle waits for a release that
        // is also on one.
        editByCheckBox_ = checkBoxes && hit.onCheckBox;
        if (editByCheckBox_)
            return true;
        if (columns[size_t(hit.column)].editor) {
            if (hit.row == editRow_ && hit.column == editColumn_)
                return true;
            if (!commitCellEdit())
                return true;
            beginCellEdit(hit.row, hit.column);
        } else if (movable) {
            // Dragging starts only from a column without an editor, since a press in an editor
            // column opens the cell.
            dragging = true;
            dragItem = getItem(hit.row);
            viewport->setCursor(Qt::DragMoveCursor);
        }
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            if (!commitCellEdit())
                return true;
            if (!contextMenu.isEmpty()) {
                const Hit hit = hitTest(mouse->position().toPoint());
                // Set before the callback, which can then adapt the menu to the clicked row; null
                // means the click was below the rows.
                contextItem = hit.row >= 0 ? getItem(hit.row) : nullptr;
                if (menuCallback)
                    menuCallback();
                contextMenu.show();
            }
            return true;
        }
        if (mouse->button() == Qt::LeftButton) {
            const Hit hit = hitTest(mouse->position().toPoint());
            // Tested before the drag flag is cleared, so the release that ends a drag does not
            // also toggle a check.
            if (checkBoxes && hit.row >= 0 && !dragging) {
                // In a fixed list, a column without an editor has no other use for a click, so the
                // whole cell acts as the check box.
                const bool anywhere = !movable && !columns[size_t(hit.column)].editor;
                if ((editByCheckBox_ && hit.onCheckBox) || anywhere)
                    toggleCheck(hit.row);
            }
            editByCheckBox_ = false;
            // Releasing the button ends a row drag.
            dragging = false;
            dragItem = nullptr;
        }
        return true;
    }
    default:
        return false;
    }
}

} // namespace Dialog
