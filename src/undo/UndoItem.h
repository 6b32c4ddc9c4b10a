#pragma once

#include <memory>
#include <vector>

namespace Edit {
class UpdateSection;
}

namespace Undo {

// One before/after record of a change to one model element. A command pushes
// the item (capturing the before state) before it changes the element; the
// commit at the end of the transaction captures the after state and drops
// items that recorded no change.
class UndoItem {
public:
    virtual ~UndoItem() = default;
    // Captures the after state; true when the item still records a change.
    virtual bool commit() = 0;
    virtual void captureBefore() = 0;
    virtual void captureAfter() = 0;
    virtual void restoreBefore(Edit::UpdateSection& edit) = 0;
    virtual void restoreAfter(Edit::UpdateSection& edit) = 0;
};

using UndoStep = std::vector<std::unique_ptr<UndoItem>>;

} // namespace Undo
