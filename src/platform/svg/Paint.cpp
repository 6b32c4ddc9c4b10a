/*
 * Reads SVG paint text into a Paint and writes colours back as text. Paint::parse trims and
 * lowercases the value, then picks the hex, function or keyword reading by its form. The parsing
 * helpers return false on a malformed part, and text that gives no colour and is not "none" keeps
 * the type Other. Channels are held as floats from 0 to 1 and scaled to 0 to 255 only in the text
 * forms.
 */
#include "platform/svg/Paint.h"

#include "platform/encoding/HexDigits.h"

#include <QColor>
#include <QString>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace Platform::Svg {
namespace {

std::string trim(const std::string& text)
{
    size_t first = 0, last = text.size();
    // The cast matters: isspace is undefined for negative values, which bytes of non-ASCII text
    // can be where char is signed.
    while (first < last && std::isspace(static_cast<unsigned char>(text[first])))
        ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1])))
        --last;
    return text.substr(first, last - first);
}

std::string lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// "#rgb", "#rgba", "#rrggbb", "#rrggbbaa" (lower case).
bool parseHex(const std::string& digits, PaintColor& color)
{
    const size_t n = digits.size();
    if (n != 3 && n != 4 && n != 6 && n != 8)
        return false;
    int values[8];
    for (size_t i = 0; i < n; ++i)
        if ((values[i] = Encoding::hexDigitValue(digits[i])) < 0)
            return false;
    // Alpha starts at 1, so forms without an alpha digit are opaque.
    float channels[4] = {0, 0, 0, 1};
    const bool shortForm = n <= 4;
    const size_t count = shortForm ? n : n / 2;
    for (size_t i = 0; i < count; ++i) {
        // A short digit stands for itself doubled, and 17 times the digit does that: "f80" gives
        // 255, 136 and 0, the same as "ff8800".
        const int value = shortForm ? values[i] * 17 : values[2 * i] * 16 + values[2 * i + 1];
        channels[i] = static_cast<float>(value) / 255.0f;
    }
    color = {channels[0], channels[1], channels[2], channels[3]};
    return true;
}

// One component of rgb()/rgba(): a number 0..255, or a percentage; alpha a
// number 0..1 or a percentage.
bool parseComponent(const std::string& text, bool isAlpha, float& value)
{
    const std::string item = trim(text);
    if (item.empty())
        return false;
    char* end = nullptr;
    const double number = std::strtod(item.c_str(), &end);
    if (end == item.c_str() || !std::isfinite(number))
        return false;
    // What strtod left over decides the scale: "50%" gives 0.5, a colour "128" gives 128/255,
    // about 0.502, and an alpha "0.5" stays as it is. Any other remainder fails.
    const std::string rest = trim(std::string(end));
    double scaled;
    if (rest == "%")
        scaled = number / 100.0;
    else if (rest.empty())
        scaled = isAlpha ? number : number / 255.0;
    else
        return false;
    // Out-of-range numbers are clamped, not refused: a colour of 300 becomes 1.
    value = static_cast<float>(std::clamp(scaled, 0.0, 1.0));
    return true;
}

bool parseFunction(const std::string& text, PaintColor& color)
{
    const size_t open = text.find('(');
    if (open == std::string::npos || text.back() != ')')
        return false;
    const std::string name = trim(text.substr(0, open));
    if (name != "rgb" && name != "rgba")
        return false;
    // The 2 stands for both parentheses. The text ends in ")" and so runs past the "(", which
    // keeps the length from going below zero.
    std::string inner = text.substr(open + 1, text.size() - open - 2);
    // Both the comma form and the space form with "/" before alpha.
    const bool commas = inner.find(',') != std::string::npos;
    // Both forms are brought to ";" so that one loop can split them; "255 0 0 / 50%" becomes
    // "255;0;0;;;50%".
    for (char& c : inner)
        if ((commas && c == ',') || (!commas && (c == '/' || std::isspace(static_cast<unsigned char>(c)))))
            c = ';';
    std::vector<std::string> parts;
    size_t start = 0;
    // Runs one step past the end so that the last part is stored without a separator after it.
    for (size_t i = 0; i <= inner.size(); ++i) {
        if (i == inner.size() || inner[i] == ';') {
            std::string part = trim(inner.substr(start, i - start));
            // Runs of spaces leave empty parts, which are dropped in the space form. In the comma
            // form they are kept, so "1,,2,3" has four parts and fails on the empty one.
            if (!part.empty() || commas)
                parts.push_back(part);
            start = i + 1;
        }
    }
    if (parts.size() != 3 && parts.size() != 4)
        return false;
    float channels[4] = {0, 0, 0, 1};
    for (size_t i = 0; i < parts.size(); ++i)
        if (!parseComponent(parts[i], i == 3, channels[i]))
            return false;
    color = {channels[0], channels[1], channels[2], channels[3]};
    return true;
}

} // namespace

Paint Paint::parse(const std::string& text)
{
    Paint paint;
    const std::string value = lower(trim(text));
    if (value == "none") {
        paint.type = Type::None;
        return paint;
    }
    // These depend on context outside the text and stay Other. The empty test also guards value[0]
    // below.
    if (value.empty() || value.rfind("url(", 0) == 0 || value == "currentcolor" || value == "inherit")
        return paint;
    PaintColor color;
    bool parsed = false;
    if (value[0] == '#')
        parsed = parseHex(value.substr(1), color);
    else if (value.find('(') != std::string::npos)
        parsed = parseFunction(value, color);
    else if (value == "transparent") {
        color = {0, 0, 0, 0};
        parsed = true;
    } else {
        // The SVG colour keywords.
        const QColor named = QColor::fromString(QString::fromStdString(value));
        if (named.isValid()) {
            color = {static_cast<float>(named.redF()), static_cast<float>(named.greenF()),
                     static_cast<float>(named.blueF()), 1.0f};
            parsed = true;
        }
    }
    if (parsed) {
        paint.type = Type::Color;
        paint.color = color;
    }
    return paint;
}

std::string Paint::formatColor(const PaintColor& color)
{
    auto byte = [](float value) {
        // A channel that is not finite is written as 0, while such an alpha counts as opaque
        // below. Rounding is to the nearest step: 0.5 gives 127.5 and so 128.
        const float clamped = std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
        return static_cast<int>(std::lround(clamped * 255.0f));
    };
    char text[64];
    const float alpha = std::isfinite(color.a) ? std::clamp(color.a, 0.0f, 1.0f) : 1.0f;
    // Half-transparent red gives "rgba(255,0,0,0.5000)", a form that parse reads back.
    if (alpha >= 1.0f)
        std::snprintf(text, sizeof text, "#%02x%02x%02x", byte(color.r), byte(color.g), byte(color.b));
    else
        std::snprintf(text, sizeof text, "rgba(%d,%d,%d,%.4f)", byte(color.r), byte(color.g), byte(color.b), alpha);
    return text;
}

} // namespace Platform::Svg
