/*
 * Converts colours between float RGB, HSV, bytes and hexadecimal text. Hue is handled as six
 * sectors of a turn in both directions, and float channels are limited on their way to bytes. Text
 * parsing is left to the shared template, so narrow and wide text follow the same rules.
 */
#include "media/Color.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Media {

namespace {

uint8_t toByte(float value)
{
    if (std::isnan(value))
        return 0;
    float scaled = std::round(value * 255.0f);
    // Limiting comes before the cast, because casting a float outside the byte's range is
    // undefined. 0.5 gives 127.5 and so 128.
    if (scaled <= 0.0f)
        return 0;
    if (scaled >= 255.0f)
        return 255;
    return static_cast<uint8_t>(scaled);
}

} // namespace

ColorHSV ColorRGB::toHSV() const
{
    float max, d, e;
    if (r >= g && r >= b) {
        max = r;
        d = r - std::min(g, b);
        e = (g - b) / d;
    } else if (g >= b) {
        max = g;
        d = g - std::min(r, b);
        e = (b - r) / d + 2.0f;
    } else {
        max = b;
        d = b - std::min(r, g);
        e = (r - g) / d + 4.0f;
    }
    // For greys d is 0 and e is not a number, so e is used only when d is positive. Red 1, green
    // 0, blue 0.5 gives -1/12, which wraps to 11/12.
    float hue = std::fmod(d > 0.0f ? e / 6.0f : 0.0f, 1.0f);
    if (hue < 0.0f)
        hue += 1.0f;
    return {hue, max > 0.0f ? d / max : 0.0f, max};
}

ColorRGBA ColorHSV::toRGB() const
{
    float x = std::fmod(h, 1.0f) * 6.0f;
    if (x < 0.0f)
        x += 6.0f;
    if (std::isnan(x))
        x = 0.0f; // a hue that is not a number (or infinite) reads as red
    float m = (1.0f - s) * v;
    float k = v - m;
    switch (static_cast<int>(x)) {
    case 0: return {v, m + k * x, m, 1.0f};
    case 1: return {m + k * (2.0f - x), v, m, 1.0f};
    case 2: return {m, v, m + k * (x - 2.0f), 1.0f};
    case 3: return {m, m + k * (4.0f - x), v, 1.0f};
    case 4: return {m + k * (x - 4.0f), m, v, 1.0f};
    // Also takes x = 6, which a tiny negative hue can round to; the result is then the same as for
    // hue 0.
    default: return {v, m, m + k * (6.0f - x), 1.0f};
    }
}

RGB8 RGB8::fromColorRGB(const ColorRGB& color)
{
    return {toByte(color.r), toByte(color.g), toByte(color.b)};
}

std::string RGB8::toHexString() const
{
    char text[8];
    std::snprintf(text, sizeof text, "%02x%02x%02x", r, g, b);
    return text;
}

bool RGB8::parseHex(const char* text)
{
    return ColorHex::parseRGB8(*this, text);
}

bool RGB8::parseHexWide(const wchar_t* text)
{
    return ColorHex::parseRGB8(*this, text);
}

} // namespace Media
