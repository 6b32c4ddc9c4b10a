#include "platform/text/Locale.h"

#include <cstdlib>
#include <cwctype>

namespace Platform::Text {

std::wstring localeTagFromPosix(const std::string& posix)
{
    std::string name = posix.substr(0, posix.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX")
        return {};
    std::wstring tag;
    for (char c : name)
        tag.push_back(c == '_' ? L'-' : static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return tag;
}

std::wstring userLocaleName()
{
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            std::wstring tag = localeTagFromPosix(value);
            if (!tag.empty())
                return tag;
            break;
        }
    }
    // A desktop always has a user locale; a neutral environment stands for
    // the English one, so that font names still have a locale to match.
    return L"en-US";
}

bool sameLocale(const std::wstring& a, const std::wstring& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        wchar_t x = a[i] == L'_' ? L'-' : a[i];
        wchar_t y = b[i] == L'_' ? L'-' : b[i];
        if (std::towlower(static_cast<wint_t>(x)) != std::towlower(static_cast<wint_t>(y)))
            return false;
    }
    return true;
}

} // namespace Platform::Text
