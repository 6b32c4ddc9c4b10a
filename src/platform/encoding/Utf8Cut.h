#pragma once

#include <cstddef>

namespace Platform::Encoding {

// Cutting UTF-8 text to a number of bytes: every cut ends between two
// characters, so a shortened log line, message or file name never ends in
// half a character. Inline and free of allocation, so that a fault handler
// may use it too.

// Whether `byte` continues a character instead of starting one.
constexpr bool continuesCharacter(unsigned char byte)
{
    return (byte & 0xC0u) == 0x80u;
}

// The length of the longest start of `text` (of `length` bytes) that is no
// longer than `limit` and ends between two characters. A start that cannot
// end on a character within the last four bytes (text that is no UTF-8) is
// cut at `limit` as it is.
constexpr size_t utf8Prefix(const char* text, size_t length, size_t limit)
{
    if (length <= limit)
        return length;
    constexpr size_t longestCharacter = 4;
    for (size_t back = 0; back < longestCharacter && back <= limit; ++back) {
        const size_t cut = limit - back;
        if (cut == 0 || !continuesCharacter(static_cast<unsigned char>(text[cut])))
            return cut;
    }
    return limit;
}

// The bytes a character whose first byte is `lead` takes: 1 for a byte that
// starts no longer character.
constexpr size_t characterLength(unsigned char lead)
{
    if ((lead & 0xE0u) == 0xC0u)
        return 2;
    if ((lead & 0xF0u) == 0xE0u)
        return 3;
    if ((lead & 0xF8u) == 0xF0u)
        return 4;
    return 1;
}

// The length of `text` (of `length` bytes) without a last character whose
// bytes were cut off: what is left of a text a bounded formatter such as
// vsnprintf cut, where the byte after the cut is gone.
constexpr size_t withoutCutCharacter(const char* text, size_t length)
{
    size_t lead = length;
    size_t seen = 0;
    while (lead > 0 && seen < 4 && continuesCharacter(static_cast<unsigned char>(text[lead - 1]))) {
        --lead;
        ++seen;
    }
    if (lead == 0)
        return length;
    --lead;
    return length - lead < characterLength(static_cast<unsigned char>(text[lead])) ? lead : length;
}

// Ends the zero-terminated `text` before a last character a bounded
// formatter cut.
inline void endBeforeCutCharacter(char* text, size_t length)
{
    text[withoutCutCharacter(text, length)] = '\0';
}

} // namespace Platform::Encoding
