#include "edit/DialogText.h"

#include "system/Singleton.h"
#include "translate/TranslateService.h"

namespace Edit {

namespace {

std::wstring translateIn(Translate::TranslateMap map, const wchar_t* text)
{
    if (!Translate::isActive())
        return text;
    const auto* service = System::Singleton<Translate::TranslateService>::instance();
    if (!service)
        return text;
    const wchar_t* translated = service->translateText(map, text);
    return translated ? std::wstring(translated) : std::wstring(text);
}

} // namespace

std::wstring translateDialogText(const wchar_t* text) { return translateIn(Translate::TranslateMap::Dialog, text); }

std::wstring translateMessageText(const wchar_t* text) { return translateIn(Translate::TranslateMap::Message, text); }

} // namespace Edit
