#include "edit/DialogText.h"

#include "system/Singleton.h"
#include "translate/TranslateService.h"

namespace Edit {

std::wstring translateDialogText(const wchar_t* text)
{
    if (!Translate::isActive())
        return text;
    const auto* service = System::Singleton<Translate::TranslateService>::instance();
    if (!service)
        return text;
    const wchar_t* translated = service->translateText(Translate::TranslateMap::Dialog, text);
    return translated ? std::wstring(translated) : std::wstring(text);
}

} // namespace Edit
