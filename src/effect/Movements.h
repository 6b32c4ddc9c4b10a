#pragma once

#include "effect/MovementBase.h"

namespace Effect {

// The built-in movements, registered in this order.

// Holds the first value.
class NoMove : public MovementBase {
public:
    NoMove();
    double getValue(const EffectItemNumber& item, const Render::ObjectSectionTime& section,
                    const Render::RenderObjectContext& context) const override;
};

// The play range of media inputs: two values, of which the value is the
// first; the inputs read the second themselves.
class MovieRange : public MovementBase {
public:
    MovieRange();
    double getValue(const EffectItemNumber& item, const Render::ObjectSectionTime& section,
                    const Render::RenderObjectContext& context) const override;
};

// Straight lines between the points, timed by the sections.
class LinearMove : public MovementBase {
public:
    LinearMove();
    double getValue(const EffectItemNumber& item, const Render::ObjectSectionTime& section,
                    const Render::RenderObjectContext& context) const override;
};

// Straight lines at constant speed along the whole path, timed by the
// object's progress through the time-control curve.
class LinearSpeed : public MovementBase {
public:
    LinearSpeed();
    double getValue(const EffectItemNumber& item, const Render::ObjectSectionTime& section,
                    const Render::RenderObjectContext& context) const override;
    int32_t getCurrentSegment(const EffectItemNumber& item, const Render::ObjectSectionTime& section) const override;
    void getPointPositions(std::vector<double>& out, const Edit::Object& object,
                           const EffectItemNumber& item) const override;
};

// A smooth 3-D curve through the points, timed by the sections.
class InterpolationMove : public MovementBase {
public:
    InterpolationMove();
    double getValue(const EffectItemNumber& item, const Render::ObjectSectionTime& section,
                    const Render::RenderObjectContext& context) const override;
};

// The same curve at constant speed along the whole path.
class InterpolationSpeed : public MovementBase {
public:
    InterpolationSpeed();
    double getValue(const EffectItemNumber& item, const Render::ObjectSectionTime& section,
                    const Render::RenderObjectContext& context) const override;
    int32_t getCurrentSegment(const EffectItemNumber& item, const Render::ObjectSectionTime& section) const override;
    void getPointPositions(std::vector<double>& out, const Edit::Object& object,
                           const EffectItemNumber& item) const override;
};

// Smooth random wandering between the start and end values, a new target
// every interval (the first parameter, in frames).
class RandomMove : public MovementBase {
public:
    RandomMove();
    double getValue(const EffectItemNumber& item, const Render::ObjectSectionTime& section,
                    const Render::RenderObjectContext& context) const override;
    bool canDrawTrajectory() const override;

    // The random path's value for cell k with seed s, before scaling (0..1).
    static double randomUnit(int32_t seed, int64_t cell);
};

// Jumps to the value of each section's starting point.
class TeleportationMove : public MovementBase {
public:
    TeleportationMove();
    double getValue(const EffectItemNumber& item, const Render::ObjectSectionTime& section,
                    const Render::RenderObjectContext& context) const override;
    bool isPointValueUsed(const EffectItemNumber& item, int32_t index) const override;
};

// A start value and an amount per frame.
class SpeedMove : public MovementBase {
public:
    SpeedMove();
    double getValue(const EffectItemNumber& item, const Render::ObjectSectionTime& section,
                    const Render::RenderObjectContext& context) const override;
    bool isPointValueUsed(const EffectItemNumber& item, int32_t index) const override;
};

} // namespace Effect
