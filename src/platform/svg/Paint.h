#pragma once

#include <optional>
#include <string>

namespace Platform::Svg {

// A colour of an SVG paint: red, green, blue and alpha, 0 to 1.
struct PaintColor {
    float r = 0, g = 0, b = 0, a = 0;
};

// An SVG paint value ("fill", "stroke"): a colour, "none", or anything else
// (a reference to a gradient or pattern, "currentColor", "inherit", or text
// that is not a paint).
struct Paint {
    enum class Type { None, Color, Other };
    Type type = Type::Other;
    PaintColor color;

    static Paint parse(const std::string& text);
    // The colour as SVG text: "#rrggbb", or "rgba(...)" when it is not opaque.
    static std::string formatColor(const PaintColor& color);
};

} // namespace Platform::Svg
