#pragma once

#include <string>

namespace Edit {

// A fixed title or label of the commands' dialogs in the current language
// (the Dialog table), or the text itself while no language is active.
std::wstring translateDialogText(const wchar_t* text);

// A fixed line of a message (error box, posted error) in the current
// language (the Message table), or the text itself while no language is
// active.
std::wstring translateMessageText(const wchar_t* text);

} // namespace Edit
