/*
 * Lists the registered shortcuts and lets their keys be rebound. Each ShortcutItem copies its
 * shortcut's code on creation, and cell edits and the two reset commands change that copy through
 * setCode, so the manager's records stay untouched while the dialog is up. After confirmation open
 * walks the rows, writes the codes that differ to the shortcuts and their menu entries, and saves.
 * list_ only borrows the list view, whose ownership goes to the dialog.
 */
#include "dialog/ShortcutKeyDialog.h"

#include "dialog/DialogItemKeyCode.h"
#include "window/Shortcut.h"
#include "window/WindowMenu.h"

#include <QLineEdit>
#include <QTableView>

#include <memory>

namespace Dialog {

ShortcutKeyDialog::ShortcutItem::ShortcutItem(Window::Shortcut* shortcut) : shortcut(shortcut)
{
    setCode(shortcut->code);
}

std::wstring ShortcutKeyDialog::ShortcutItem::getText(int column)
{
    if (column == nameColumn)
        return shortcut->name;
    if (column == keyColumn)
        return keyText;
    return {};
}

void ShortcutKeyDialog::ShortcutItem::beginEdit(int column, DialogItem* editor)
{
    // The cast holds because open gives the key column a DialogItemKeyCode as its editor; the name
    // column has none.
    if (column == keyColumn)
        static_cast<DialogItemKeyCode*>(editor)->code = code;
}

void ShortcutKeyDialog::ShortcutItem::endEdit(int column, DialogItem* editor)
{
    if (column == keyColumn)
        setCode(static_cast<DialogItemKeyCode*>(editor)->code);
}

// Keeps code and keyText in step, so a key is changed through here and not by assigning code. Code
// 0 shows as an empty cell.
void ShortcutKeyDialog::ShortcutItem::setCode(int newCode)
{
    code = newCode;
    keyText = code != 0 ? Window::Shortcut::getCodeName(code) : std::wstring();
}

void ShortcutKeyDialog::resetRow(ShortcutItem* row)
{
    if (!row)
        return;
    row->setCode(row->shortcut->defaultCode);
    list_->update();
}

void ShortcutKeyDialog::resetAll()
{
    for (ShortcutItem* row : list_->getItemList())
        row->setCode(row->shortcut->defaultCode);
    list_->update();
}

void ShortcutKeyDialog::procInitDialog()
{
    if (QTableView* view = list_ ? list_->listView() : nullptr) {
        view->setObjectName("ShortcutList");
        if (QWidget* editor = list_->columns[keyColumn].editor->controlWindow)
            editor->setObjectName("ShortcutKeyEditor");
    }
}

bool ShortcutKeyDialog::open()
{
    Window::ShortcutManager* manager = Window::ShortcutManager::instance();
    if (!manager)
        return false;
    auto owned = std::make_unique<ListView>(listHeight, false);
    list_ = owned.get();
    // Pushed in the order of nameColumn and keyColumn, which index these entries.
    list_->columns.push_back({L"操作", nameColumnWidth, nullptr, true});
    list_->columns.push_back({L"ショートカットキー", keyColumnWidth, std::make_unique<DialogItemKeyCode>(0), true});
    // Both columns in view without scrolling.
    list_->widthHint = list_->columnsViewWidth();
    for (const auto& shortcut : manager->shortcuts())
        list_->addRow(std::make_unique<ShortcutItem>(shortcut.get()));
    // contextItem is read when the command runs, not when the menu is built.
    list_->contextMenu.insertItem(L"ショートカットキーを標準に戻す",
                                  [this] { resetRow(static_cast<ShortcutItem*>(list_->contextItem)); });
    list_->contextMenu.insertSeparator();
    list_->contextMenu.insertItem(L"全てのショートカットキーを標準に戻す", [this] { resetAll(); });
    // Only the ownership moves; list_ still points at the same object.
    addItem(std::move(owned));
    if (!create(minimumDialogWidth))
        return false;
    for (ShortcutItem* row : list_->getItemList()) {
        Window::Shortcut& shortcut = *row->shortcut;
        if (row->code == shortcut.code)
            continue;
        shortcut.code = row->code;
        if (shortcut.menu)
            Window::WindowMenu::setShortcutText(shortcut.menu, shortcut.commandId, row->keyText);
    }
    manager->save();
    return true;
}

} // namespace Dialog
