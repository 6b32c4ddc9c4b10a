/*
 * Maps the drawing layer's result codes to fixed English texts, taking a plain integer so that any
 * code can be passed, with one common text for unknown values.
 */
#include "platform/draw2d/Result.h"

namespace Platform::Draw2D {

const char* resultText(int32_t result)
{
    switch (result) {
    case Ok: return "no error";
    case NotDrawing: return "the target is not drawing";
    case ClipMismatch: return "clip push and pop do not match";
    case PaintFailed: return "the painter could not open the target image";
    case InvalidArgument: return "invalid argument";
    case SinkClosed: return "the geometry sink is closed";
    case FigureOpen: return "a figure is still open";
    default: return "unknown drawing error";
    }
}

} // namespace Platform::Draw2D
