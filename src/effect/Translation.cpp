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

} // namespace Effect
