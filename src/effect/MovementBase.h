#pragma once

#include <cstdint>
#include <vector>

namespace Edit {
class Object;
}
namespace Render {
class RenderObjectContext;
struct ObjectSectionTime;
} // namespace Render

namespace Effect {

class EffectItemNumber;

// Turns a number item's point values into its value at a moment. One
// stateless instance per kind, owned by the registry and shared by every
// item that uses it (items keep a plain pointer; the registry outlives them).
class MovementBase {
public:
    MovementBase(const wchar_t* name, int32_t pointCount, int32_t accelerateOption, int32_t decelerateOption,
                 int32_t ignoreMidOption, bool followsSectionFrames, bool listedInMenu, bool usesTimeCurve);
    virtual ~MovementBase();
    MovementBase(const MovementBase&) = delete;
    MovementBase& operator=(const MovementBase&) = delete;

    // Runs on render threads for every frame: must not change the movement.
    virtual double getValue(const EffectItemNumber& item, const Render::ObjectSectionTime& section,
                            const Render::RenderObjectContext& context) const;
    // The segment a constant-speed movement is in; -1 when the section
    // index applies.
    virtual int32_t getCurrentSegment(const EffectItemNumber& item, const Render::ObjectSectionTime& section) const;
    // The 0..1 positions at which the middle points are reached.
    virtual void getPointPositions(std::vector<double>& out, const Edit::Object& object,
                                   const EffectItemNumber& item) const;
    // Whether the value at a point takes part; anchor drags touch only those.
    virtual bool isPointValueUsed(const EffectItemNumber& item, int32_t index) const;
    virtual bool canDrawTrajectory() const;

    const wchar_t* const name;
    // 1 or 2: that many values; -1: one value per section point (two when
    // the item ignores middle points).
    int32_t pointCount;
    std::vector<double> defaultCurve;
    std::vector<double> defaultParams;
    // -1 not offered (cleared when chosen), 0 offered and cleared, 1 offered
    // and set.
    int32_t accelerateOption;
    int32_t decelerateOption;
    // Set when chosen at 1 or more; offered only below 2.
    int32_t ignoreMidOption;
    bool followsSectionFrames;
    bool listedInMenu;
    bool usesTimeCurve;
};

} // namespace Effect
