#include "effect/Translation.h"

#include "system/Singleton.h"
#include "translate/TranslateService.h"

namespace Effect {

namespace {

std::wstring translate(const std::wstring& text)
{
    if (!Translate::isActive())
        return text;
    const auto* service = System::Singleton<Translate::TranslateService>::instance();
    if (!service)
        return text;
    const wchar_t* translated = service->translateText(Translate::TranslateMap::Effect, text.c_str());
    return translated ? std::wstring(translated) : text;
}

} // namespace

std::wstring translateEffectName(const std::wstring& text)
{
    return translate(text);
}

std::wstring translateItemName(const std::wstring& text)
{
    return translate(text);
}

std::wstring translateOptionLabel(const std::wstring& text)
{
    return translate(text);
}

} // namespace Effect
