#include "platform/encoding/Utf8.h"

namespace Platform::Encoding {

namespace {

constexpr wchar_t replacementChar = 0xFFFD;

void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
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
            c = b & 0x1F; extra = 1; minimum = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F; extra = 2; minimum = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07; extra = 3; minimum = 0x10000;
        } else {
            out.push_back(replacementChar);
            ++p;
            continue;
        }
        int i = 1;
        for (; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                break;
            c = (c << 6) | (p[i] & 0x3F);
        }
        if (i <= extra) {
            // Truncated sequence: one replacement for the bytes seen so far.
            out.push_back(replacementChar);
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
    for (const wchar_t* p = text; *p; ++p) {
        auto c = static_cast<char32_t>(*p);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = replacementChar;
        appendUtf8(out, c);
    }
}

} // namespace Platform::Encoding
