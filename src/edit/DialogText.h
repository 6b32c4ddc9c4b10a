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
// The same with each "%ls" of the translated line replaced by `name`: a
// language file's text is never used as a format, and a name from a file
// may hold "%".
std::wstring translateMessageText(const wchar_t* text, const std::wstring& name);

// What the registries tell of an entry they could not register: the line
// (its argument names the entry), then the reason.
namespace RegisterText {
inline constexpr const wchar_t* Effect = L"エフェクトの登録に失敗しました[%ls]";
inline constexpr const wchar_t* Movement = L"移動方法の登録に失敗しました[%ls]";
inline constexpr const wchar_t* MovementParams = L"移動設定の登録に失敗しました[%ls]";
inline constexpr const wchar_t* Palette = L"パレットの登録に失敗しました[%ls]";
// The reason of a second entry under a key already registered.
inline constexpr const wchar_t* DuplicateKey = L"同じ名前のものが既に登録されています";
} // namespace RegisterText

// The translated line of a registry (RegisterText), a blank line and the
// reason (translated when it is a text of the program's own).
std::wstring registerFailureText(const wchar_t* text, const std::wstring& name, const std::wstring& reason);

// The labels of the information tooltips of scenes and media files, each
// followed by ": " and its values.
namespace InfoText {
inline constexpr const wchar_t* TotalTime = L"長さ";
inline constexpr const wchar_t* Video = L"映像";
inline constexpr const wchar_t* Audio = L"音声";
inline constexpr const wchar_t* Image = L"画像";
inline constexpr const wchar_t* Plugin = L"プラグイン";
} // namespace InfoText

} // namespace Edit
