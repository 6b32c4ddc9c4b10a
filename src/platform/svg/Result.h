#pragma once

#include <cstdint>

namespace Platform::Svg {

// Result codes of the SVG layer, reported where the callers format a
// failing call's code.
enum Result : int32_t {
    Ok = 0,
    OpenFailed = -1,      // the file cannot be read
    ParseFailed = -2,     // not well-formed XML, or nested or sized beyond the limits
    NotSvg = -3,          // the root element is not an SVG element
    InvalidArgument = -4, // a null element, an empty name, a size of 0 or above the limit
    RenderFailed = -5,    // the renderer refused the document
};

// A short English description of a result code.
const char* resultText(int32_t result);

} // namespace Platform::Svg
