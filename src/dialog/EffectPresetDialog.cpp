/*
 * Asks for the name, label, range and items of a new effect preset, and shows the menu that picks
 * a preset. open adds the controls and runs the dialog; during the run procInitDialog and the
 * range box call fillRows, which rebuilds the list. The rows refer into the caller's target list
 * and set its flags directly, so that list must not be resized while the dialog runs. Name, label
 * and range are written back only on confirmation.
 */
#include "dialog/EffectPresetDialog.h"

#include "dialog/DialogItemComboBox.h"
#include "dialog/DialogItemText.h"
#include "translate/TranslateService.h"
#include "window/Menu.h"

#include <QComboBox>
#include <QTableView>

#include <functional>
#include <map>

namespace Dialog {

namespace {

// Both values are positions in the range list box, so they must follow the order of its addString
// calls in open.
constexpr int rangeOwn = 0;
constexpr int rangeFollowing = 1;
constexpr int itemColumn = 0;
constexpr int effectColumn = 1;

} // namespace

std::wstring EffectPresetDialog::EffectPresetItem::getText(int column)
{
    if (column == itemColumn)
        return Translate::translateEffectText(target.selection[item].first);
    if (column == effectColumn)
        return Translate::translateEffectText(target.name);
    return {};
}

// With targets of 3 and 2 items, the second not inRange, range 0 lists 3 rows and range 1 lists 5.
// Rebuilding loses no check, as the flag lives in the target list and not in the row.
void EffectPresetDialog::fillRows(int range)
{
    if (!targets_ || !list_)
        return;
    // The old rows go once the list shows the new ones.
    std::vector<std::unique_ptr<DialogItemListViewBase::Item>> old = std::move(list_->items);
    list_->items.clear();
    for (auto& target : targets_->targets) {
        if (range == rangeOwn && !target.inRange)
            continue;
        for (size_t i = 0; i < target.selection.size(); ++i)
            list_->addRow(std::make_unique<EffectPresetItem>(target, i));
    }
    list_->createListViewItem();
}

// On cancel the name, label and range stay as passed in, but check changes already made in targets
// remain.
bool EffectPresetDialog::open(std::wstring& name, std::wstring& label, bool& includeFollowing,
                              Effect::EffectPresetTargetList& targets, const std::vector<std::wstring>& labels)
{
    targets_ = &targets;
    // The name becomes the preset's file name: refused here, while the
    // dialog still holds what was typed, when the file system cannot take it.
    DialogItemNameText* nameItem = addNameText(L"プリセット名", name);
    DialogItemNameComboBox* labelItem = addNameComboBox(label);
    labelItem->label = L"ラベル";
    labelItem->choices = labels;
    DialogItemListBox* range = addListBox(L"対象範囲", includeFollowing ? rangeFollowing : rangeOwn);
    range->addString(L"自身の項目のみ");
    range->addString(L"自身以降のフィルタ効果を含める");
    auto list = std::make_unique<ListView>(listHeight, false);
    list->checkBoxes = true;
    list->columns.push_back({L"対象項目", itemColumnWidth, nullptr, true});
    list->columns.push_back({L"", effectColumnWidth, nullptr, true});
    // Both columns in view without scrolling.
    list->widthHint = list->columnsViewWidth();
    list_ = addItem(std::move(list));
    note = L"対象項目から外すとプリセット適用時に元の値が維持されます";
    // Needed before create, whose procInitDialog call reads the range; cleared afterwards, when
    // the controls are gone.
    range_ = range;
    const bool confirmed = create(minimumDialogWidth);
    range_ = nullptr;
    targets_ = nullptr;
    if (!confirmed)
        return false;
    name = nameItem->text;
    label = labelItem->text;
    includeFollowing = range->selected == rangeFollowing;
    return true;
}

void EffectPresetDialog::procInitDialog()
{
    if (QTableView* view = list_ ? list_->listView() : nullptr)
        view->setObjectName("PresetItemList");
    // Filled before connecting, so the first fill uses the initial range; the connection ends with
    // the combo box.
    fillRows(range_ ? range_->selected : rangeOwn);
    if (QComboBox* choice = range_ ? range_->comboBox() : nullptr)
        QObject::connect(choice, &QComboBox::currentIndexChanged, choice, [this](int index) { fillRows(index); });
}

// Returns an index into presetMenu.items, or -1 when nothing was chosen. The handlers write to a
// local variable, so they must have run by the time show returns.
int EffectPresetWindows::showPresetMenu(const Effect::PresetMenu& presetMenu)
{
    Window::PopupMenu menu;
    // A map keeps references to its elements valid while others are added, which the recursion
    // below relies on. The entry for the empty path is the root menu and ends that recursion.
    std::map<std::wstring, Window::BaseMenu> groups;
    groups.emplace(L"", Window::BaseMenu(menu.root(), menu.menu()));
    int chosen = -1;
    // Sub-menus of a path exist before their items; "a\\b" nests b in a.
    std::function<const Window::BaseMenu&(const std::wstring&)> groupMenu =
        [&](const std::wstring& path) -> const Window::BaseMenu& {
        auto found = groups.find(path);
        if (found != groups.end())
            return found->second;
        const size_t slash = path.rfind(L'\\');
        const std::wstring parent = slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
        const std::wstring leaf = slash == std::wstring::npos ? path : path.substr(slash + 1);
        const Window::BaseMenu& at = groupMenu(parent);
        return groups.emplace(path, Window::BaseMenu(at, leaf)).first->second;
    };
    // Made before the items, so groups follow their listed order and exist even without items.
    for (const std::wstring& group : presetMenu.groups)
        groupMenu(group);
    for (size_t i = 0; i < presetMenu.items.size(); ++i) {
        const auto& item = presetMenu.items[i];
        if (presetMenu.separatorBeforeLast && i + 1 == presetMenu.items.size())
            menu.insertSeparator();
        groupMenu(item.group).insertItem(item.label, [&chosen, i] { chosen = static_cast<int>(i); });
    }
    menu.show();
    return chosen;
}

bool EffectPresetWindows::openPresetDialog(const std::wstring& title, std::wstring& name, std::wstring& group,
                                           int& targetAll, Effect::EffectPresetTargetList& targets,
                                           const std::vector<std::wstring>& groupChoices)
{
    EffectPresetDialog dialog(title.c_str());
    bool following = targetAll != 0;
    if (!dialog.open(name, group, following, targets, groupChoices))
        return false;
    targetAll = following ? 1 : 0;
    return true;
}

} // namespace Dialog
