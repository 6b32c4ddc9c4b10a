#pragma once

#include "setting/SettingReader.h"

#include <string>
#include <vector>

// Program-wide style values, filled once from "style.conf" when the settings
// service is built (after high-DPI scaling) and read as plain values by the
// window system and the panels.
namespace Setting::Style {

extern int windowSeparatorSize;  // [Layout] WindowSeparatorSize, default 5
extern int footerHeight;         // [Layout] FooterHeight, default 24
extern int scrollBarSize;        // [Layout] ScrollBarSize, default 20
extern int settingItemHeight;    // [Layout] SettingItemHeight, required
extern int settingRowHeight;     // SettingItemHeight + 2
extern int titleHeaderHeight;    // [Layout] TitleHeaderHeight, default 22
extern int explorerHeaderHeight; // [Layout] ExplorerHeaderHeight, required
extern int listItemHeight;       // [Layout] ListItemHeight, required
extern std::wstring defaultFontFamily; // [Font] DefaultFamily, default "Yu Gothic UI"

// The readers of the values above, first in the program's reader list.
std::vector<SettingReader> builtInReaders();

} // namespace Setting::Style
