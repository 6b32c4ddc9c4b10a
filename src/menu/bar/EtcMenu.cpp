/*
 * Fills the menu with two information lists, the data folders, the web site and the version box.
 * The items are tied to static functions, so they hold no pointer to the menu object; the folder
 * items also carry their path. Each information list is built afresh whenever it is opened: a show
 * function makes a local dialog, its fill function adds rows from the services that exist, and the
 * dialog then runs. When the desktop cannot show a folder or the site, a shared error box reports
 * it.
 */
#include "menu/bar/EtcMenu.h"

#include "component/DataFolders.h"
#include "dialog/ListViewDialog.h"
#include "dialog/MessageBox.h"
#include "dialog/ModalRun.h"
#include "effect/EffectService.h"
#include "plugin/CommonPluginService.h"
#include "plugin/FilterPluginService.h"
#include "plugin/InputService.h"
#include "plugin/OutputService.h"
#include "plugin/ScriptModule.h"
#include "plugin/ScriptModuleService.h"
#include "platform/desktop/DesktopOpen.h"
#include "system/FileName.h"
#include "system/Log.h"
#include "system/Singleton.h"
#include "system/Strings.h"
#include "window/Subclass.h"
#include "window/Translation.h"

#include <QMessageBox>

#include <algorithm>

namespace Menu {

namespace {

constexpr int informationWidth = 550;
constexpr int kindWidth = 150;

std::wstring dialogText(const wchar_t* text)
{
    return Window::translate(Translate::TranslateMap::Dialog, text);
}

// Works with a list of any pointer type whose target has an information text. Null entries and
// entries with an empty text get no row, so the dialog can show fewer rows than there are
// plug-ins.
template <typename List>
void addPlugins(Dialog::ListViewDialog& dialog, const List& plugins, const wchar_t* kind)
{
    for (const auto& plugin : plugins)
        if (plugin && !plugin->information.empty())
            dialog.addRow({plugin->information, dialogText(kind)});
}

} // namespace

const std::vector<EtcMenu::Folder>& EtcMenu::folders()
{
    // Built on the first call and kept from then on. A Folder holds bare pointers, so the texts
    // and paths that dataFolders() hands out must stay valid for as long as the list is used.
    static const std::vector<Folder> list = [] {
        std::vector<Folder> folders;
        for (const Component::DataFolder& folder : Component::dataFolders())
            folders.push_back({folder.text, folder.path});
        return folders;
    }();
    return list;
}

namespace {

// The error box of a folder or page the desktop could not show: the
// sentence in the current language, the target on the next line. The
// target is appended, never put through a translated format, whose
// placeholders a language file could get wrong.
void reportNotShown(const wchar_t* sentence, const std::wstring& target)
{
    System::Log::warn("Menu::EtcMenu", L"the desktop did not show [%ls]", target.c_str());
    Dialog::showErrorText(Window::translate(Translate::TranslateMap::Message, sentence) + L"\n" + target);
}

} // namespace

void EtcMenu::openFolder(const std::wstring& path)
{
    // Expanded once, so that the error box names the very path the desktop was given.
    const std::wstring expanded = System::FileName::makeExpandedPath(path);
    if (!Platform::Desktop::showFolder(expanded))
        reportNotShown(folderNotShownText, expanded);
}

void EtcMenu::openSite()
{
    // The address is put together here rather than stored whole.
    constexpr const char* scheme = "https";
    if (!Platform::Desktop::openWebAddress(scheme, siteHost))
        reportNotShown(siteNotShownText, System::fromUtf8(std::string(scheme) + "://" + siteHost));
}

void EtcMenu::fillPluginInformation(Dialog::ListViewDialog& dialog)
{
    // Each service is looked up on its own and left out when it does not exist, so one missing
    // service does not cost the rows of the others.
    if (Plugin::InputService* input = Plugin::InputService::instance())
        addPlugins(dialog, input->readers(), L"入力プラグイン");
    if (Plugin::OutputService* output = Plugin::OutputService::instance())
        addPlugins(dialog, output->plugins(), L"出力プラグイン");
    if (Plugin::FilterPluginService* filters = Plugin::FilterPluginService::instance())
        addPlugins(dialog, filters->plugins(), L"フィルタプラグイン");
    if (Plugin::ScriptModuleService* modules = Plugin::ScriptModuleService::instance()) {
        // The modules are kept by name; list them in name order.
        std::vector<std::shared_ptr<Plugin::ScriptModule>> sorted;
        // The pointers are copied, which leaves the service's own container untouched while this
        // copy is sorted.
        for (const auto& [name, module] : modules->modules())
            sorted.push_back(module);
        std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a->name < b->name; });
        addPlugins(dialog, sorted, L"スクリプトモジュール");
    }
    if (auto* common = System::Singleton<Plugin::CommonPluginService>::instance())
        addPlugins(dialog, common->plugins(), L"汎用プラグイン");
}

void EtcMenu::fillScriptInformation(Dialog::ListViewDialog& dialog)
{
    Effect::EffectService* registry = Effect::EffectService::getInstance();
    if (!registry)
        return;
    // Only the kind is translated; the information is shown as the registry returns it.
    for (const auto& [information, kind] : registry->getScriptFolderList())
        dialog.addRow({information, dialogText(kind.c_str())});
}

void EtcMenu::showPluginInformation()
{
    Dialog::ListViewDialog dialog(L"プラグイン情報");
    dialog.columns = {{L"プラグイン", informationWidth}, {L"種別", kindWidth}};
    // The width of both columns together: 550 + 150 = 700.
    dialog.size = informationWidth + kindWidth;
    fillPluginInformation(dialog);
    // Leaving with OK or Cancel makes no difference.
    dialog.open();
}

void EtcMenu::showScriptInformation()
{
    Dialog::ListViewDialog dialog(L"スクリプト情報");
    dialog.columns = {{L"スクリプト情報", informationWidth}, {L"種別", kindWidth}};
    dialog.size = informationWidth + kindWidth;
    fillScriptInformation(dialog);
    dialog.open();
}

std::wstring EtcMenu::versionLine()
{
    // The first operand has to be a std::wstring, since two plain wide character pointers cannot
    // be added.
    return std::wstring(productTitle) + L"  version " + versionText + L"  Plomer Gravon2 developers";
}

void EtcMenu::showVersion()
{
    QWidget* owner = Window::findMainWindow();
    QMessageBox box(QMessageBox::Information, QString::fromStdWString(productTitle),
                    QString::fromStdWString(versionLine()), QMessageBox::Ok, owner);
    box.setObjectName("VersionBox");
    Dialog::runModal(box, owner);
}

void EtcMenu::buildMenu()
{
    const Window::BaseMenu& root = menu();
    // The items use addItem() rather than addShortcutItem(): they get the menu's title but no
    // default key is set.
    addItem(root, L"プラグイン情報", &EtcMenu::showPluginInformation);
    addItem(root, L"スクリプト情報", &EtcMenu::showScriptInformation);
    root.insertSeparator();
    const Window::BaseMenu data(root, L"アプリケーションデータ");
    for (const Folder& folder : folders()) {
        // The item captures its own string, since it runs long after this loop has ended.
        const std::wstring path = folder.path;
        addItem(data, folder.text, [path] { openFolder(path); });
    }
    const Window::BaseMenu site(root, L"ウェブサイト");
    addItem(site, siteTitle, &EtcMenu::openSite);
    root.insertSeparator();
    addItem(root, L"バージョン情報", &EtcMenu::showVersion);
}

} // namespace Menu
