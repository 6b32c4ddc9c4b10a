/*
 * Turns the caller's columns and rows into a list item and runs the dialog around it; the cells
 * are moved, not copied.
 */
#include "dialog/ListViewDialog.h"

namespace Dialog {

std::wstring ListViewDialog::ListViewItem::getText(int column)
{
    // The sign is tested before the cast, since a negative column would turn into a huge index.
    return column >= 0 && size_t(column) < texts.size() ? texts[size_t(column)] : std::wstring();
}

void ListViewDialog::addRow(std::vector<std::wstring> cells)
{
    if (cells.size() != columns.size())
        return;
    rows.push_back(std::move(cells));
}

bool ListViewDialog::open(QWidget* owner)
{
    auto list = std::make_unique<DialogItemListViewBase>(size, false);
    for (const Column& column : columns) {
        DialogItemListViewBase::Column record;
        record.headerText = column.title;
        record.width = column.width;
        list->columns.push_back(std::move(record));
    }
    // Every column in view without scrolling sideways.
    list->widthHint = list->columnsViewWidth();
    for (std::vector<std::wstring>& row : rows)
        list->items.push_back(std::make_unique<ListViewItem>(std::move(row)));
    // The moved-from rows are hollow, so they are removed; another open needs rows added again.
    rows.clear();
    addItem(std::move(list));
    return create(size, owner);
}

} // namespace Dialog
