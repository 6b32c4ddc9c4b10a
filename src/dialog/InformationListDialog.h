#pragma once

#include <string>
#include <vector>

class QWidget;

namespace Dialog {

// A modal list of rows under column headers with a close button: the
// plug-in and script information. Headers, cells and the title are
// translated through the Dialog table. Rows whose cell count differs from
// the column count are dropped.
class InformationListDialog {
public:
    struct Column {
        std::wstring title;
        int width = 0;
    };

    InformationListDialog(std::wstring title, std::vector<Column> columns)
        : title_(std::move(title)), columns_(std::move(columns))
    {}

    void addRow(std::vector<std::wstring> cells);
    const std::vector<std::vector<std::wstring>>& rows() const { return rows_; }

    void show(QWidget* owner = nullptr);

private:
    std::wstring title_;
    std::vector<Column> columns_;
    std::vector<std::vector<std::wstring>> rows_;
};

} // namespace Dialog
