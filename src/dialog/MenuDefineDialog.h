#pragma once

#include "dialog/DialogItemListView.h"
#include "dialog/DialogTemplate.h"

#include <string>
#include <vector>

namespace Menu {
class MenuDefineBase;
}

namespace Dialog {

// The order, label and visibility of the entries of one kind of popup menu
// (effects and aliases, movements, time-control presets, preset colours,
// fonts). Rows are dragged, sorted by a column title or moved by the
// list's menu; a label is a group path checked as a folder name. On OK
// every listed entry takes its row's position as its order, its label and
// its hidden flag; Cancel changes nothing. Hidden entries are listed too.
class MenuDefineDialog : public DialogTemplate {
public:
    static constexpr int listHeight = 640;
    static constexpr int nameColumnWidth = 400;
    static constexpr int minimumDialogWidth = 600;
    static constexpr int nameColumn = 0;
    static constexpr int labelColumn = 1;

    // One definition's row: the name shown, the label edited in the label
    // column and the check box (shown in the menus).
    class MenuDefineItem : public DialogItemListViewBase::Item {
    public:
        MenuDefineItem(std::wstring text, std::wstring label, bool shown, Menu::MenuDefineBase* definition)
            : text(std::move(text)), label(std::move(label)), shown(shown), definition(definition)
        {
        }
        std::wstring getText(int column) override;
        void beginEdit(int column, DialogItem* editor) override;
        void endEdit(int column, DialogItem* editor) override;
        void setCheck(bool checked) override { shown = checked; }
        bool getCheck() override { return shown; }

        std::wstring text;
        std::wstring label;
        bool shown = true;
        // Not owned: the registry's definitions outlive the dialog.
        Menu::MenuDefineBase* definition = nullptr;
    };
    using ListView = DialogItemListView<MenuDefineItem>;

    using DialogTemplate::DialogTemplate;

    bool open();

    void procInitDialog() override;

    // The list's menu commands on the row (null: none under the pointer).
    void moveSameLabel(const MenuDefineItem* row, bool toTop);
    void groupByLabel();
    void setAllShown(bool shown);

protected:
    // The definitions of this kind, in their menu order.
    virtual std::vector<Menu::MenuDefineBase*> loadItems() = 0;

private:
    void fillContextMenu();
    // The rows in the order the list shows them now.
    std::vector<MenuDefineItem*> rowsShown() const;

    ListView* list_ = nullptr;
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
