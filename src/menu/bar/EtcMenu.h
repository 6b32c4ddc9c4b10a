#pragma once

#include "menu/bar/MenuBase.h"

#include <string>
#include <vector>

namespace Dialog {
class ListViewDialog;
}

namespace Menu {

// The installed plug-ins and scripts, the data folders opened in the
// desktop's file manager, the web site and the version box.
class EtcMenu : public MenuBase {
public:
    struct Folder {
        const wchar_t* text;
        const wchar_t* path;
    };
    static constexpr const wchar_t* productTitle = L"Plomer Gravon2";
    static constexpr const wchar_t* versionText = L"2.0beta24a";
    static constexpr const wchar_t* siteTitle = L"Plomer Gravon2";
    static constexpr const char* siteHost = "plomer2.example.org";

    using MenuBase::MenuBase;

    void buildMenu() override;

    static const std::vector<Folder>& folders();
    // The rows of the two information lists, filled from the services.
    static void fillPluginInformation(Dialog::ListViewDialog& dialog);
    static void fillScriptInformation(Dialog::ListViewDialog& dialog);
    static void showPluginInformation();
    static void showScriptInformation();
    static void showVersion();
    // The version box's one line.
    static std::wstring versionLine();
    // Opens the folder (path variables expanded) in the file manager,
    // without waiting for it. Where the desktop cannot show it (no file
    // manager), an error box names the folder so that the user can go
    // there another way.
    static void openFolder(const std::wstring& path);
    // Opens the web site in the browser; where it cannot, an error box
    // names the address.
    static void openSite();
    // The first lines of the two error boxes; the folder's path or the
    // site's address follows on the next line.
    static constexpr const wchar_t* folderNotShownText = L"フォルダを開けませんでした";
    static constexpr const wchar_t* siteNotShownText = L"ウェブページを開けませんでした";
};

} // namespace Menu
