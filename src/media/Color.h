#pragma once

#include "system/ColorRGBA.h"

#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <stdexcept>
#include <string>
#include <string_view>

// Colour values in the three forms the program meets them: floats (colour
// pickers, scripts), bytes (project files, palettes, effect parameters) and
// hexadecimal text (settings files, text tags, dialog fields).
namespace Media {

// The float colour is a plain value the settings reader parses too, so it
// lives in the system library.
using System::ColorRGBA;

struct ColorHSV;

struct ColorRGB {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;

    ColorHSV toHSV() const;
};

// Hue 0..1 is one full turn.
struct ColorHSV {
    float h = 0.0f;
    float s = 0.0f;
    float v = 0.0f;

    // Alpha is 1.
    ColorRGBA toRGB() const;
};

struct RGB8 {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;

    // Each channel times 255, rounded half away from zero, limited to
    // 0..255; a channel that is not a number gives 0.
    static RGB8 fromColorRGB(const ColorRGB& color);
    // "%02x%02x%02x".
    std::string toHexString() const;
    // Six hexadecimal digits fill the colour (each field's low byte);
    // another length leaves it unchanged and returns false. Empty text and
    // bad fields throw as ColorRGBA::parseHex does.
    bool parseHex(const char* text);
    bool parseHexWide(const wchar_t* text);
};

namespace ColorHex {

using System::ColorHex::parseField;
using System::ColorHex::trimmedDigits;

template <typename Char>
bool parseRGB8(RGB8& color, const Char* text)
{
    auto digits = trimmedDigits(text);
    if (digits.size() != 6)
        return false;
    auto r = static_cast<uint8_t>(parseField(digits.substr(0, 2)) & 0xFF);
    auto g = static_cast<uint8_t>(parseField(digits.substr(2, 2)) & 0xFF);
    auto b = static_cast<uint8_t>(parseField(digits.substr(4, 2)) & 0xFF);
    color = {r, g, b};
    return true;
}

} // namespace ColorHex

} // namespace Media
