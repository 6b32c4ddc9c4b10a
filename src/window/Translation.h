#pragma once

#include "translate/TranslateService.h"

#include <string>

namespace Window {

// An interface text through one table while a language is applied, else
// the text itself.
std::wstring translate(Translate::TranslateMap map, const std::wstring& text);

} // namespace Window
