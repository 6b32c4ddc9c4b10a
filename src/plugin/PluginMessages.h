#pragma once

#include <exception>
#include <string>

namespace Plugin {

// What the user is told of a plug-in or script module that could not be
// registered or loaded: a line of the Message table, in the interface's
// language, with the names put in after translation (so that a language
// file's text is never used as a format), then the technical reason.

// Registration failures; the argument names the reader or writer class.
inline constexpr const wchar_t* InputRegisterFailedText = L"入力プラグインの登録に失敗しました[%ls]";
inline constexpr const wchar_t* OutputRegisterFailedText = L"出力プラグインの登録に失敗しました[%ls]";
inline constexpr const wchar_t* FilterRegisterFailedText = L"フィルタプラグインの登録に失敗しました";
inline constexpr const wchar_t* CommonRegisterFailedText = L"汎用プラグインの登録に失敗しました";
inline constexpr const wchar_t* ScriptEngineRegisterFailedText = L"スクリプトエンジンの登録に失敗しました[%ls]";
inline constexpr const wchar_t* ScriptModuleRegisterFailedText = L"スクリプトモジュールの登録に失敗しました";
// A second module under a name already registered; the argument is the name.
inline constexpr const wchar_t* ScriptModuleDuplicateText =
    L"スクリプトモジュール[%ls]は同じ名前のモジュールが既に登録されているため登録しませんでした";
// A pipe, a device or a folder under a plug-in's name; the argument is its path.
inline constexpr const wchar_t* NotRegularPluginFileText =
    L"プラグインファイル[%ls]は通常のファイルではないため読み込みませんでした";

// An export whose writer stopped without an error of its own.
inline constexpr const wchar_t* ExportIncompleteText = L"ファイル出力が最後まで完了しませんでした";

// The line translated with `name` put in (Edit::translateMessageText), a
// blank line and the reason.
std::wstring pluginFailure(const wchar_t* text, const std::wstring& name, const std::string& reason);
std::wstring pluginFailure(const wchar_t* text, const std::wstring& name, const std::exception& e);

} // namespace Plugin
