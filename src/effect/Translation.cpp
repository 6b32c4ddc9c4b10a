#include "effect/Translation.h"

#include "system/Singleton.h"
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
    if (!Translate::isActive())
        return text;
    const auto* service = System::Singleton<Translate::TranslateService>::instance();
    if (!service)
        return text;
    const wchar_t* translated = service->translateText(Translate::TranslateMap::Dialog, text.c_str());
    return translated ? std::wstring(translated) : text;
}

} // namespace Effect
