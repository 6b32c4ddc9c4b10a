/*
 * Turns a result code into a fixed English text; the parameter is a plain int32_t, so numbers
 * outside the enum get the default text.
 */
#include "platform/svg/Result.h"

namespace Platform::Svg {

const char* resultText(int32_t result)
{
    switch (result) {
    case Ok: return "no error";
    case OpenFailed: return "the file cannot be read";
    case ParseFailed: return "the document is not valid XML or exceeds the limits";
    case NotSvg: return "the document is not SVG";
    case InvalidArgument: return "invalid argument";
    case RenderFailed: return "the document cannot be rendered";
    default: return "unknown SVG error";
    }
}

} // namespace Platform::Svg
