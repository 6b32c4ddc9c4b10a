/*
 * Builds a modal list from the stored rows and columns each time show is called, and keeps the
 * rows, so it can be shown again. The title and headers pass through the Dialog table, while cells
 * are put in as they were given.
 */
#include "dialog/InformationListDialog.h"

#include "dialog/ModalRun.h"
#include "window/Translation.h"
#include "window/Subclass.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace Dialog {

namespace {

QString dialogText(const std::wstring& text)
{
    return QString::fromStdWString(Window::translate(Translate::TranslateMap::Dialog, text));
}

// Room for the list's frame and the scroll bar beside the columns.
constexpr int listFrameWidth = 40;
constexpr int listHeight = 400;

} // namespace

void InformationListDialog::addRow(std::vector<std::wstring> cells)
{
    // Keeps every stored row as long as the header, so show can fill the list without checking.
    if (cells.size() != columns_.size())
        return;
    rows_.push_back(std::move(cells));
}

void InformationListDialog::show(QWidget* owner)
{
    if (!owner)
        owner = Window::findMainWindow();
    QDialog dialog(owner);
    dialog.setObjectName("InformationListDialog");
    dialog.setWindowTitle(dialogText(title_));
    auto* layout = new QVBoxLayout(&dialog);
    auto* list = new QTreeWidget(&dialog);
    list->setRootIsDecorated(false);
    list->setColumnCount(static_cast<int>(columns_.size()));
    QStringList headers;
    // The minimum width is the frame allowance plus all columns: widths 100 and 200 give 340.
    int width = listFrameWidth;
    for (size_t i = 0; i < columns_.size(); ++i) {
        headers << dialogText(columns_[i].title);
        width += columns_[i].width;
    }
    list->setHeaderLabels(headers);
    for (size_t i = 0; i < columns_.size(); ++i)
        list->setColumnWidth(static_cast<int>(i), columns_[i].width);
    for (const auto& row : rows_) {
        QStringList cells;
        for (const std::wstring& cell : row)
            cells << QString::fromStdWString(cell);
        list->addTopLevelItem(new QTreeWidgetItem(cells));
    }
    list->setMinimumSize(width, listHeight);
    layout->addWidget(list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    // A Close button has the reject role, so its click arrives as rejected, not accepted.
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // The dialog lives on the stack and its children go with it when this call returns.
    runModal(dialog, owner);
}

} // namespace Dialog
