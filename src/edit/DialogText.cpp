#include "edit/DialogText.h"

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

} // namespace Edit
