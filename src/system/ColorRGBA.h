#pragma once

#include <cstdlib>
#include <cwchar>
#include <stdexcept>
#include <string>
#include <string_view>

namespace System {

// A colour as four floats 0..1 (colour pickers, scripts, settings files).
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

namespace ColorHex {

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

inline long parseField(std::string_view field)
{
    std::string copy(field);
    char* end = nullptr;
    long value = std::strtol(copy.c_str(), &end, 16);
    if (end == copy.c_str())
        throw std::invalid_argument("invalid stoi argument");
    return value;
}

inline long parseField(std::wstring_view field)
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

} // namespace ColorHex

inline ColorRGBA ColorRGBA::parseHex(const char* text)
{
    return ColorHex::parseRGBA(text);
}

inline ColorRGBA ColorRGBA::parseHexWide(const wchar_t* text)
{
    return ColorHex::parseRGBA(text);
}

} // namespace System
