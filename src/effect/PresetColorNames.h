#pragma once

#include <string>

namespace Effect {

// What the menus and the palette show for a preset colour's name. The seed
// colours of the default palette keep their file names ("white", "red" ...;
// the text colour tags are written with them) but show in Japanese; every
// other name shows as the user gave it.
std::wstring shownPresetColorName(const std::wstring& name);

} // namespace Effect
