#pragma once

#include "dialog/DialogTemplate.h"

#include <string>
#include <vector>

class QTreeWidget;

namespace Menu {
class MenuDefineBase;
}

namespace Dialog {

// The order, label and visibility of the entries of one kind of popup menu
// (effects and aliases, movements, time-control presets, preset colours,
// fonts). Rows are dragged,
// sorted by a column title or moved by the list's menu; a label is a group
// path checked as a folder name. On OK every listed entry takes its row's
// position as its order, its label and its hidden flag; Cancel changes
// nothing. Hidden entries are listed too.
class MenuDefineDialog : public DialogTemplate {
public:
    static constexpr int listHeight = 640;
    static constexpr int nameColumnWidth = 400;
    static constexpr int labelColumnWidth = 240;
    static constexpr int minimumDialogWidth = 600;

    struct MenuDefineItem {
        std::wstring text;
        std::wstring label;
        bool shown = true;
        Menu::MenuDefineBase* definition = nullptr;
    };

    using DialogTemplate::DialogTemplate;

    bool open();

    // The rows as shown, read from the list while it stands.
    std::vector<MenuDefineItem> rowsShown() const;
    QTreeWidget* list() const { return list_; }

    // The list's menu commands on the row at the index.
    void moveRow(int from, int to);
    void moveSameLabel(int row, bool toTop);
    void groupByLabel();
    void setAllShown(bool shown);

protected:
    // The definitions of this kind, in their menu order.
    virtual std::vector<Menu::MenuDefineBase*> loadItems() = 0;

private:
    friend class MenuDefineListItem;
    std::vector<MenuDefineItem> items_;
    std::vector<MenuDefineItem> chosen_;
    QTreeWidget* list_ = nullptr;
};

// Effects not kept out of the menus, and the aliases, in one order.
class EffectMenuDialog : public MenuDefineDialog {
public:
    using MenuDefineDialog::MenuDefineDialog;

protected:
    std::vector<Menu::MenuDefineBase*> loadItems() override;
};

class MovementMenuDialog : public MenuDefineDialog {
public:
    using MenuDefineDialog::MenuDefineDialog;

protected:
    std::vector<Menu::MenuDefineBase*> loadItems() override;
};

// The time-control presets.
class MovementParamsMenuDialog : public MenuDefineDialog {
public:
    using MenuDefineDialog::MenuDefineDialog;

protected:
    std::vector<Menu::MenuDefineBase*> loadItems() override;
};

class PresetColorMenuDialog : public MenuDefineDialog {
public:
    using MenuDefineDialog::MenuDefineDialog;

protected:
    std::vector<Menu::MenuDefineBase*> loadItems() override;
};

class FontMenuDialog : public MenuDefineDialog {
public:
    using MenuDefineDialog::MenuDefineDialog;

protected:
    std::vector<Menu::MenuDefineBase*> loadItems() override;
};

} // namespace Dialog
