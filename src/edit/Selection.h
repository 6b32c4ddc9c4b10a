#pragma once

#include "edit/Object.h"

#include <vector>

namespace Edit {

// The selected objects of a scene, in the order they were selected. Every
// selected object has its selected flag set and no other object has it.
struct Selection {
    std::vector<ObjectPtr> objects;
    // The object found already selected by the last group selection.
    Object* alreadySelected = nullptr;
    bool hasLayerRange = false;
    int maxLayer = 0;

    bool empty() const { return objects.empty(); }
    void clear()
    {
        for (const ObjectPtr& object : objects)
            object->selected = false;
        objects.clear();
        alreadySelected = nullptr;
        hasLayerRange = false;
        maxLayer = 0;
    }
};

} // namespace Edit
