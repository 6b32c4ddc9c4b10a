#include "media/Color.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <stdexcept>
#include <string_view>

namespace Media {

namespace {

// The digits between the leading and trailing spaces; only the space
// character counts as blank.
template <typename Char>
std::basic_string_view<Char> trimmedDigits(const Char* text)
{
    if (!text)
        throw std::invalid_argument("RGB argument is invalid.");
    std::basic_string_view<Char> view(text);
    size_t first = view.find_first_not_of(Char(' '));
    if (first == std::basic_string_view<Char>::npos)
        throw std::invalid_argument("RGB argument is invalid.");
    size_t last = view.find_last_not_of(Char(' '));
    return view.substr(first, last - first + 1);
}

long parseField(std::string_view field)
{
    std::string copy(field);
    char* end = nullptr;
    long value = std::strtol(copy.c_str(), &end, 16);
    if (end == copy.c_str())
        throw std::invalid_argument("invalid stoi argument");
    return value;
}

long parseField(std::wstring_view field)
{
    std::wstring copy(field);
    wchar_t* end = nullptr;
    long value = std::wcstol(copy.c_str(), &end, 16);
    if (end == copy.c_str())
        throw std::invalid_argument("invalid stoi argument");
    return value;
}

template <typename Char>
ColorRGBA parseRGBA(const Char* text)
{
    auto digits = trimmedDigits(text);
    if (digits.size() != 6 && digits.size() != 8)
        throw std::invalid_argument("RGB argument is invalid.");
    ColorRGBA color;
    color.r = static_cast<float>(parseField(digits.substr(0, 2))) / 255.0f;
    color.g = static_cast<float>(parseField(digits.substr(2, 2))) / 255.0f;
    color.b = static_cast<float>(parseField(digits.substr(4, 2))) / 255.0f;
    color.a = digits.size() == 8 ? static_cast<float>(parseField(digits.substr(6, 2))) / 255.0f : 1.0f;
    return color;
}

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

uint8_t toByte(float value)
{
    if (std::isnan(value))
        return 0;
    float scaled = std::round(value * 255.0f);
    if (scaled <= 0.0f)
        return 0;
    if (scaled >= 255.0f)
        return 255;
    return static_cast<uint8_t>(scaled);
}

} // namespace

ColorRGBA ColorRGBA::parseHex(const char* text)
{
    return parseRGBA(text);
}

ColorRGBA ColorRGBA::parseHexWide(const wchar_t* text)
{
    return parseRGBA(text);
}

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
    return parseRGB8(*this, text);
}

bool RGB8::parseHexWide(const wchar_t* text)
{
    return parseRGB8(*this, text);
}

} // namespace Media
