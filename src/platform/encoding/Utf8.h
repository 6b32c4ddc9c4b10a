#pragma once

#include <string>

namespace Platform::Encoding {

// UTF-8 and wide (UTF-32) text. Invalid input never throws: an undecodable
// unit, a cut sequence, an overlong form or a surrogate becomes U+FFFD.
// Null text gives the empty string.
void fromUtf8(const char* text, std::wstring& out);
void toUtf8(const wchar_t* text, std::string& out);

inline std::wstring fromUtf8(const std::string& text)
{
    std::wstring out;
    fromUtf8(text.c_str(), out);
    return out;
}

inline std::string toUtf8(const std::wstring& text)
{
    std::string out;
    toUtf8(text.c_str(), out);
    return out;
}

} // namespace Platform::Encoding
