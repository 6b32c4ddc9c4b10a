/*
 * Looks up dialog and message lines in their translation tables, and builds on that lookup the
 * message that carries a name and the two-part registration failure.
 */
#include "edit/DialogText.h"

#include "system/Strings.h"
#include "translate/TranslateService.h"

namespace Edit {

std::wstring translateDialogText(const wchar_t* text)
{
    return Translate::translateTableText(Translate::TranslateMap::Dialog, text);
}

std::wstring translateMessageText(const wchar_t* text)
{
    return Translate::translateTableText(Translate::TranslateMap::Message, text);
}

std::wstring registerFailureText(const wchar_t* text, const std::wstring& name, const std::wstring& reason)
{
    return translateMessageText(text, name) + L"\n\n" + translateMessageText(reason.c_str());
}

std::wstring translateMessageText(const wchar_t* text, const std::wstring& name)
{
    std::wstring shown = translateMessageText(text);
    // With the name "Blur", "[%ls]" becomes "[Blur]"; a line without "%ls" stays as translated.
    System::String::replaceAll(shown, L"%ls", name);
    return shown;
}

} // namespace Edit
