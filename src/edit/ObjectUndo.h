#pragma once

// The undo records of objects. Each record copies the part of an object
// that a command may change; commit tells whether before and after differ,
// restore writes the record back and asks the transaction for refreshes.
#include "edit/Object.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Edit {

class Group;
class UpdateSection;

// Layer, frames and name; the section list only when the object has points.
struct ObjectUndoUpdate {
    int layer = -1;
    int start = 0;
    int end = 0;
    std::wstring name;
    std::optional<std::vector<int>> sections;

    void capture(const Object& object);
    static bool commit(ObjectUndoUpdate& before, ObjectUndoUpdate& after);
    void restore(const ObjectPtr& object, UpdateSection& edit) const;
};

// Whether the object stands on a layer (its index) or not (-1).
struct ObjectUndoCreateDelete {
    int layer = -1;

    void capture(const Object& object) { layer = object.layer; }
    static bool commit(ObjectUndoCreateDelete& before, ObjectUndoCreateDelete& after)
    {
        return before.layer != after.layer;
    }
    void restore(const ObjectPtr& object, UpdateSection& edit) const;
};

struct ObjectUndoSection {
    std::vector<int> sections;

    void capture(const Object& object) { sections = object.sectionStarts; }
    static bool commit(ObjectUndoSection& before, ObjectUndoSection& after)
    {
        return before.sections != after.sections;
    }
    void restore(const ObjectPtr& object, UpdateSection& edit) const;
};

struct ObjectUndoGroup {
    std::shared_ptr<Group> group;

    void capture(const Object& object) { group = object.group(); }
    static bool commit(ObjectUndoGroup& before, ObjectUndoGroup& after) { return before.group != after.group; }
    void restore(const ObjectPtr& object, UpdateSection& edit) const;
};

// The chain as shared references (not copies), with the layer-range flag
// that the chain decides.
struct ObjectUndoEffect {
    std::vector<Object::EffectPtr> effects;
    bool hasLayerRange = false;

    void capture(const Object& object)
    {
        effects = object.effects;
        hasLayerRange = object.hasLayerRange;
    }
    static bool commit(ObjectUndoEffect& before, ObjectUndoEffect& after) { return before.effects != after.effects; }
    void restore(const ObjectPtr& object, UpdateSection& edit) const;
};

struct ObjectUndoFlag {
    bool clipping = false;
    bool camera = true;

    void capture(const Object& object)
    {
        clipping = object.clipping;
        camera = object.camera;
    }
    static bool commit(ObjectUndoFlag& before, ObjectUndoFlag& after)
    {
        return before.clipping != after.clipping || before.camera != after.camera;
    }
    void restore(const ObjectPtr& object, UpdateSection& edit) const;
};

// The layer-range value of a control object's first effect.
struct ObjectUndoLayerRange {
    int value = 0;

    void capture(const Object& object);
    static bool commit(ObjectUndoLayerRange& before, ObjectUndoLayerRange& after) { return before.value != after.value; }
    void restore(const ObjectPtr& object, UpdateSection& edit) const;
};

} // namespace Edit
