#include "dialog/InputPluginDialog.h"

#include "edit/EditService.h"
#include "edit/UpdateSection.h"
#include "plugin/InputPlugin.h"
#include "plugin/InputService.h"
#include "system/FileName.h"
#include "window/Translation.h"

#include <QMenu>
#include <QTreeWidget>

#include <cwctype>

namespace Dialog {

namespace {

constexpr int nameColumn = 0;
constexpr int extensionColumn = 1;
// The row's index into the dialog's items, kept while rows are dragged.
constexpr int indexRole = Qt::UserRole;

QString dialogString(const wchar_t* text)
{
    return QString::fromStdWString(DialogItem::dialogText(text));
}

class InputPluginListItem : public DialogItem {
public:
    InputPluginListItem(InputPluginDialog& owner, const std::vector<InputPluginDialog::InputPluginItem>& items)
        : owner_(owner), items_(items)
    {
        widthHint = InputPluginDialog::nameColumnWidth + InputPluginDialog::extensionColumnWidth;
        heightHint = InputPluginDialog::listHeight;
    }

    void create(QWidget* dialog, int x, int y, int width, int height) override
    {
        auto* list = new QTreeWidget(dialog);
        list->setObjectName("InputPluginList");
        controlWindow = list;
        placeControl(list, x, y, width, height);
        list->setRootIsDecorated(false);
        list->setColumnCount(2);
        list->setHeaderLabels({dialogString(L"プラグイン(優先順位)"), dialogString(L"拡張子")});
        list->setColumnWidth(nameColumn, InputPluginDialog::nameColumnWidth);
        list->setColumnWidth(extensionColumn, InputPluginDialog::extensionColumnWidth);
        list->setDragDropMode(QAbstractItemView::InternalMove);
        list->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
        for (size_t i = 0; i < items_.size(); ++i) {
            auto* row = new QTreeWidgetItem({QString::fromStdWString(items_[i].name),
                                             QString::fromStdWString(items_[i].extensions)});
            row->setData(nameColumn, indexRole, static_cast<int>(i));
            // Only the extension cell is edited; rows never take children.
            row->setFlags((row->flags() | Qt::ItemIsEditable | Qt::ItemIsDragEnabled) & ~Qt::ItemIsDropEnabled);
            list->addTopLevelItem(row);
        }
        QObject::connect(list, &QTreeWidget::itemDoubleClicked, list, [list](QTreeWidgetItem* row, int column) {
            if (column == extensionColumn)
                list->editItem(row, extensionColumn);
        });
        QObject::connect(list, &QTreeWidget::itemChanged, list, [this](QTreeWidgetItem* row, int column) {
            if (column == extensionColumn)
                commitCell(row);
        });
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(list, &QWidget::customContextMenuRequested, list,
                         [this, list](const QPoint& at) { showMenu(list, at); });
        owner_.setList(list);
    }

    // The list goes with the dialog: its rows are read while it stands.
    bool submit() override
    {
        owner_.takeRows();
        return true;
    }
    void update() override {}

private:
    const std::shared_ptr<Plugin::InputPlugin>& pluginOf(QTreeWidgetItem* row) const
    {
        return items_[static_cast<size_t>(row->data(nameColumn, indexRole).toInt())].plugin;
    }

    void commitCell(QTreeWidgetItem* row)
    {
        std::wstring text = InputPluginDialog::filterExtensions(row->text(extensionColumn).toStdWString());
        if (text.empty())
            text = InputPluginDialog::filterOwnExtensions(*pluginOf(row));
        const QString shown = QString::fromStdWString(text);
        if (row->text(extensionColumn) != shown) {
            QSignalBlocker block(row->treeWidget());
            row->setText(extensionColumn, shown);
        }
    }

    void showMenu(QTreeWidget* list, const QPoint& at)
    {
        QTreeWidgetItem* row = list->currentItem();
        if (!row)
            return;
        QMenu menu(list);
        menu.setObjectName("InputPluginMenu");
        QAction* top = menu.addAction(dialogString(L"先頭に移動"));
        QAction* bottom = menu.addAction(dialogString(L"最後に移動"));
        menu.addSeparator();
        QAction* reset = menu.addAction(dialogString(L"拡張子を標準に戻す"));
        menu.addSeparator();
        QAction* setting = menu.addAction(dialogString(L"プラグインの設定"));
        const std::shared_ptr<Plugin::InputPlugin>& plugin = pluginOf(row);
        setting->setEnabled((plugin->flags & Plugin::InputPlugin::FlagConfig) != 0);
        QAction* chosen = menu.exec(list->viewport()->mapToGlobal(at));
        if (chosen == top || chosen == bottom) {
            const int from = list->indexOfTopLevelItem(row);
            QTreeWidgetItem* taken = list->takeTopLevelItem(from);
            if (chosen == top)
                list->insertTopLevelItem(0, taken);
            else
                list->addTopLevelItem(taken);
            list->setCurrentItem(taken);
        } else if (chosen == reset) {
            row->setText(extensionColumn, QString::fromStdWString(InputPluginDialog::filterOwnExtensions(*plugin)));
        } else if (chosen == setting) {
            plugin->showSetting(static_cast<uintptr_t>(list->window()->winId()));
        }
    }

    InputPluginDialog& owner_;
    const std::vector<InputPluginDialog::InputPluginItem>& items_;
};

} // namespace

std::wstring InputPluginDialog::filterExtensions(const std::wstring& text)
{
    std::wstring kept;
    for (wchar_t c : text) {
        const bool allowed = (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') ||
                             c == L',' || c == L'_' || c == L'-';
        if (allowed)
            kept += static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    }
    return kept;
}

std::wstring InputPluginDialog::filterOwnExtensions(const Plugin::InputPlugin& plugin)
{
    std::wstring joined;
    for (const std::wstring& extension : System::FileName::getFilterExtensionList(plugin.filter.c_str())) {
        if (!joined.empty())
            joined += L',';
        joined += extension;
    }
    return filterExtensions(joined);
}

std::vector<InputPluginDialog::InputPluginItem> InputPluginDialog::rows() const
{
    std::vector<InputPluginItem> shown;
    if (!list_)
        return items_;
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = list_->topLevelItem(i);
        InputPluginItem item = items_[static_cast<size_t>(row->data(nameColumn, indexRole).toInt())];
        item.extensions = row->text(extensionColumn).toStdWString();
        shown.push_back(std::move(item));
    }
    return shown;
}

bool InputPluginDialog::open()
{
    Plugin::InputService* input = Plugin::InputService::instance();
    Edit::EditService* edit = Edit::EditService::instance();
    if (!input || !edit)
        return false;
    // Nothing may be loading through a reader while the list is shown.
    if (Edit::CacheLink* cache = edit->commandLinks.cache)
        cache->waitAllTasks();
    items_.clear();
    for (const auto& reader : input->readers()) {
        std::wstring joined;
        for (const std::wstring& extension : reader->getExtList()) {
            if (!joined.empty())
                joined += L',';
            joined += extension;
        }
        items_.push_back({Window::translate(Translate::TranslateMap::Dialog, reader->name), filterExtensions(joined),
                          reader});
    }
    note = L"プラグイン項目の右クリックメニューから設定が出来ます";
    addItem(std::make_unique<InputPluginListItem>(*this, items_));
    const bool confirmed = create(minimumDialogWidth);
    list_ = nullptr;
    if (!confirmed)
        return false;
    const std::vector<InputPluginItem> chosen = chosen_;

    // The readers change inside the transaction, once no cache or open
    // file holds media read with the old ones.
    const Edit::CommandLinks& links = edit->commandLinks;
    Edit::UpdateSection section(edit);
    section.rebuildSetting = section.refreshColorSetting = section.refreshTextSetting = true;
    section.refreshTimeSetting = section.notifyObject = true;
    if (links.cache) {
        links.cache->waitAllTasks();
        links.cache->clearMediaCaches();
    }
    input->closeAllFiles();
    for (size_t i = 0; i < chosen.size(); ++i) {
        chosen[i].plugin->priority = static_cast<int>(i);
        chosen[i].plugin->setExtList(chosen[i].extensions);
    }
    if (links.cache)
        links.cache->advanceMediaGeneration();
    input->updateExtTypeList();
    return true;
}

} // namespace Dialog
