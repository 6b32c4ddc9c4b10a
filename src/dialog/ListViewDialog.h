#pragma once

#include "dialog/DialogItemListView.h"
#include "dialog/DialogTemplate.h"

#include <string>
#include <vector>

namespace Dialog {

// A read-only list of rows under column headers, sorted by a click on a
// column title; headers and the title pass through the Dialog table.
class ListViewDialog : public DialogTemplate {
public:
    struct Column {
        std::wstring title;
        int width = 0;
    };

    class ListViewItem : public DialogItemListViewBase::Item {
    public:
        explicit ListViewItem(std::vector<std::wstring> texts) : texts(std::move(texts)) {}
        std::wstring getText(int column) override;
        void beginEdit(int, DialogItem*) override {}
        void endEdit(int, DialogItem*) override {}

        std::vector<std::wstring> texts;
    };

    explicit ListViewDialog(const wchar_t* title) : DialogTemplate(title) {}

    // Adds a row of cell texts; a row whose cell count differs from the
    // column count is dropped.
    void addRow(std::vector<std::wstring> cells);

    // Shows the rows (which it takes, leaving `rows` empty) in a list
    // `size` pixels high and at least `size` wide; true when confirmed.
    bool open(QWidget* owner = nullptr);

    std::vector<Column> columns;
    std::vector<std::vector<std::wstring>> rows;
    int size = 0;
};

} // namespace Dialog
