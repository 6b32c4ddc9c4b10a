/*
 * Builds the project menu and carries out its commands through the edit service, the output
 * service and the plug-ins' service. Actions look their service up when they are chosen and skip
 * the call when there is none. The numbered lists work by position: one function supplies the
 * texts and another receives the chosen index, so texts and service entries must keep the same
 * order. The histories are read from the edit service on request, while the plug-in lists are
 * fixed when the menu is built.
 */
#include "menu/bar/FileMenu.h"

#include "dialog/FileDialog.h"
#include "edit/EditService.h"
#include "plugin/CommonPluginService.h"
#include "plugin/OutputService.h"
#include "setting/SettingService.h"
#include "system/FileFilters.h"
#include "system/Singleton.h"
#include "translate/TranslateService.h"
#include "window/WindowService.h"

#include <QMainWindow>
#include <QMetaObject>

namespace Menu {

namespace {

// Shortcut codes: the virtual key with the modifier bits.
constexpr int ctrlN = 0x404E;
constexpr int ctrlO = 0x404F;
constexpr int ctrlS = 0x4053;
// For example, 0x6053 is 0x4000 for Ctrl, 0x2000 for Shift and 0x53, the virtual key of S.
constexpr int ctrlShiftS = 0x6053;

std::vector<std::wstring> historyTexts(const Edit::FileHistory& history)
{
    std::vector<std::wstring> texts;
    for (const std::wstring* path : history.getPathList())
        texts.push_back(*path);
    return texts;
}

// A list filled once, its entries shortcut targets without a default key.
void addFixedList(const Window::BaseMenu& submenu, std::vector<std::wstring> texts,
                  std::function<void(int)> select, const std::wstring& title)
{
    Window::WindowMenuManager* bar = Window::WindowMenuManager::instance();
    if (!bar)
        return;
    // The texts are captured by copy, so the list still has them after this call returns; their
    // number fixes the size of the list.
    Window::WindowMenu::ItemList* list = bar->addItemList(submenu, static_cast<int>(texts.size()), std::move(select),
                                                         [texts] { return texts; });
    list->registerShortcuts(title);
}

std::vector<std::wstring> entryNames(const std::vector<Plugin::CommonPluginService::MenuEntry>& entries)
{
    std::vector<std::wstring> names;
    // A null name becomes an empty text instead of being dropped: leaving out entry 1 of 3 would
    // shift entry 2 to index 1, and choosing it would run the wrong callback.
    for (const auto& entry : entries)
        names.push_back(entry.name ? entry.name : L"");
    return names;
}

} // namespace

void FileMenu::newProject()
{
    Edit::EditService* edit = Edit::EditService::instance();
    auto* settings = System::Singleton<Setting::SettingService>::instance();
    // The order counts: the question about saving comes only once both services are known to
    // exist, and a false answer ends here, before a new project is created.
    if (!edit || !settings || !edit->confirmSaveProject())
        return;
    if (!edit->createProject(settings->projectWidth, settings->projectHeight, settings->projectVideoRate,
                             settings->projectVideoScale, settings->projectAudioRate, {0.0f, 0.0f, 0.0f, 0.0f}))
        return;
    // The next new project starts from the values just chosen.
    if (const Edit::ScenePtr& scene = edit->currentScene()) {
        settings->projectWidth = scene->width;
        settings->projectHeight = scene->height;
        settings->projectVideoRate = scene->videoRate;
        settings->projectVideoScale = scene->videoScale;
        settings->projectAudioRate = scene->audioRate;
    }
}

void FileMenu::openProject()
{
    Edit::EditService* edit = Edit::EditService::instance();
    if (!edit || !edit->confirmSaveProject())
        return;
    // A copy, so that the dialog works on it and cancelling leaves the project's own path alone.
    std::wstring path = edit->project.path;
    if (!Dialog::showOpenFileDialog(path, System::FileFilter::Project))
        return;
    // The second argument is false here, where confirmSaveProject() has already been asked; the
    // two history lists do not ask and pass true.
    edit->loadProject(path, false, true, false);
}

void FileMenu::postClose()
{
    Window::WindowService* window = Window::WindowService::instance();
    // Queued, so the close runs from the event loop after the chosen item's action has returned,
    // not in the middle of it.
    if (window && window->mainFrame())
        QMetaObject::invokeMethod(window->mainFrame(), &QWidget::close, Qt::QueuedConnection);
}

void FileMenu::buildMenu()
{
    Window::WindowMenuManager* bar = Window::WindowMenuManager::instance();
    const Window::BaseMenu& root = menu();
    addShortcutItem(root, L"プロジェクトを新規作成", ctrlN, &FileMenu::newProject);
    addShortcutItem(root, L"プロジェクトを開く", ctrlO, &FileMenu::openProject);
    addShortcutItem(root, L"プロジェクトを閉じる", 0, [] {
        Edit::EditService* edit = Edit::EditService::instance();
        if (edit && edit->confirmSaveProject())
            edit->closeProject();
    });

    const Window::BaseMenu recent(root, L"最近使ったプロジェクト");
    const Window::BaseMenu backups(root, L"バックアップしたプロジェクト");
    // Without a menu bar the two submenus get no entries; the items around them are still added.
    if (bar) {
        bar->addItemList(
            recent, historyListSize,
            [](int index) {
                // Relies on getPath() counting in the same order as getPathList(), from which the
                // shown texts come.
                if (Edit::EditService* edit = Edit::EditService::instance())
                    edit->loadProject(edit->projectHistory.getPath(index), true, true, false);
            },
            [] {
                Edit::EditService* edit = Edit::EditService::instance();
                return edit ? historyTexts(edit->projectHistory) : std::vector<std::wstring>();
            });
        bar->addItemList(
            backups, historyListSize,
            [](int index) {
                // Backups pass true as the last argument, unlike the recent projects above.
                if (Edit::EditService* edit = Edit::EditService::instance())
                    edit->loadProject(edit->backupHistory.getPath(index), true, true, true);
            },
            [] {
                Edit::EditService* edit = Edit::EditService::instance();
                return edit ? historyTexts(edit->backupHistory) : std::vector<std::wstring>();
            });
    }
    root.insertSeparator();
    addShortcutItem(root, L"プロジェクトを保存", ctrlS, [] {
        if (Edit::EditService* edit = Edit::EditService::instance())
            edit->saveCurrentProject();
    });
    addShortcutItem(root, L"プロジェクトを別名で保存", ctrlShiftS, [] {
        if (Edit::EditService* edit = Edit::EditService::instance())
            edit->saveProjectAs();
    });
    root.insertSeparator();

    const Window::BaseMenu output(root, L"ファイル出力");
    std::vector<std::wstring> outputs;
    // One text for each plug-in, with nothing filtered out, so that the chosen index is also the
    // one outputFile() takes. The names are translated here and stay as they are until the menu is
    // built again.
    if (Plugin::OutputService* service = Plugin::OutputService::instance())
        for (const auto& plugin : service->plugins())
            outputs.push_back(Translate::translateString(plugin->name));
    addFixedList(output, std::move(outputs),
                 [](int index) {
                     if (Plugin::OutputService* service = Plugin::OutputService::instance())
                         service->outputFile(index);
                 },
                 title());

    // Plug-ins register their entries during start-up only, so the lists
    // are fixed from here on.
    if (auto* plugins = System::Singleton<Plugin::CommonPluginService>::instance()) {
        // The submenu is made only when there are entries, so no empty one appears.
        if (!plugins->importMenus().empty()) {
            const Window::BaseMenu import(root, L"インポート");
            addFixedList(import, entryNames(plugins->importMenus()),
                         [](int index) {
                             if (auto* service = System::Singleton<Plugin::CommonPluginService>::instance())
                                 service->importMenuCallback(static_cast<size_t>(index));
                         },
                         title());
        }
        if (!plugins->exportMenus().empty()) {
            const Window::BaseMenu exportMenu(root, L"エクスポート");
            addFixedList(exportMenu, entryNames(plugins->exportMenus()),
                         [](int index) {
                             if (auto* service = System::Singleton<Plugin::CommonPluginService>::instance())
                                 service->exportMenuCallback(static_cast<size_t>(index));
                         },
                         title());
        }
    }
    root.insertSeparator();
    addShortcutItem(root, L"プロジェクトを保存して終了", 0, [] {
        // Saves before the close is posted; the close is posted even when there is no edit
        // service.
        if (Edit::EditService* edit = Edit::EditService::instance())
            edit->saveCurrentProject();
        postClose();
    });
    addShortcutItem(root, L"終了", 0, &FileMenu::postClose);
}

} // namespace Menu
