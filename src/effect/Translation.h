#pragma once

#include <string>

namespace Effect {

// The effect framework's texts as shown in the current language: effect and
// movement names, item names (number-group members) and option labels. The
// source text itself while no language is active.
std::wstring translateEffectName(const std::wstring& text);
std::wstring translateItemName(const std::wstring& text);
std::wstring translateOptionLabel(const std::wstring& text);
// A text of the dialogs the effect framework opens (their titles), from the
// Dialog table.
std::wstring translateDialogText(const std::wstring& text);

} // namespace Effect
