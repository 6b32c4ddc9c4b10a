/*
 * Forwards texts to the translation service: effect names, item names and option labels share one
 * lookup, so they cannot be translated differently by role, while dialog texts use the Dialog
 * table.
 */
#include "effect/Translation.h"

#include "translate/TranslateService.h"

namespace Effect {

std::wstring translateEffectName(const std::wstring& text)
{
    return Translate::translateEffectText(text);
}

std::wstring translateItemName(const std::wstring& text)
{
    return Translate::translateEffectText(text);
}

std::wstring translateOptionLabel(const std::wstring& text)
{
    return Translate::translateEffectText(text);
}

std::wstring translateDialogText(const std::wstring& text)
{
    return Translate::translateTableText(Translate::TranslateMap::Dialog, text);
}

} // namespace Effect
