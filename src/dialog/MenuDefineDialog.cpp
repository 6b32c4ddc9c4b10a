/*
 * Edits the order, label and visibility of menu entries in a list shared by several menus. Each
 * derived dialog supplies its definitions through loadItems, and open turns them into rows that
 * hold copies of the label and check state. The menu commands and the label editor work on those
 * rows alone. After OK, open walks the rows in displayed order and writes the three values through
 * the definition pointers, so cancelling changes no definition.
 */
#include "dialog/MenuDefineDialog.h"

#include "dialog/DialogItemComboBox.h"
#include "effect/AliasDefine.h"
#include "effect/EffectDefine.h"
#include "effect/EffectService.h"
#include "effect/MovementDefine.h"
#include "effect/MovementParamsManager.h"
#include "effect/PresetColorDefine.h"
#include "effect/PresetColorNames.h"
#include "media/Direct2DService.h"
#include "media/FontDefine.h"
#include "menu/MenuDefineBase.h"
#include "system/Singleton.h"

#include <QTableView>

#include <algorithm>

namespace Dialog {

namespace {

constexpr const wchar_t* nameColumnHeader = L"項目(表示順)";

} // namespace

std::wstring MenuDefineDialog::MenuDefineItem::getText(int column)
{
    if (column == nameColumn)
        return text;
    if (column == labelColumn)
        return label;
    return {};
}

void MenuDefineDialog::MenuDefineItem::beginEdit(int column, DialogItem* editor)
{
    if (column == labelColumn)
        static_cast<DialogItemComboBox*>(editor)->text = label;
}

void MenuDefineDialog::MenuDefineItem::endEdit(int column, DialogItem* editor)
{
    if (column == labelColumn)
        label = static_cast<DialogItemComboBox*>(editor)->text;
}

// Gives the rows in displayed order, or none before open has made the list.
std::vector<MenuDefineDialog::MenuDefineItem*> MenuDefineDialog::rowsShown() const
{
    return list_ ? list_->getItemViewList() : std::vector<MenuDefineItem*>{};
}

// Gathers the rows sharing this row's label at one end, keeping their order among themselves. An
// empty label matches the other rows without one.
void MenuDefineDialog::moveSameLabel(const MenuDefineItem* row, bool toTop)
{
    if (!list_ || !row)
        return;
    const std::wstring label = row->label;
    // A snapshot, because each move changes the lines. The loops walk this fixed order and ask for
    // the current line of each row just before moving it.
    std::vector<MenuDefineItem*> order = rowsShown();
    if (toTop) {
        int target = 0;
        for (MenuDefineItem* item : order)
            if (item->label == label)
                list_->moveItem(list_->getItemLine(item), target++);
    } else {
        int target = static_cast<int>(order.size());
        for (auto it = order.rbegin(); it != order.rend(); ++it)
            if ((*it)->label == label)
                list_->moveItem(list_->getItemLine(*it), --target);
    }
}

void MenuDefineDialog::groupByLabel()
{
    if (!list_)
        return;
    std::vector<MenuDefineItem*> order = rowsShown();
    // The empty label counts as a label; blocks follow the first
    // appearance of their label.
    std::vector<std::wstring> labels;
    for (const MenuDefineItem* item : order)
        if (std::find(labels.begin(), labels.end(), item->label) == labels.end())
            labels.push_back(item->label);
    // The target runs on across labels, so lines above it are already settled. Labels x, y, x, y
    // end as x, x, y, y, with rows of equal label in their former order.
    int target = 0;
    for (const std::wstring& label : labels)
        for (MenuDefineItem* item : order)
            if (item->label == label)
                list_->moveItem(list_->getItemLine(item), target++);
}

void MenuDefineDialog::setAllShown(bool shown)
{
    if (!list_)
        return;
    for (MenuDefineItem* item : list_->getItemList())
        item->setCheck(shown);
    // One redraw after the loop covers all the rows.
    list_->update();
}

void MenuDefineDialog::fillContextMenu()
{
    Window::PopupMenu& menu = list_->contextMenu;
    // Wraps a command so that it runs only when the menu was opened on a row. The row is read when
    // the command is chosen, and the command is copied into the closure because the menu outlives
    // this method.
    const auto onRow = [this](auto command) {
        return [this, command] {
            if (auto* row = static_cast<MenuDefineItem*>(list_->contextItem))
                command(row);
        };
    };
    // Counted when the command runs, so it follows the number of rows at that time.
    const auto lastLine = [this] { return static_cast<int>(list_->items.size()) - 1; };
    menu.insertItem(L"先頭に移動",
                    onRow([this](MenuDefineItem* row) { list_->moveItem(list_->getItemLine(row), 0); }));
    menu.insertItem(L"最後に移動", onRow([this, lastLine](MenuDefineItem* row) {
                        list_->moveItem(list_->getItemLine(row), lastLine());
                    }));
    menu.insertSeparator();
    menu.insertItem(L"同じラベルの項目を全て先頭に移動",
                    onRow([this](MenuDefineItem* row) { moveSameLabel(row, true); }));
    menu.insertItem(L"同じラベルの項目を全て最後に移動",
                    onRow([this](MenuDefineItem* row) { moveSameLabel(row, false); }));
    menu.insertSeparator();
    menu.insertItem(L"全ての項目をラベルのグループで纏める", [this] { groupByLabel(); });
    menu.insertSeparator();
    menu.insertItem(L"全ての項目の表示を有効にする", [this] { setAllShown(true); });
    menu.insertItem(L"全ての項目の表示を無効にする", [this] { setAllShown(false); });
}

void MenuDefineDialog::procInitDialog()
{
    if (QTableView* view = list_ ? list_->listView() : nullptr) {
        view->setObjectName("MenuDefineList");
        // Relies on the label column having an editor, which addLabelColumn supplies in open; the
        // name column has none.
        if (QWidget* editor = list_->columns[labelColumn].editor->controlWindow)
            editor->setObjectName("MenuDefineLabelEditor");
    }
}

bool MenuDefineDialog::open()
{
    auto owned = std::make_unique<ListView>(listHeight, true);
    list_ = owned.get();
    // The name column must go in before the label column, since getText, the cell editing and
    // procInitDialog pick columns by fixed index.
    list_->columns.push_back({nameColumnHeader, nameColumnWidth, nullptr, true});
    auto* labelEditor = static_cast<DialogItemComboBox*>(list_->addLabelColumn());
    list_->checkBoxes = true;
    // Both columns in view without scrolling.
    list_->widthHint = list_->columnsViewWidth();
    for (Menu::MenuDefineBase* definition : loadItems()) {
        // The cast gives null for other kinds of definition, which show their own display name;
        // preset colours get theirs from shownPresetColorName.
        const auto* color = dynamic_cast<const Effect::PresetColorDefine*>(definition);
        const std::wstring shown =
            color ? Effect::shownPresetColorName(color->colorName) : definition->getDisplayName();
        // The check mark is the reverse of the stored flag: hide 0 gives a checked row, and the
        // write-back below turns checked into 0 again.
        list_->addRow(std::make_unique<MenuDefineItem>(shown, definition->label,
                                                       definition->hide == 0, definition));
    }
    // Each opening of a label cell offers the row labels not offered yet
    // (rows in the order they were added), so labels typed meanwhile are
    // offered too; one no row uses any more stays until the dialog closes.
    labelEditor->choiceProvider = [this](std::vector<std::wstring>& choices) {
        for (const MenuDefineItem* row : list_->getItemList())
            if (!row->label.empty() && std::find(choices.begin(), choices.end(), row->label) == choices.end())
                choices.push_back(row->label);
    };
    fillContextMenu();
    addItem(std::move(owned));
    if (!create(minimumDialogWidth))
        return false;
    // Displayed order, not the order of adding, since the line becomes the stored order.
    const std::vector<MenuDefineItem*> rows = rowsShown();
    for (size_t i = 0; i < rows.size(); ++i) {
        Menu::MenuDefineBase& definition = *rows[i]->definition;
        // Renumbers from 0 without gaps, so stored orders 5, 5, 9 become 0, 1, 2 and former ties
        // are settled as displayed.
        definition.order = static_cast<int32_t>(i);
        definition.label = rows[i]->label;
        definition.hide = rows[i]->shown ? 0 : 1;
    }
    return true;
}

// Merges effects and aliases into one list. The pointers own nothing, and open writes through them
// after the dialog closes, so the definitions must live at least that long. Without the service
// the list is empty.
std::vector<Menu::MenuDefineBase*> EffectMenuDialog::loadItems()
{
    std::vector<Menu::MenuDefineBase*> list;
    Effect::EffectService* registry = Effect::EffectService::getInstance();
    if (!registry)
        return list;
    std::vector<Effect::EffectMenuDefine*> entries;
    // The entries come out const here, but open has to store order, label and hide in them, hence
    // the cast. Effects excluded from the menu get no row and keep their stored values.
    for (const auto& [name, define] : registry->getEffects())
        if (!define.isMenuExcluded())
            entries.push_back(const_cast<Effect::EffectDefine*>(&define));
    for (const auto& alias : registry->getAliases())
        entries.push_back(alias.get());
    // Ties in the stored order fall back to the name, so that the list is
    // the same at every opening.
    std::sort(entries.begin(), entries.end(), [](const Effect::EffectMenuDefine* a, const Effect::EffectMenuDefine* b) {
        // Orders 2 "b", 1 "c", 2 "a" come out as "c", "a", "b".
        return a->order != b->order ? a->order < b->order : a->getName() < b->getName();
    });
    // Copies the pointers one by one, as a vector of derived pointers does not convert to a vector
    // of base pointers.
    list.assign(entries.begin(), entries.end());
    return list;
}

// Keeps the order that getSortedMovementList returns and adds no tie-break of its own.
std::vector<Menu::MenuDefineBase*> MovementMenuDialog::loadItems()
{
    std::vector<Menu::MenuDefineBase*> list;
    if (Effect::EffectService* registry = Effect::EffectService::getInstance())
        for (Effect::MovementDefine* define : registry->getSortedMovementList())
            list.push_back(define);
    return list;
}

std::vector<Menu::MenuDefineBase*> MovementParamsMenuDialog::loadItems()
{
    std::vector<Menu::MenuDefineBase*> list;
    Effect::EffectService* registry = Effect::EffectService::getInstance();
    if (!registry)
        return list;
    std::vector<Effect::MovementParamsDefine*> presets = registry->movementParamsManager.getSortedList();
    // The presets are kept by name in no fixed order: ties in the stored
    // order fall back to the name, so that the list is the same at every
    // opening.
    std::stable_sort(presets.begin(), presets.end(),
                     [](const Effect::MovementParamsDefine* a, const Effect::MovementParamsDefine* b) {
                         // Compares the key only when the stored orders are equal, so an order the
                         // user has set comes first.
                         return a->order != b->order ? a->order < b->order : a->key < b->key;
                     });
    list.assign(presets.begin(), presets.end());
    return list;
}

// Takes the palette manager's sorted list as it stands; open recognises these definitions by type
// to choose the name shown.
std::vector<Menu::MenuDefineBase*> PresetColorMenuDialog::loadItems()
{
    std::vector<Menu::MenuDefineBase*> list;
    if (Effect::EffectService* registry = Effect::EffectService::getInstance())
        for (Effect::PresetColorDefine* define : registry->paletteManager.getSortedPresetColorList())
            list.push_back(define);
    return list;
}

// The fonts come from the Direct2D service instead of the effect service. When it is absent the
// list is empty, and open still shows the dialog, without rows.
std::vector<Menu::MenuDefineBase*> FontMenuDialog::loadItems()
{
    std::vector<Menu::MenuDefineBase*> list;
    if (auto* direct2D = System::Singleton<Media::Direct2DService>::instance())
        for (Media::FontDefine* define : direct2D->fontManager.getFontMenuList())
            list.push_back(define);
    return list;
}

} // namespace Dialog
