/*
 * Passes table and text unchanged to the translation service, whose result it returns.
 */
#include "window/Translation.h"

namespace Window {

std::wstring translate(Translate::TranslateMap map, const std::wstring& text)
{
    return Translate::translateTableText(map, text);
}

} // namespace Window
