/*
 * Holds the common constructor and the fallback answers a movement inherits. The value itself has
 * to come from a derived class, while the segment, point positions, point use and trajectory have
 * defaults that fit a movement tied to the object's own sections.
 */
#include "effect/MovementBase.h"

#include <algorithm>

#include "edit/Object.h"
#include "system/Exception.h"

namespace Effect {

MovementBase::MovementBase(const wchar_t* name, int32_t pointCount, int32_t accelerateOption,
                           int32_t decelerateOption, int32_t ignoreMidOption, bool followsSectionFrames,
                           bool listedInMenu, bool usesTimeCurve)
    : name(name), pointCount(pointCount), accelerateOption(accelerateOption), decelerateOption(decelerateOption),
      ignoreMidOption(ignoreMidOption), followsSectionFrames(followsSectionFrames), listedInMenu(listedInMenu),
      usesTimeCurve(usesTimeCurve)
{
}

MovementBase::~MovementBase() = default;

double MovementBase::getValue(const EffectItemNumber&, const Render::ObjectSectionTime&,
                              const Render::RenderObjectContext&) const
{
    // Not pure virtual: a kind that lacks its own formula can still be constructed and fails when
    // it is evaluated.
    throw System::Exception::message("Effect::MovementBase::getValue", "not implement.");
}

int32_t MovementBase::getCurrentSegment(const EffectItemNumber&, const Render::ObjectSectionTime&) const
{
    return -1;
}

void MovementBase::getPointPositions(std::vector<double>& out, const Edit::Object& object,
                                     const EffectItemNumber&) const
{
    out.clear();
    // At least 1, so an object without length does not divide by zero; as a double it also keeps
    // the division below from truncating. Section starts count from the object's start: 25 in an
    // object of 100 gives 0.25.
    const double length = std::max(object.end - object.start, 1);
    for (int offset : object.sectionStarts)
        out.push_back(offset / length);
}

bool MovementBase::isPointValueUsed(const EffectItemNumber&, int32_t) const
{
    return true;
}

bool MovementBase::canDrawTrajectory() const
{
    return true;
}

} // namespace Effect
