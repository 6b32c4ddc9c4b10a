/*
 * Holds the style values as plain globals and supplies the list of small functions that fill them
 * from the settings service. Until those readers run, the numbers are 0 and the font family is
 * empty. Any scaling of the model has to come before them, because each one copies its value out.
 */
#include "setting/StyleValue.h"

#include "setting/SettingService.h"

namespace Setting::Style {

// Read from the settings on the main thread when they load, and used by the
// window code on that thread.
int windowSeparatorSize = 0;
int footerHeight = 0;
int scrollBarSize = 0;
int settingItemHeight = 0;
int settingRowHeight = 0;
int titleHeaderHeight = 0;
int explorerHeaderHeight = 0;
int listItemHeight = 0;
std::wstring defaultFontFamily;

std::vector<SettingReader> builtInReaders()
{
    // The row height reads the item height's key again instead of the global, so it doesn't depend
    // on reader order. Its 2 is added after scaling: an item height of 36 gives a row of 38.
    return {
        [](SettingService& s) { windowSeparatorSize = s.layout.value("WindowSeparatorSize").toInt(5); },
        [](SettingService& s) { footerHeight = s.layout.value("FooterHeight").toInt(24); },
        [](SettingService& s) { scrollBarSize = s.layout.value("ScrollBarSize").toInt(20); },
        [](SettingService& s) { settingItemHeight = s.layout.value("SettingItemHeight").toInt(); },
        [](SettingService& s) { settingRowHeight = s.layout.value("SettingItemHeight").toInt() + 2; },
        [](SettingService& s) { titleHeaderHeight = s.layout.value("TitleHeaderHeight").toInt(22); },
        [](SettingService& s) { explorerHeaderHeight = s.layout.value("ExplorerHeaderHeight").toInt(); },
        [](SettingService& s) { listItemHeight = s.layout.value("ListItemHeight").toInt(); },
        [](SettingService& s) { defaultFontFamily = s.font.value("DefaultFamily").toString(L"Yu Gothic UI"); },
    };
}

} // namespace Setting::Style
