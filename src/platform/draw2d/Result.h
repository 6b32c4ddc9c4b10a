#pragma once

#include <cstdint>

namespace Platform::Draw2D {

// Result codes of the drawing layer, reported where the callers format a
// failing call's code.
enum Result : int32_t {
    Ok = 0,
    NotDrawing = -1,        // endDraw without beginDraw, or drawing on a target that is not open
    ClipMismatch = -2,      // a pushed clip was not popped, or a pop without a push
    PaintFailed = -3,       // the painter could not open the target image
    InvalidArgument = -4,   // a null or empty argument where one is required
    SinkClosed = -5,        // a geometry sink used after close, or opened twice
    FigureOpen = -6,        // a figure was still open when the sink closed
};

// A short English description of a result code.
const char* resultText(int32_t result);

} // namespace Platform::Draw2D
