#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Effect {
class EffectBase;
class EffectService;
} // namespace Effect

namespace Edit {

class Group;

// One timeline object: a frame range on a layer, split into sections by
// section points, carrying an effect chain. Always made through
// std::make_shared so that layer slots, selections, undo items and render
// workers can share it.
//
// Sections: with k section starts there are k + 1 sections; section 0 runs
// from start to start + sectionStarts[0] - 1, section i from
// start + sectionStarts[i - 1], the last one to end (inclusive).
class Object {
public:
    using EffectPtr = std::shared_ptr<Effect::EffectBase>;

    Object(int layer, int start, int end);
    ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    Effect::EffectService* effectService = nullptr;
    bool hasLayerRange = false;
    std::vector<EffectPtr> effects;
    // Process-wide identity, never reused and never stored.
    const uint64_t serial;
    int start;
    int end; // inclusive
    std::vector<int> sectionStarts; // relative to start, ascending
    int layer; // -1 once deleted from its layer
    bool clipping = false;
    bool camera = true;
    std::wstring name;
    bool selected = false;

    const std::shared_ptr<Group>& group() const { return group_; }
    // Leaves the current group (if any) and joins the given one (if any).
    void joinGroup(const std::shared_ptr<Group>& group);
    // Removes the object from its group's member set; nothing without a group.
    void leaveGroup();

    int sectionCount() const { return static_cast<int>(sectionStarts.size()) + 1; }
    // Index of the section holding an absolute frame.
    int findSectionIndex(int frame) const;
    // First absolute frame of section j.
    int sectionFirstFrame(int j) const;
    // Frame count of section j, one less for the last section (its end
    // point takes the end frame).
    int sectionMeasure(int j) const;
    // Whether a new section point may stand at absolute frame f.
    bool canCreateSection(int frame) const;
    // Whether the section holding f or a later one can take a new point.
    bool findSplittableSection(int frame) const;
    // Whether f is the first frame of its section and a point could go there
    // (the test that offers removing a mid point).
    bool isPointAtFrame(int frame) const;

    // Removes every effect of the chain for which the predicate holds.
    void removeEffectsIf(const std::function<bool(const EffectPtr&)>& predicate);

    static uint64_t nextSerialPeek();

private:
    std::shared_ptr<Group> group_;
};

using ObjectPtr = std::shared_ptr<Object>;

} // namespace Edit
