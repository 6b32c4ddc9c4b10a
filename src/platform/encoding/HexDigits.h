#pragma once

namespace Platform::Encoding {

// The value of one hexadecimal digit, either case, of a narrow or wide
// text; -1 for any other character.
template <typename Char>
constexpr int hexDigitValue(Char c)
{
    if (c >= Char('0') && c <= Char('9'))
        return int(c - Char('0'));
    if (c >= Char('a') && c <= Char('f'))
        return int(c - Char('a')) + 10;
    if (c >= Char('A') && c <= Char('F'))
        return int(c - Char('A')) + 10;
    return -1;
}

} // namespace Platform::Encoding
