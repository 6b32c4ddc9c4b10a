/*
 * Builds the menu of settings dialogs. The fixed pages come from one table that pairs a title with
 * a function opening the dialog. Below them a submenu gathers the plug-ins' own settings, from the
 * entries registered with the common plug-in service and from the input readers flagged as
 * configurable. The submenu's items look up their service or plug-in again when chosen and pass it
 * the main window's handle.
 */
#include "menu/bar/SettingMenu.h"

#include "dialog/BackupDialog.h"
#include "dialog/InputPluginDialog.h"
#include "dialog/MenuDefineDialog.h"
#include "dialog/SettingDialogs.h"
#include "dialog/ShortcutKeyDialog.h"
#include "edit/EditService.h"
#include "plugin/CommonPluginService.h"
#include "plugin/InputService.h"
#include "system/Singleton.h"
#include "window/WindowService.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>

namespace Menu {

namespace {

uintptr_t mainWindowHandle()
{
    Window::WindowService* window = Window::WindowService::instance();
    // Yields 0 while there is no window service or main window; the plug-in is still called then.
    return window && window->mainFrame() ? static_cast<uintptr_t>(window->mainFrame()->winId()) : 0;
}

// Inside this template Dialog means the type parameter and hides the namespace of that name.
template <typename Dialog>
void openPage(const wchar_t* title)
{
    Dialog dialog(title);
    dialog.open();
}

void openBackupPage(const wchar_t* title)
{
    // This dialog needs the edit service to open, so it does not fit openPage(); without the
    // service nothing happens.
    if (Edit::EditService* edit = Edit::EditService::instance()) {
        Dialog::BackupDialog dialog(title);
        dialog.open(*edit);
    }
}

} // namespace

const std::vector<SettingMenu::Page>& SettingMenu::pages()
{
    static const std::vector<Page> list = {
        {L"ショートカットキーの設定", &openPage<Dialog::ShortcutKeyDialog>},
        {L"オブジェクト追加メニューの設定", &openPage<Dialog::EffectMenuDialog>},
        {L"トラックバー移動メニューの設定", &openPage<Dialog::MovementMenuDialog>},
        {L"時間制御メニューの設定", &openPage<Dialog::MovementParamsMenuDialog>},
        {L"プリセット色メニューの設定", &openPage<Dialog::PresetColorMenuDialog>},
        {L"フォントメニューの設定", &openPage<Dialog::FontMenuDialog>},
        {L"入力プラグインの設定", &openPage<Dialog::InputPluginDialog>},
        {L"バックアップ履歴の設定", &openBackupPage},
        {L"キャッシュサイズの設定", &openPage<Dialog::CacheSizeDialog>},
        {L"ファイル出力の設定", &openPage<Dialog::OutputFileSettingDialog>},
        {L"共通操作の設定", &openPage<Dialog::GeneralSettingDialog>},
        {L"画面の設定", &openPage<Dialog::DisplaySettingDialog>},
        {L"ログの設定", &openPage<Dialog::LogSettingDialog>},
        {L"言語の設定", &openPage<Dialog::LanguageDialog>},
    };
    return list;
}

void SettingMenu::buildMenu()
{
    const Window::BaseMenu& root = menu();
    for (const Page& page : pages()) {
        addShortcutItem(root, page.text, 0, [page] { page.open(page.text); });
    }
    root.insertSeparator();

    const Window::BaseMenu plugins(root, L"プラグイン設定");
    // Counts the entries from both sources: two registered ones and one reader give 3, and only 0
    // disables the submenu.
    int entries = 0;
    if (auto* common = System::Singleton<Plugin::CommonPluginService>::instance()) {
        const auto& configs = common->configMenus();
        for (size_t i = 0; i < configs.size(); ++i, ++entries) {
            // The index is captured, not the entry, because the callback is chosen by position.
            addItem(plugins, configs[i].name ? configs[i].name : L"", [i] {
                if (auto* service = System::Singleton<Plugin::CommonPluginService>::instance())
                    service->configMenuCallback(i, mainWindowHandle());
            });
        }
    }
    if (Plugin::InputService* input = Plugin::InputService::instance()) {
        for (const auto& reader : input->readers()) {
            if (!(reader->flags & Plugin::InputPlugin::FlagConfig))
                continue;
            // A weak pointer keeps the menu from holding the plug-in alive; once the plug-in is
            // gone, its item does nothing.
            std::weak_ptr<Plugin::InputPlugin> weak = reader;
            addItem(plugins, reader->name, [weak] {
                if (auto plugin = weak.lock())
                    plugin->showSetting(mainWindowHandle());
            });
            ++entries;
        }
    }
    // The submenu itself is disabled, not only its entry: a menu takes its
    // entry's state from its own whenever its enabled state changes, as it
    // does when the bar is enabled again after a modal dialog.
    if (entries == 0)
        plugins.menu()->setEnabled(false);
}

} // namespace Menu
