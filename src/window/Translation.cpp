#include "window/Translation.h"

#include "system/Singleton.h"

namespace Window {

std::wstring translate(Translate::TranslateMap map, const std::wstring& text)
{
    if (!Translate::isActive())
        return text;
    auto* service = System::Singleton<Translate::TranslateService>::instance();
    if (!service)
        return text;
    const wchar_t* translated = service->translateText(map, text.c_str());
    return translated ? std::wstring(translated) : text;
}

} // namespace Window
