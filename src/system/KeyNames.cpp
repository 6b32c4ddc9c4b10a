/*
 * Builds the table of key names once and hands out the same read-only map to every caller. Codes
 * must stay distinct, because emplace keeps the first name and silently ignores a later one for
 * the same code.
 */
#include "system/KeyNames.h"

namespace System {
namespace {

std::unordered_map<int32_t, std::wstring> build()
{
    std::unordered_map<int32_t, std::wstring> names;
    names.emplace(0, L"");
    // Letter and digit key codes equal their character values, so the character serves as both
    // code and name.
    for (wchar_t c = L'A'; c <= L'Z'; ++c)
        names.emplace(static_cast<int32_t>(c), std::wstring(1, c));
    for (wchar_t c = L'0'; c <= L'9'; ++c)
        names.emplace(static_cast<int32_t>(c), std::wstring(1, c));
    names.emplace(8, L"BackSpace");
    names.emplace(9, L"Tab");
    names.emplace(13, L"Enter");
    names.emplace(32, L"Space");
    names.emplace(45, L"Insert");
    names.emplace(46, L"Delete");
    names.emplace(36, L"Home");
    names.emplace(35, L"End");
    names.emplace(33, L"PageUp");
    names.emplace(34, L"PageDown");
    names.emplace(38, L"↑");
    names.emplace(40, L"↓");
    names.emplace(37, L"←");
    names.emplace(39, L"→");
    // The suffix tells these from the top-row digits: code 55 is "7", code 103 is "7 (NumPad)".
    for (int32_t digit = 0; digit <= 9; ++digit)
        names.emplace(96 + digit, std::to_wstring(digit) + L" (NumPad)");
    names.emplace(111, L"/ (NumPad)");
    names.emplace(106, L"* (NumPad)");
    names.emplace(109, L"- (NumPad)");
    names.emplace(107, L"+ (NumPad)");
    names.emplace(110, L". (NumPad)");
    // Runs from 112 for F1 to 123 for F12.
    for (int32_t key = 1; key <= 12; ++key)
        names.emplace(111 + key, L"F" + std::to_wstring(key));
    return names;
}

} // namespace

const std::unordered_map<int32_t, std::wstring>& keyNames()
{
    static const std::unordered_map<int32_t, std::wstring> names = build();
    return names;
}

} // namespace System
