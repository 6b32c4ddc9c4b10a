#pragma once

#include "edit/Object.h"

namespace Edit {

class UpdateSection;

// Undo record of the layer-range value of a control object's first effect.
struct ObjectUndoLayerRange {
    int value = 0;

    void capture(const Object& object);
    static bool commit(ObjectUndoLayerRange& before, ObjectUndoLayerRange& after) { return before.value != after.value; }
    void restore(Object& object, UpdateSection& edit) const;
};

} // namespace Edit
