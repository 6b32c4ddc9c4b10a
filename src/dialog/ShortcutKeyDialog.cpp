#include "dialog/ShortcutKeyDialog.h"

#include "dialog/DialogItemKeyCode.h"
#include "window/Shortcut.h"
#include "window/WindowMenu.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QTreeWidget>

#include <memory>

namespace Dialog {

namespace {

constexpr int nameColumn = 0;
constexpr int keyColumn = 1;

// The list of the dialog: one row per shortcut, the key cell edited by a
// key-code field, and the reset menu on a right click.
class ShortcutListItem : public DialogItem {
public:
    explicit ShortcutListItem(ShortcutKeyDialog& owner, std::function<void(QTreeWidget*)> created)
        : owner_(owner), created_(std::move(created))
    {
        widthHint = ShortcutKeyDialog::listWidth;
        heightHint = ShortcutKeyDialog::listHeight;
    }

    void create(QWidget* dialog, int x, int y, int width, int height) override
    {
        auto* list = new QTreeWidget(dialog);
        list->setObjectName("ShortcutList");
        controlWindow = list;
        placeControl(list, x, y, width, height);
        list->setRootIsDecorated(false);
        list->setColumnCount(2);
        list->setHeaderLabels({QString::fromStdWString(dialogText(L"操作")),
                               QString::fromStdWString(dialogText(L"ショートカットキー"))});
        list->setColumnWidth(nameColumn, ShortcutKeyDialog::nameColumnWidth);
        list->setColumnWidth(keyColumn, ShortcutKeyDialog::keyColumnWidth);
        for (const auto& row : owner_.rows()) {
            list->addTopLevelItem(new QTreeWidgetItem(
                {QString::fromStdWString(row.shortcut->name), QString::fromStdWString(row.keyText)}));
        }
        QObject::connect(list, &QTreeWidget::itemDoubleClicked, list, [this, list](QTreeWidgetItem* item, int column) {
            if (column != keyColumn)
                return;
            // After the click has ended, so that the list does not take the
            // focus back from the editor.
            const auto row = static_cast<size_t>(list->indexOfTopLevelItem(item));
            QTimer::singleShot(0, list, [this, row] { owner_.beginEdit(row); });
        });
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(list, &QWidget::customContextMenuRequested, list, [this, list](const QPoint& at) {
            QMenu menu(list);
            menu.setObjectName("ShortcutListMenu");
            QAction* one = menu.addAction(QString::fromStdWString(dialogText(L"ショートカットキーを標準に戻す")));
            menu.addSeparator();
            QAction* all = menu.addAction(QString::fromStdWString(dialogText(L"全てのショートカットキーを標準に戻す")));
            QAction* chosen = menu.exec(list->viewport()->mapToGlobal(at));
            if (chosen == one && list->currentItem())
                owner_.resetRow(static_cast<size_t>(list->indexOfTopLevelItem(list->currentItem())));
            else if (chosen == all)
                owner_.resetAll();
        });
        created_(list);
    }

    bool submit() override { return true; }
    void update() override {}

private:
    ShortcutKeyDialog& owner_;
    std::function<void(QTreeWidget*)> created_;
};

} // namespace

void ShortcutKeyDialog::ShortcutItem::setCode(int newCode)
{
    code = newCode;
    keyText = code != 0 ? Window::Shortcut::getCodeName(code) : std::wstring();
}

void ShortcutKeyDialog::refreshRow(size_t row)
{
    if (!list_ || row >= rows_.size())
        return;
    if (QTreeWidgetItem* item = list_->topLevelItem(static_cast<int>(row)))
        item->setText(keyColumn, QString::fromStdWString(rows_[row].keyText));
}

void ShortcutKeyDialog::resetRow(size_t row)
{
    if (row >= rows_.size())
        return;
    rows_[row].setCode(rows_[row].shortcut->defaultCode);
    refreshRow(row);
}

void ShortcutKeyDialog::resetAll()
{
    for (size_t row = 0; row < rows_.size(); ++row)
        resetRow(row);
}

void ShortcutKeyDialog::beginEdit(size_t row)
{
    if (!list_ || row >= rows_.size())
        return;
    QTreeWidgetItem* item = list_->topLevelItem(static_cast<int>(row));
    // One editor at a time: it lives until the focus leaves it.
    auto editor = std::make_shared<DialogItemKeyCode>(rows_[row].code);
    const QRect cell = list_->visualItemRect(item).adjusted(list_->columnViewportPosition(keyColumn), 0, 0, 0);
    editor->create(list_->viewport(), cell.x(), cell.y(), list_->columnWidth(keyColumn), cell.height());
    QLineEdit* field = editor->edit();
    field->setObjectName("ShortcutKeyEditor");
    QObject::connect(field, &QLineEdit::editingFinished, field, [this, editor, row, field] {
        rows_[row].setCode(editor->code);
        refreshRow(row);
        field->hide();
        field->deleteLater();
    });
    field->setFocus();
}

bool ShortcutKeyDialog::open()
{
    Window::ShortcutManager* manager = Window::ShortcutManager::instance();
    if (!manager)
        return false;
    rows_.clear();
    for (const auto& shortcut : manager->shortcuts()) {
        ShortcutItem row;
        row.shortcut = shortcut.get();
        row.setCode(shortcut->code);
        rows_.push_back(row);
    }
    addItem(std::make_unique<ShortcutListItem>(*this, [this](QTreeWidget* list) { list_ = list; }));
    const bool confirmed = create(listWidth);
    list_ = nullptr;
    if (!confirmed)
        return false;
    for (ShortcutItem& row : rows_) {
        Window::Shortcut& shortcut = *row.shortcut;
        if (row.code == shortcut.code)
            continue;
        shortcut.code = row.code;
        if (shortcut.menu)
            Window::WindowMenu::setShortcutText(shortcut.menu, shortcut.commandId, row.keyText);
    }
    manager->save();
    return true;
}

} // namespace Dialog
