#pragma once

#include "dialog/DialogItemListView.h"
#include "dialog/DialogTemplate.h"

#include <string>

namespace Window {
struct Shortcut;
}

namespace Dialog {

// Every registered shortcut with its key; a key typed into a row's key
// cell rebinds it, the list's menu puts one or all back to their defaults.
// On OK the changed keys apply, the menu bar shows them and the shortcut
// file is written; Cancel changes nothing. Duplicate keys are allowed.
class ShortcutKeyDialog : public DialogTemplate {
public:
    static constexpr int listHeight = 600;
    static constexpr int nameColumnWidth = 400;
    static constexpr int keyColumnWidth = 200;
    static constexpr int minimumDialogWidth = 600;
    static constexpr int nameColumn = 0;
    static constexpr int keyColumn = 1;

    // One shortcut's row: its name and the key chosen in the dialog.
    class ShortcutItem : public DialogItemListViewBase::Item {
    public:
        explicit ShortcutItem(Window::Shortcut* shortcut);
        std::wstring getText(int column) override;
        void beginEdit(int column, DialogItem* editor) override;
        void endEdit(int column, DialogItem* editor) override;
        void setCode(int newCode);

        // Not owned: the shortcut manager's records outlive the dialog.
        Window::Shortcut* shortcut = nullptr;
        std::wstring keyText;
        // Key in bits 0-11, 0x1000 Alt, 0x2000 Shift, 0x4000 Ctrl; 0 none.
        int code = 0;
    };
    using ListView = DialogItemListView<ShortcutItem>;

    using DialogTemplate::DialogTemplate;

    bool open();

    void procInitDialog() override;

    // The row takes its shortcut's default key (null: nothing).
    void resetRow(ShortcutItem* row);
    void resetAll();

private:
    ListView* list_ = nullptr;
};

} // namespace Dialog
