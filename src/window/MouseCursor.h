#pragma once

#include <Qt>

#include <cstdint>

namespace Window {

// One pointer shape of the fixed set; receivers choose one by setting the
// mouse service's current cursor while they handle a message.
struct MouseCursor {
    int32_t resource;       // the system's or the program's cursor id; 0 for the hidden cursor
    Qt::CursorShape shape;  // what stands for it on this desktop

    static const MouseCursor hidden;
    static const MouseCursor arrow;
    static const MouseCursor sizeWestEast;
    static const MouseCursor sizeNorthSouth;
    static const MouseCursor move;
    static const MouseCursor hand;
    static const MouseCursor text;
    static const MouseCursor forbidden;
    static const MouseCursor wait;
    static const MouseCursor busy;
    static const MouseCursor program129;
    static const MouseCursor program130; // dragging a number
    static const MouseCursor program143;
    static const MouseCursor colorPick;
    // Shown where dragging a separator past a neighbour swaps the panes.
    static const MouseCursor swapHorizontal; // horizontal separator
    static const MouseCursor swapVertical;   // vertical separator, group tabs
    static const MouseCursor system32657;
    static const MouseCursor system32658;
};

} // namespace Window
