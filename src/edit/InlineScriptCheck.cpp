#include "edit/InlineScriptCheck.h"

#include "system/IniFile.h"

#include <cctype>
#include <string>

namespace Edit {

namespace {

constexpr const char* scriptOpening = "<?";
// "<?" as UTF-16 units, low byte first, four hex digits each.
constexpr const char* hexScriptOpening = "3c003f00";
constexpr size_t hexDigitsPerUnit = 4;

bool holdsHexOpening(const std::string& value)
{
    std::string lower(value);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (size_t at = lower.find(hexScriptOpening); at != std::string::npos; at = lower.find(hexScriptOpening, at + 1))
        if (at % hexDigitsPerUnit == 0)
            return true;
    return false;
}

} // namespace

bool holdsInlineScript(const System::IniFile& file)
{
    for (const auto& section : file.sections())
        for (const auto& entry : section.second)
            if (entry.second.text.find(scriptOpening) != std::string::npos)
                return true;
    return false;
}

bool holdsLegacyInlineScript(const System::IniFile& file)
{
    for (const auto& section : file.sections())
        for (const auto& entry : section.second)
            if (entry.second.text.find(scriptOpening) != std::string::npos || holdsHexOpening(entry.second.text))
                return true;
    return false;
}

} // namespace Edit
