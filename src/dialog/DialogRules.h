#pragma once

#include "media/Color.h"

#include <string>

namespace Dialog {

// What a dialog item checks when its dialog is confirmed. A refusal carries
// the message (through the Message table when shown) and an untranslated
// detail.
struct RuleResult {
    bool accepted = true;
    std::wstring message;
    std::wstring detail;

    static RuleResult accept() { return {}; }
    static RuleResult refuse(std::wstring message, std::wstring detail = {})
    {
        return {false, std::move(message), std::move(detail)};
    }
};

namespace Rules {

inline constexpr const wchar_t* requiredMessage = L"必須項目です";
inline constexpr const wchar_t* invalidCharacterMessage = L"使用できない文字が含まれています";
inline constexpr const wchar_t* badFormatMessage = L"フォーマットが正しくありません";
inline constexpr const wchar_t* invalidValueMessage = L"値が不正です";

// An empty text is accepted only when not required.
RuleResult text(const std::wstring& value, bool required);
// No \ / : * ? " ' < > | % = , . in a name.
RuleResult name(const std::wstring& value);
// Names joined by single backslashes (no backslash at either end).
RuleResult folder(const std::wstring& value);
// Frames, seconds with a fraction, or frames followed by "f".
RuleResult frame(const std::wstring& value);
// Leading blanks skipped, the digits at the start read, the rest ignored;
// the value is stored even when it is outside the range.
RuleResult integer(const std::wstring& text, int minimum, int maximum, int& value);
// Trimmed of spaces and read as a finite double; stored, then the range.
RuleResult number(const std::wstring& text, double minimum, double maximum, double& value);
// Empty: the unset colour; else six hexadecimal digits "RRGGBB", alpha 1.
RuleResult color(const std::wstring& text, Media::ColorRGBA& value);

} // namespace Rules

} // namespace Dialog
