#pragma once

#include <cstdint>
#include <string>

// Colour values in the three forms the program meets them: floats (colour
// pickers, scripts), bytes (project files, palettes, effect parameters) and
// hexadecimal text (settings files, text tags, dialog fields).
namespace Media {

struct ColorRGBA {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    // Six hexadecimal digits (alpha 1) or eight, each channel divided by
    // 255; spaces around the digits are allowed. Empty text or another
    // length throws std::invalid_argument("RGB argument is invalid."); a
    // field without a hexadecimal digit throws
    // std::invalid_argument("invalid stoi argument").
    static ColorRGBA parseHex(const char* text);
    static ColorRGBA parseHexWide(const wchar_t* text);
};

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

} // namespace Media
