#include "dialog/MenuDefineDialog.h"

#include "dialog/DialogRules.h"
#include "effect/AliasDefine.h"
#include "effect/EffectDefine.h"
#include "effect/EffectService.h"
#include "effect/MovementDefine.h"
#include "effect/MovementParamsManager.h"
#include "effect/PresetColorDefine.h"
#include "media/Direct2DService.h"
#include "media/FontDefine.h"
#include "menu/MenuDefineBase.h"
#include "system/Singleton.h"
#include "window/ToolTips.h"

#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>

namespace Dialog {

namespace {

constexpr int nameColumn = 0;
constexpr int labelColumn = 1;
// The row's index into the dialog's items, kept while rows move.
constexpr int indexRole = Qt::UserRole;

QString dialogString(const wchar_t* text)
{
    return QString::fromStdWString(DialogItem::dialogText(text));
}

// The label cell's editor: an editable drop-down that offers the labels the
// rows use. Each opening appends the non-empty row labels not yet offered
// (rows in the order they were added), so labels typed meanwhile are
// offered too; one no row uses any more stays offered until the dialog
// closes.
class LabelEditorDelegate : public QStyledItemDelegate {
public:
    LabelEditorDelegate(QTreeWidget* list) : QStyledItemDelegate(list), list_(list) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        std::vector<std::pair<int, QString>> labels;
        for (int i = 0; i < list_->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* row = list_->topLevelItem(i);
            labels.emplace_back(row->data(nameColumn, indexRole).toInt(), row->text(labelColumn));
        }
        std::sort(labels.begin(), labels.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [index, label] : labels)
            if (!label.isEmpty() && !suggestions_.contains(label))
                suggestions_.append(label);
        auto* editor = new QComboBox(parent);
        editor->setObjectName("MenuDefineLabelEditor");
        editor->setEditable(true);
        editor->setInsertPolicy(QComboBox::NoInsert);
        editor->addItems(suggestions_);
        return editor;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        static_cast<QComboBox*>(editor)->setEditText(index.data().toString());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        model->setData(index, static_cast<QComboBox*>(editor)->currentText());
    }

protected:
    // Enter on a label that is no folder path keeps the cell open with what
    // was typed, the reason shown under it.
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            auto* editor = qobject_cast<QComboBox*>(object);
            if (editor && (key == Qt::Key_Return || key == Qt::Key_Enter) &&
                !DialogItem::acceptOrTip(editor, Rules::folder(editor->currentText().toStdWString())))
                return true;
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    QTreeWidget* list_;
    mutable QStringList suggestions_;
};

} // namespace

// The list of the dialog: check boxes, draggable rows, an in-place label
// editor and the list's menu.
class MenuDefineListItem : public DialogItem {
public:
    explicit MenuDefineListItem(MenuDefineDialog& owner) : owner_(owner)
    {
        widthHint = MenuDefineDialog::nameColumnWidth + MenuDefineDialog::labelColumnWidth;
        heightHint = MenuDefineDialog::listHeight;
    }

    void create(QWidget* dialog, int x, int y, int width, int height) override
    {
        auto* list = new QTreeWidget(dialog);
        list->setObjectName("MenuDefineList");
        controlWindow = list;
        placeControl(list, x, y, width, height);
        list->setRootIsDecorated(false);
        list->setColumnCount(2);
        list->setHeaderLabels({dialogString(L"項目(表示順)"), dialogString(L"ラベル")});
        list->setColumnWidth(nameColumn, MenuDefineDialog::nameColumnWidth);
        list->setColumnWidth(labelColumn, MenuDefineDialog::labelColumnWidth);
        list->setDragDropMode(QAbstractItemView::InternalMove);
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        list->setItemDelegateForColumn(labelColumn, new LabelEditorDelegate(list));
        for (size_t i = 0; i < owner_.items_.size(); ++i) {
            const auto& item = owner_.items_[i];
            auto* row = new QTreeWidgetItem({QString::fromStdWString(item.text), QString::fromStdWString(item.label)});
            row->setData(nameColumn, indexRole, static_cast<int>(i));
            row->setFlags((row->flags() | Qt::ItemIsEditable | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled) &
                          ~Qt::ItemIsDropEnabled);
            row->setCheckState(nameColumn, item.shown ? Qt::Checked : Qt::Unchecked);
            list->addTopLevelItem(row);
        }
        // A click on a column title sorts the rows by it.
        list->header()->setSectionsClickable(true);
        QObject::connect(list->header(), &QHeaderView::sectionClicked, list,
                         [list](int column) { list->sortItems(column, Qt::AscendingOrder); });
        QObject::connect(list, &QTreeWidget::itemDoubleClicked, list, [list](QTreeWidgetItem* row, int column) {
            if (column == labelColumn)
                list->editItem(row, labelColumn);
        });
        QObject::connect(list, &QTreeWidget::itemChanged, list, [this, list](QTreeWidgetItem* row, int column) {
            if (column == labelColumn)
                checkLabel(list, row);
        });
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(list, &QWidget::customContextMenuRequested, list,
                         [this, list](const QPoint& at) { showMenu(list, at); });
        owner_.list_ = list;
    }

    bool submit() override
    {
        owner_.chosen_ = owner_.rowsShown();
        return true;
    }
    void update() override {}

private:
    // A label that is no folder path is refused: the old one comes back
    // and the cell opens again.
    void checkLabel(QTreeWidget* list, QTreeWidgetItem* row)
    {
        const RuleResult result = Rules::folder(row->text(labelColumn).toStdWString());
        auto& item = owner_.items_[static_cast<size_t>(row->data(nameColumn, indexRole).toInt())];
        if (result.accepted) {
            item.label = row->text(labelColumn).toStdWString();
            return;
        }
        showTip(list, result.message, result.detail);
        {
            QSignalBlocker block(list);
            row->setText(labelColumn, QString::fromStdWString(item.label));
        }
        QTimer::singleShot(0, list, [list, row] { list->editItem(row, labelColumn); });
    }

    void showMenu(QTreeWidget* list, const QPoint& at)
    {
        QTreeWidgetItem* under = list->itemAt(at);
        const int row = under ? list->indexOfTopLevelItem(under) : -1;
        QMenu menu(list);
        menu.setObjectName("MenuDefineMenu");
        QAction* top = menu.addAction(dialogString(L"先頭に移動"));
        QAction* bottom = menu.addAction(dialogString(L"最後に移動"));
        menu.addSeparator();
        QAction* labelTop = menu.addAction(dialogString(L"同じラベルの項目を全て先頭に移動"));
        QAction* labelBottom = menu.addAction(dialogString(L"同じラベルの項目を全て最後に移動"));
        menu.addSeparator();
        QAction* group = menu.addAction(dialogString(L"全ての項目をラベルのグループで纏める"));
        menu.addSeparator();
        QAction* showAll = menu.addAction(dialogString(L"全ての項目の表示を有効にする"));
        QAction* hideAll = menu.addAction(dialogString(L"全ての項目の表示を無効にする"));
        QAction* chosen = menu.exec(list->viewport()->mapToGlobal(at));
        if (chosen == group)
            owner_.groupByLabel();
        else if (chosen == showAll || chosen == hideAll)
            owner_.setAllShown(chosen == showAll);
        else if (row < 0)
            return;
        else if (chosen == top)
            owner_.moveRow(row, 0);
        else if (chosen == bottom)
            owner_.moveRow(row, list->topLevelItemCount() - 1);
        else if (chosen == labelTop || chosen == labelBottom)
            owner_.moveSameLabel(row, chosen == labelTop);
    }

    MenuDefineDialog& owner_;
};

std::vector<MenuDefineDialog::MenuDefineItem> MenuDefineDialog::rowsShown() const
{
    if (!list_)
        return items_;
    std::vector<MenuDefineItem> rows;
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = list_->topLevelItem(i);
        MenuDefineItem item = items_[static_cast<size_t>(row->data(nameColumn, indexRole).toInt())];
        item.label = row->text(labelColumn).toStdWString();
        item.shown = row->checkState(nameColumn) == Qt::Checked;
        rows.push_back(std::move(item));
    }
    return rows;
}

void MenuDefineDialog::moveRow(int from, int to)
{
    if (!list_ || from < 0 || from >= list_->topLevelItemCount())
        return;
    QTreeWidgetItem* row = list_->takeTopLevelItem(from);
    list_->insertTopLevelItem(std::clamp(to, 0, list_->topLevelItemCount()), row);
}

void MenuDefineDialog::moveSameLabel(int row, bool toTop)
{
    if (!list_ || row < 0 || row >= list_->topLevelItemCount())
        return;
    const QString label = list_->topLevelItem(row)->text(labelColumn);
    std::vector<QTreeWidgetItem*> order;
    for (int i = 0; i < list_->topLevelItemCount(); ++i)
        order.push_back(list_->topLevelItem(i));
    if (toTop) {
        int target = 0;
        for (QTreeWidgetItem* item : order)
            if (item->text(labelColumn) == label)
                moveRow(list_->indexOfTopLevelItem(item), target++);
    } else {
        int target = list_->topLevelItemCount();
        for (auto it = order.rbegin(); it != order.rend(); ++it)
            if ((*it)->text(labelColumn) == label)
                moveRow(list_->indexOfTopLevelItem(*it), --target);
    }
}

void MenuDefineDialog::groupByLabel()
{
    if (!list_)
        return;
    std::vector<QTreeWidgetItem*> order;
    std::vector<QString> labels;
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list_->topLevelItem(i);
        order.push_back(item);
        if (std::find(labels.begin(), labels.end(), item->text(labelColumn)) == labels.end())
            labels.push_back(item->text(labelColumn));
    }
    int target = 0;
    for (const QString& label : labels)
        for (QTreeWidgetItem* item : order)
            if (item->text(labelColumn) == label)
                moveRow(list_->indexOfTopLevelItem(item), target++);
}

void MenuDefineDialog::setAllShown(bool shown)
{
    if (!list_)
        return;
    for (int i = 0; i < list_->topLevelItemCount(); ++i)
        list_->topLevelItem(i)->setCheckState(nameColumn, shown ? Qt::Checked : Qt::Unchecked);
}

bool MenuDefineDialog::open()
{
    items_.clear();
    for (Menu::MenuDefineBase* definition : loadItems())
        items_.push_back({definition->getDisplayName(), definition->label, definition->hide == 0, definition});
    addItem(std::make_unique<MenuDefineListItem>(*this));
    const bool confirmed = create(minimumDialogWidth);
    list_ = nullptr;
    if (!confirmed)
        return false;
    for (size_t i = 0; i < chosen_.size(); ++i) {
        Menu::MenuDefineBase& definition = *chosen_[i].definition;
        definition.order = static_cast<int32_t>(i);
        definition.label = chosen_[i].label;
        definition.hide = chosen_[i].shown ? 0 : 1;
    }
    return true;
}

std::vector<Menu::MenuDefineBase*> EffectMenuDialog::loadItems()
{
    std::vector<Menu::MenuDefineBase*> list;
    Effect::EffectService* registry = Effect::EffectService::getInstance();
    if (!registry)
        return list;
    std::vector<Effect::EffectMenuDefine*> entries;
    for (const auto& [name, define] : registry->getEffects())
        if (!define.isMenuExcluded())
            entries.push_back(const_cast<Effect::EffectDefine*>(&define));
    for (const auto& alias : registry->getAliases())
        entries.push_back(alias.get());
    // Ties in the stored order fall back to the name, so that the list is
    // the same at every opening.
    std::sort(entries.begin(), entries.end(), [](const Effect::EffectMenuDefine* a, const Effect::EffectMenuDefine* b) {
        return a->order != b->order ? a->order < b->order : a->getName() < b->getName();
    });
    list.assign(entries.begin(), entries.end());
    return list;
}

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
                         return a->order != b->order ? a->order < b->order : a->key < b->key;
                     });
    list.assign(presets.begin(), presets.end());
    return list;
}

std::vector<Menu::MenuDefineBase*> PresetColorMenuDialog::loadItems()
{
    std::vector<Menu::MenuDefineBase*> list;
    if (Effect::EffectService* registry = Effect::EffectService::getInstance())
        for (Effect::PresetColorDefine* define : registry->paletteManager.getSortedPresetColorList())
            list.push_back(define);
    return list;
}

std::vector<Menu::MenuDefineBase*> FontMenuDialog::loadItems()
{
    std::vector<Menu::MenuDefineBase*> list;
    if (auto* direct2D = System::Singleton<Media::Direct2DService>::instance())
        for (Media::FontDefine* define : direct2D->fontManager.getFontMenuList())
            list.push_back(define);
    return list;
}

} // namespace Dialog
