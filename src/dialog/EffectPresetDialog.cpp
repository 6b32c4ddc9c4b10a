#include "dialog/EffectPresetDialog.h"

#include "dialog/DialogItemComboBox.h"
#include "dialog/DialogItemText.h"
#include "translate/TranslateService.h"
#include "window/Menu.h"

#include <QComboBox>
#include <QTreeWidget>

#include <functional>
#include <map>

namespace Dialog {

namespace {

constexpr int rangeOwn = 0;
constexpr int rangeFollowing = 1;

class PresetItemList : public DialogItem {
public:
    explicit PresetItemList(EffectPresetDialog& owner, std::function<void(QTreeWidgetItem*)> toggled)
        : owner_(owner), toggled_(std::move(toggled))
    {
        widthHint = EffectPresetDialog::itemColumnWidth + EffectPresetDialog::effectColumnWidth;
        heightHint = EffectPresetDialog::listHeight;
    }

    void create(QWidget* dialog, int x, int y, int width, int height) override
    {
        auto* list = new QTreeWidget(dialog);
        list->setObjectName("PresetItemList");
        controlWindow = list;
        placeControl(list, x, y, width, height);
        list->setRootIsDecorated(false);
        list->setColumnCount(2);
        list->setHeaderLabels({QString::fromStdWString(dialogText(L"対象項目")), QString()});
        list->setColumnWidth(0, EffectPresetDialog::itemColumnWidth);
        list->setColumnWidth(1, EffectPresetDialog::effectColumnWidth);
        QObject::connect(list, &QTreeWidget::itemChanged, list, [this](QTreeWidgetItem* row, int column) {
            if (column == 0)
                toggled_(row);
        });
        owner_.setList(list);
    }

    bool submit() override { return true; }
    void update() override {}

private:
    EffectPresetDialog& owner_;
    std::function<void(QTreeWidgetItem*)> toggled_;
};

} // namespace

void EffectPresetDialog::fillRows(int range)
{
    rows_.clear();
    if (!targets_)
        return;
    for (size_t t = 0; t < targets_->targets.size(); ++t) {
        const auto& target = targets_->targets[t];
        if (range == rangeOwn && !target.inRange)
            continue;
        for (size_t i = 0; i < target.selection.size(); ++i)
            rows_.push_back({t, i});
    }
    if (!list_)
        return;
    QSignalBlocker block(list_);
    list_->clear();
    for (size_t r = 0; r < rows_.size(); ++r) {
        const auto& target = targets_->targets[rows_[r].target];
        const auto& [itemName, included] = target.selection[rows_[r].item];
        auto* row = new QTreeWidgetItem({QString::fromStdWString(Translate::translateEffectText(itemName)),
                                         QString::fromStdWString(Translate::translateEffectText(target.name))});
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(0, included ? Qt::Checked : Qt::Unchecked);
        row->setData(0, Qt::UserRole, static_cast<int>(r));
        list_->addTopLevelItem(row);
    }
}

bool EffectPresetDialog::open(std::wstring& name, std::wstring& label, bool& includeFollowing,
                              Effect::EffectPresetTargetList& targets, const std::vector<std::wstring>& labels)
{
    targets_ = &targets;
    DialogItemText* nameItem = addText(name, true);
    nameItem->label = L"プリセット名";
    DialogItemNameComboBox* labelItem = addNameComboBox(label);
    labelItem->label = L"ラベル";
    labelItem->choices = labels;
    DialogItemListBox* range = addListBox(L"対象範囲", includeFollowing ? rangeFollowing : rangeOwn);
    range->addString(L"自身の項目のみ");
    range->addString(L"自身以降のフィルタ効果を含める");
    addItem(std::make_unique<PresetItemList>(*this, [this](QTreeWidgetItem* row) {
        const size_t index = static_cast<size_t>(row->data(0, Qt::UserRole).toInt());
        if (index >= rows_.size())
            return;
        auto& target = targets_->targets[rows_[index].target];
        target.selection[rows_[index].item].second = row->checkState(0) == Qt::Checked;
    }));
    note = L"対象項目から外すとプリセット適用時に元の値が維持されます";
    range_ = range;
    fillRows(range->selected);
    const bool confirmed = create(minimumDialogWidth);
    list_ = nullptr;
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
    fillRows(range_ ? range_->selected : rangeOwn);
    if (QComboBox* choice = range_ ? range_->comboBox() : nullptr)
        QObject::connect(choice, &QComboBox::currentIndexChanged, choice, [this](int index) { fillRows(index); });
}

int EffectPresetWindows::showPresetMenu(const Effect::PresetMenu& presetMenu)
{
    Window::PopupMenu menu;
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
