#pragma once

#include "media/RenderTarget.h"

#include <vector>

namespace Media {

// The line lists of the vector icons the controls draw (drawIcon): end
// points in units of the icon's width and height from its top-left corner,
// widths in units of its height; a segment of no length draws a dot. Built
// on first use, never changed.
struct IconLines {
    std::vector<IconSegment> dot;                // effect blocks of the object settings
    std::vector<IconSegment> doubleChevronLeft;  // player bar
    std::vector<IconSegment> doubleChevronRight; // player bar
    std::vector<IconSegment> barLineRight;       // player bar: bar with a line to the right
    std::vector<IconSegment> lineLeftBar;        // player bar: line to the left with a bar
    std::vector<IconSegment> twoBars;            // player navigation
    std::vector<IconSegment> plus;               // effect block headers
    std::vector<IconSegment> arrowLeft;          // media explorer
    std::vector<IconSegment> arrowRight;
    std::vector<IconSegment> arrowUp;
    std::vector<IconSegment> folder;
    std::vector<IconSegment> list;               // menu buttons of the settings panels
    std::vector<IconSegment> plusShifted;        // slider and edit controls
    std::vector<IconSegment> minusShifted;
    std::vector<IconSegment> cross;              // close button of window titles
    std::vector<IconSegment> chevronDown;        // selection controls
    std::vector<IconSegment> chevronRight;
};

const IconLines& iconLines();

} // namespace Media
