#pragma once

#include <string>

namespace Edit {

// A fixed title or label of the commands' dialogs in the current language
// (the Dialog table), or the text itself while no language is active.
std::wstring translateDialogText(const wchar_t* text);

} // namespace Edit
