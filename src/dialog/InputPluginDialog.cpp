/*
 * Lets the user reorder the input plug-ins and edit their extension lists. open copies each
 * reader's name and extensions into rows, and the menu commands and cell editor change only those
 * rows. After OK it reads the rows in their displayed order, waits for the cache, drops cached
 * media and open files, and then writes priorities and extensions back to the plug-ins. Cancelling
 * therefore leaves the plug-ins as they were, apart from what their own settings windows changed.
 */
#include "dialog/InputPluginDialog.h"

#include "dialog/DialogItemText.h"
#include "edit/EditService.h"
#include "edit/UpdateSection.h"
#include "plugin/InputPlugin.h"
#include "plugin/InputService.h"
#include "system/FileName.h"
#include "system/TextPatterns.h"
#include "window/Translation.h"

#include <QTableView>

#include <cwctype>

namespace Dialog {

std::wstring InputPluginDialog::InputPluginItem::getText(int column)
{
    if (column == nameColumn)
        return name;
    if (column == extensionColumn)
        return extensions;
    return {};
}

void InputPluginDialog::InputPluginItem::beginEdit(int column, DialogItem* editor)
{
    if (column == extensionColumn)
        static_cast<DialogItemText*>(editor)->text = extensions;
}

void InputPluginDialog::InputPluginItem::endEdit(int column, DialogItem* editor)
{
    if (column != extensionColumn)
        return;
    extensions = filterExtensions(static_cast<DialogItemText*>(editor)->text);
    // Text with no allowed character, such as "*.*", filters to nothing and is replaced too, so it
    // acts like an emptied cell.
    if (extensions.empty())
        resetExtensions();
}

void InputPluginDialog::InputPluginItem::resetExtensions()
{
    extensions = filterOwnExtensions(*plugin);
}

void InputPluginDialog::fillContextMenu()
{
    Window::PopupMenu& menu = list_->contextMenu;
    // Reads the clicked row when a command runs, not when the menu is built. It can be null, so
    // each command tests it first.
    const auto row = [this] { return static_cast<InputPluginItem*>(list_->contextItem); };
    menu.insertItem(L"先頭に移動", [this, row] {
        if (InputPluginItem* item = row())
            list_->moveItem(list_->getItemLine(item), 0);
    });
    menu.insertItem(L"最後に移動", [this, row] {
        if (InputPluginItem* item = row())
            list_->moveItem(list_->getItemLine(item), static_cast<int>(list_->items.size()) - 1);
    });
    menu.insertSeparator();
    menu.insertItem(L"拡張子を標準に戻す", [this, row] {
        if (InputPluginItem* item = row()) {
            item->resetExtensions();
            // The text changed outside the cell editor, so the list is told to redraw.
            list_->update();
        }
    });
    menu.insertSeparator();
    const Window::MenuItem setting = menu.insertItem(L"プラグインの設定", [this, row] {
        if (InputPluginItem* item = row())
            item->plugin->showSetting(static_cast<uintptr_t>(list_->listView()->window()->winId()));
    });
    // Only a plug-in with a settings function offers it.
    list_->menuCallback = [setting, row] {
        const InputPluginItem* item = row();
        // The same flag decides whether showSetting can be reached from the menu at all.
        setting.setEnabled(item && (item->plugin->flags & Plugin::InputPlugin::FlagConfig) != 0);
    };
}

void InputPluginDialog::procInitDialog()
{
    if (QTableView* view = list_ ? list_->listView() : nullptr)
        view->setObjectName("InputPluginList");
}

// Tests one character at a time and drops those not allowed, without putting a separator in their
// place: "MP4, .Avi" becomes "mp4,avi", but "mp4;avi" becomes "mp4avi".
std::wstring InputPluginDialog::filterExtensions(const std::wstring& text)
{
    std::wstring kept;
    const std::wregex& allowed = System::TextPattern::extensionCharacter();
    for (wchar_t c : text) {
        // The range from &c to &c + 1 is a text of one character, so no string has to be built for
        // the match.
        if (std::regex_match(&c, &c + 1, allowed))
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
    // Filtering comes after joining; the commas pass because they are among the allowed
    // characters.
    return filterExtensions(joined);
}

bool InputPluginDialog::open()
{
    Plugin::InputService* input = Plugin::InputService::instance();
    Edit::EditService* edit = Edit::EditService::instance();
    // Without either service the result is false, the same as for a cancelled dialog.
    if (!input || !edit)
        return false;
    // Nothing may be loading through a reader while the list is shown.
    if (Edit::CacheLink* cache = edit->commandLinks.cache)
        cache->waitAllTasks();
    auto owned = std::make_unique<ListView>(listHeight, true);
    // The plain pointer stays usable after addItem takes the ownership; the menu commands and the
    // reading of the result rely on it.
    list_ = owned.get();
    list_->columns.push_back({L"プラグイン(優先順位)", nameColumnWidth, nullptr, true});
    list_->columns.push_back({L"拡張子", extensionColumnWidth, std::make_unique<DialogItemText>(L"", false), true});
    // Both columns in view without scrolling.
    list_->widthHint = list_->columnsViewWidth();
    for (const auto& reader : input->readers()) {
        std::wstring joined;
        for (const std::wstring& extension : reader->getExtList()) {
            if (!joined.empty())
                joined += L',';
            joined += extension;
        }
        std::wstring name = Window::translate(Translate::TranslateMap::Dialog, reader->name);
        list_->addRow(std::make_unique<InputPluginItem>(std::move(name), filterExtensions(joined), reader));
    }
    fillContextMenu();
    note = L"プラグイン項目の右クリックメニューから設定が出来ます";
    addItem(std::move(owned));
    if (!create(minimumDialogWidth))
        return false;
    // Displayed order, which dragging and the menu may have made different from the order the rows
    // were added in.
    const std::vector<InputPluginItem*> chosen = list_->getItemViewList();

    // The readers change inside the transaction, once no cache or open
    // file holds media read with the old ones.
    const Edit::CommandLinks& links = edit->commandLinks;
    // Lives until the return, so every change below falls within its scope.
    Edit::UpdateSection section(edit);
    section.rebuildSetting = section.refreshColorSetting = section.refreshTextSetting = true;
    section.refreshTimeSetting = section.notifyObject = true;
    if (links.cache) {
        // Waits a second time because the first wait came before the dialog ran and does not cover
        // tasks started since.
        links.cache->waitAllTasks();
        links.cache->clearMediaCaches();
    }
    input->closeAllFiles();
    for (size_t i = 0; i < chosen.size(); ++i) {
        // The top row gets priority 0, the next 1, and so on, so priorities have no gaps or ties
        // among the rows.
        chosen[i]->plugin->priority = static_cast<int>(i);
        chosen[i]->plugin->setExtList(chosen[i]->extensions);
    }
    if (links.cache)
        links.cache->advanceMediaGeneration();
    // Comes after the loop, when every reader already has its new list.
    input->updateExtTypeList();
    return true;
}

} // namespace Dialog
