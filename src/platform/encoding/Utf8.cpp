/*
 * Converts zero-terminated text between UTF-8 and wide strings of one code point per unit.
 * Decoding reads the lead byte, gathers the continuation bytes and only then judges the value;
 * encoding measures the text first and then writes it into a string of exactly that size. In both
 * directions U+FFFD stands in for what is not a valid code point.
 */
#include "platform/encoding/Utf8.h"

namespace Platform::Encoding {

namespace {

constexpr wchar_t replacementChar = 0xFFFD;

char32_t valid(wchar_t w)
{
    auto c = static_cast<char32_t>(w);
    return c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) ? char32_t(replacementChar) : c;
}

size_t encodedLength(char32_t c)
{
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

char* writeUtf8(char* at, char32_t c)
{
    if (c < 0x80) {
        *at++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *at++ = static_cast<char>(0xC0 | (c >> 6));
        *at++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *at++ = static_cast<char>(0xE0 | (c >> 12));
        *at++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *at++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *at++ = static_cast<char>(0xF0 | (c >> 18));
        *at++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *at++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *at++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return at;
}

} // namespace

void fromUtf8(const char* text, std::wstring& out)
{
    out.clear();
    if (!text)
        return;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        unsigned char b = *p;
        char32_t c;
        int extra;
        char32_t minimum;
        if (b < 0x80) {
            out.push_back(b);
            ++p;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            // `minimum` is the smallest value that needs this many bytes; anything below it is an
            // overlong form. C0 80 decodes to 0, under 0x80, and is replaced.
            c = b & 0x1F; extra = 1; minimum = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F; extra = 2; minimum = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07; extra = 3; minimum = 0x10000;
        } else {
            // A continuation byte without a lead, or a byte from F8 up: one replacement for each.
            out.push_back(replacementChar);
            ++p;
            continue;
        }
        int i = 1;
        for (; i <= extra; ++i) {
            // The terminating zero is no continuation byte, so a sequence cut by the end of the
            // text stops here without reading past it.
            if ((p[i] & 0xC0) != 0x80)
                break;
            c = (c << 6) | (p[i] & 0x3F);
        }
        if (i <= extra) {
            // Truncated sequence: one replacement for the bytes seen so far.
            out.push_back(replacementChar);
            // The byte that broke the sequence is not skipped but decoded next: E2 82 41 gives
            // U+FFFD and then 'A'.
            p += i;
            continue;
        }
        p += extra + 1;
        if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            out.push_back(replacementChar);
        else
            out.push_back(static_cast<wchar_t>(c));
    }
}

void toUtf8(const wchar_t* text, std::string& out)
{
    out.clear();
    if (!text)
        return;
    // The length first, so that the text is written in place without
    // growing the string byte by byte (project saves convert every item
    // name and text).
    size_t length = 0;
    // Both passes must see the same values through valid(): a difference would make writeUtf8 run
    // past the string or leave zero bytes at its end. A lone surrogate counts as the 3 bytes of
    // U+FFFD.
    for (const wchar_t* p = text; *p; ++p)
        length += encodedLength(valid(*p));
    out.resize(length);
    char* at = out.data();
    for (const wchar_t* p = text; *p; ++p)
        at = writeUtf8(at, valid(*p));
}

} // namespace Platform::Encoding
