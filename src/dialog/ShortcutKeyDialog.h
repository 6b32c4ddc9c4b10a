#pragma once

#include "dialog/DialogTemplate.h"

#include <string>
#include <vector>

class QTreeWidget;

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
    static constexpr int listWidth = 600;
    static constexpr int listHeight = 600;
    static constexpr int nameColumnWidth = 400;
    static constexpr int keyColumnWidth = 200;

    struct ShortcutItem {
        Window::Shortcut* shortcut = nullptr;
        std::wstring keyText;
        int code = 0;

        void setCode(int newCode);
    };

    using DialogTemplate::DialogTemplate;

    bool open();

    // The rows as they stand (also while the dialog runs).
    std::vector<ShortcutItem>& rows() { return rows_; }
    // Shows the row's code again in the list.
    void refreshRow(size_t row);
    void resetRow(size_t row);
    void resetAll();
    // Puts the key editor over the row's key cell.
    void beginEdit(size_t row);

private:
    std::vector<ShortcutItem> rows_;
    QTreeWidget* list_ = nullptr;
};

} // namespace Dialog
