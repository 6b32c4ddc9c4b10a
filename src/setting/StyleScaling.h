#pragma once

#include "system/IniFile.h"

namespace Setting {

// Scales the pixel sizes of a style file for a UI scale other than 1: every
// integer of [Layout] (except "ExplorerWindowNum", a panel count) and the
// size that begins each [Font] value become max(1, round(value x scale)),
// rounded half away from zero. Texts that are not integers stay; a font
// value keeps its family and drops anything after it. Only the model
// changes: the style file is never saved.
void scaleStyle(System::IniFile& style, float scale);

} // namespace Setting
