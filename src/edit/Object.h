#pragma once

#include "system/IniFile.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Effect {
class EffectBase;
class EffectItem;
class EffectService;
struct SectionValueOverride;
using SectionValueTable = std::map<const EffectItem*, SectionValueOverride>;
} // namespace Effect

namespace Edit {

class Group;
class Object;
class Scene;

// The value of one number item at a frame; curvePosition is set (not -1)
// only for time-curve movements read without interpolation.
struct ItemValue {
    double value = 0.0;
    double curvePosition = -1.0;
};
using ItemValueMap = std::map<const Effect::EffectItem*, ItemValue>;

// The values as the table that section edits take (values only, no index).
Effect::SectionValueTable toSectionValueTable(const ItemValueMap& values);

// What an output effect that takes the place of another starts from.
enum class OutputValues {
    // The values, movements and section values of every item the old
    // output shares with the new one (same name, same kind): a changed
    // output keeps where the user put the object, how it moves and how
    // loud it plays. Items only the new output has keep their defaults;
    // items only the old one had are dropped.
    Carry,
    // The new output's own defaults: for chains read from a file, whose
    // sections give every value themselves.
    Fresh,
};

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
    // The last frame an object may reach: one frame more still fits an int.
    static constexpr int frameMax = 2147483646;

    Object(int layer, int start, int end);
    ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // The registry the effects come from; null means the process-wide one.
    Effect::EffectService* effectService = nullptr;
    // The object's registry, else the process-wide one; throws "effect
    // service not created." at `place` when there is neither.
    Effect::EffectService& effectRegistry(const char* place) const;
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
    // Refers to the group without entering its member set: detached copies
    // (the clipboard) remember their source's group this way.
    void holdGroup(const std::shared_ptr<Group>& group);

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
    // Whether section point p (1 ... number of section starts: the point
    // that begins section p) exists and can be removed. The start and the
    // end of the object are no section points.
    bool isRemovableSectionPoint(int point) const;
    // The removable section point that stands exactly at absolute frame f,
    // or 0 when there is none there. Every menu, key and command that
    // removes "the point at the current frame" asks this.
    int removableSectionPointAt(int frame) const;

    // Removes every effect of the chain for which the predicate holds.
    void removeEffectsIf(const std::function<bool(const EffectPtr&)>& predicate);

    // --- the effect chain (rules in EffectManager) ---
    // Adds or replaces the named registered effect with its definition's
    // defaults; with a reference the new filter moves up to stand behind it.
    EffectPtr addEffectFromDefine(const std::wstring& name, const EffectPtr& reference = {});
    // Gives one effect of this object the values and hidden flags a new
    // object would get: the saved defaults of its definition, and for the
    // output effect the output default saved with the object's input effect
    // when that names the same effect. Unregistered effects stay as they are.
    void resetEffectItems(const EffectPtr& effect);
    // Removes the effect; the first element only goes when it and the next
    // are both filters.
    void removeEffect(const EffectPtr& effect);
    void moveEffectUp(const EffectPtr& effect);
    void moveEffectDown(const EffectPtr& effect);
    // Moves the last filter up through the filters to stand behind the stop
    // effect (or directly behind the last non-filter without one).
    void moveLastEffectAfter(const EffectPtr& effect, const EffectPtr& stop);
    // Gives the target independent copies of this chain, with their values
    // and flags, and this object's layer-range flag.
    void copyEffects(Object& target) const;

    // --- section points (each number item keeps its values in step) ---
    // Adds a point at f, or at the first later place a section can take one;
    // new point values come from the snapshot (defaults when absent).
    void createSection(int frame, const Effect::SectionValueTable* snapshot);
    // Removes point p (1 ... number of section starts); other p do nothing.
    void deleteSection(int point);
    // Makes left and right the two halves of this object cut at f
    // (start < f <= end); false otherwise. Left and right are fresh objects.
    bool split(int frame, Object& left, Object& right, Scene& scene) const;
    // Every number item of the items resizes to sectionCount + 1 points.
    static void setEffectSectionCount(const std::vector<Effect::EffectItem*>& items, int sectionCount);

    // The values of this object's number items at a frame of target (usually
    // this object itself, or a copy with the same chain).
    ItemValueMap getItemValuesAtFrame(const std::shared_ptr<Object>& target, int frame, bool interpolate) const;
    // The values at a point of a reference object; with another object they
    // are keyed by that object's items at the same positions.
    ItemValueMap getItemValuesAtPoint(const Object& reference, int point, const Object* other = nullptr) const;

    static uint64_t nextSerialPeek();

    // --- the legacy object file ---
    // The camera flag and the effect sections n.0, n.1 ... through the
    // chain rules; a first filter without "overlay" fails (legacy filter
    // objects are not imported), as does an object without effects.
    void loadEffectGvoFile(const System::IniFile& file, const System::IniFile::SectionRef& objectSection);
    // Makes the previous object reach to this one's end with a section
    // point where this one begins, its last point taking this one's end
    // values. Only when both stand on one layer and this one begins right
    // after the previous one; false otherwise, with nothing changed.
    bool joinChainObject(Object& previous);

    // --- the effect sections of the object's ini section "n": n.0, n.1 ... ---
    // Writes one section per effect, each effect writing its own keys.
    void saveEffectIniFile(System::IniFile::Save& writer, const std::string& objectSection) const;
    // Adds the effects of the sections n.0, n.1 ... in file order through the
    // chain rules; throws "no effect defined." when there is none, and the
    // registry's or the rules' error for an effect it cannot add.
    void loadEffectIniFile(const System::IniFile& file, const System::IniFile::SectionRef& objectSection);
    // Adds the effects of an effect alias (sections Effect.0, Effect.1 ...)
    // through the chain rules; with a reference each new filter moves up to
    // stand before it. On any failure the chain is left as it was: "no
    // effect defined." without sections, else the registry's or the rules'
    // error.
    void loadEffectAliasFile(const System::IniFile& file, const EffectPtr& reference);

private:
    // Appends the effect a stored section names, with the section's values
    // and one value per section point; refused at `place` when a value
    // could not be written back. An output that takes the place of another
    // starts from what `outputValues` says, before the section's values.
    EffectPtr addEffectFromSection(Effect::EffectService& registry, const System::IniFile::SectionRef& section,
                                   const char* place, OutputValues outputValues);

    std::shared_ptr<Group> group_;
};

using ObjectPtr = std::shared_ptr<Object>;

} // namespace Edit
