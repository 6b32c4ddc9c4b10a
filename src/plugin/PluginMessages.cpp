/*
 * Composes the text of a plug-in failure, with the exception overload passing its what() on as the
 * reason.
 */
#include "plugin/PluginMessages.h"

#include "edit/DialogText.h"
#include "system/Strings.h"

namespace Plugin {

std::wstring pluginFailure(const wchar_t* text, const std::wstring& name, const std::string& reason)
{
    std::wstring shown = Edit::translateMessageText(text, name);
    // An empty reason leaves no trailing blank line; otherwise it must be UTF-8.
    if (!reason.empty())
        shown += L"\n\n" + System::fromUtf8(reason);
    return shown;
}

std::wstring pluginFailure(const wchar_t* text, const std::wstring& name, const std::exception& e)
{
    return pluginFailure(text, name, std::string(e.what()));
}

} // namespace Plugin
