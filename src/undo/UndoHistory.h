#pragma once

#include "undo/UndoItem.h"

#include <deque>

namespace Undo {

// The committed steps of one scene, newest first. The cursor counts the
// undone steps: steps before it can be redone, the step at it is undone next.
struct UndoHistory {
    std::deque<UndoStep> steps;
    int cursor = 0;

    UndoHistory() = default;
    UndoHistory(const UndoHistory&) = delete;
    UndoHistory& operator=(const UndoHistory&) = delete;
};

} // namespace Undo
