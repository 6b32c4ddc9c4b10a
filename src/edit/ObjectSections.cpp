// Section points of an object and the value snapshots that keep the number
// items of its effects in step with them.
#include "edit/Object.h"

#include "effect/EffectBase.h"
#include "effect/EffectItemNumber.h"
#include "effect/MovementBase.h"
#include "render/ObjectSectionTime.h"
#include "render/RenderObjectContext.h"

#include <algorithm>

namespace Edit {

namespace {

// Walks the chain in order, skips null effects and items of other types, and passes each number
// item by reference so that the visitor can change it.
template <typename Visit>
void forEachNumberItem(const std::vector<Object::EffectPtr>& effects, Visit visit)
{
    for (const auto& effect : effects)
        if (effect)
            for (Effect::EffectItem* item : effect->items)
                if (auto* number = dynamic_cast<Effect::EffectItemNumber*>(item))
                    visit(*number);
}

// True for items whose value list runs parallel to the section points; deleteSection removes a
// value from these alone. An item without a movement, or one that ignores mid points, is left out.
bool keepsOneValuePerPoint(const Effect::EffectItemNumber& item)
{
    return item.movement && item.movement->pointCount < 0 && !(item.flags & Effect::EffectItemNumber::FlagIgnoreMidPoints);
}

} // namespace

// Only the value is carried over; a curve position in the map is dropped.
Effect::SectionValueTable toSectionValueTable(const ItemValueMap& values)
{
    Effect::SectionValueTable table;
    for (const auto& [item, value] : values)
        table[item] = Effect::SectionValueOverride{value.value, -1};
    return table;
}

// Values belong to points, and there is one more point than sections: three sections need four
// values.
void Object::setEffectSectionCount(const std::vector<Effect::EffectItem*>& items, int sections)
{
    for (Effect::EffectItem* item : items)
        if (auto* number = dynamic_cast<Effect::EffectItemNumber*>(item))
            number->adjustValueCount(sections + 1);
}

// Splits the section at the frame, moving the new point inside it where needed. For a section with
// first frame 100 and measure 50 in an object starting at 100, frame 120 stores 20, frame 100 is
// moved to 101 and stores 1, and a frame past the section is limited to 149 and stores 49.
void Object::createSection(int frame, const Effect::SectionValueTable* snapshot)
{
    // A section measuring less than 2 has no room for a point after its first frame, so the search
    // moves on to later sections. If none is long enough, nothing changes.
    int j = findSectionIndex(frame);
    while (j < sectionCount() && sectionMeasure(j) < 2)
        ++j;
    if (j >= sectionCount())
        return;
    const int g = sectionFirstFrame(j);
    if (g >= frame)
        frame = g + 1;
    const int c = g + sectionMeasure(j);
    // Points are stored relative to the object's start, and inserting at j keeps them in order.
    sectionStarts.insert(sectionStarts.begin() + j, std::min(frame, c - 1) - start);
    forEachNumberItem(effects, [&](Effect::EffectItemNumber& item) { item.insertSectionValue(j, snapshot); });
}

// Point 0 and the last point are the object's ends and cannot be deleted. With section starts 20
// and 50 and four values, deleting point 1 removes the 20 and the value at index 1.
void Object::deleteSection(int point)
{
    if (point < 1 || point > static_cast<int>(sectionStarts.size()))
        return;
    // Check every item first: an item without values refuses, and the
    // object must then stay as it was.
    forEachNumberItem(effects, [&](Effect::EffectItemNumber& item) {
        if (keepsOneValuePerPoint(item))
            item.clampValueIndex(point);
    });
    sectionStarts.erase(sectionStarts.begin() + (point - 1));
    forEachNumberItem(effects, [&](Effect::EffectItemNumber& item) {
        if (keepsOneValuePerPoint(item))
            item.values.erase(item.values.begin() + item.clampValueIndex(point));
    });
}

// The items are those of this object, while layer, frames and sections come from the target. Items
// without a movement get no entry in the result.
ItemValueMap Object::getItemValuesAtFrame(const std::shared_ptr<Object>& target, int frame, bool interpolate) const
{
    ItemValueMap result;
    Render::RenderObjectContext context;
    context.frame = frame;
    context.time = frame;
    context.layer = target->layer;
    context.bindObject(target);
    // Describes the target as a single section, for items that ignore mid points. The length is at
    // least 1, so an object with equal start and end does not divide by zero.
    Render::ObjectSectionTime whole;
    whole.index = 0;
    whole.count = 1;
    whole.time = frame - target->start;
    whole.length = std::max(target->end - target->start, 1);
    whole.progress = whole.time / whole.length;

    forEachNumberItem(effects, [&](Effect::EffectItemNumber& item) {
        const Render::ObjectSectionTime& time =
            (item.flags & Effect::EffectItemNumber::FlagIgnoreMidPoints) ? whole : context.sectionTime;
        if (!item.movement)
            return;
        ItemValue value;
        // Movements without a time curve are always asked for their value. For the others,
        // interpolate replaces the curve by a straight line between the two neighbouring points;
        // otherwise the curve's value is taken together with its position.
        if (!item.movement->usesTimeCurve) {
            value.value = item.movement->getValue(item, time, context);
        } else if (interpolate) {
            const auto count = static_cast<int32_t>(item.values.size());
            const int32_t g = item.clampValueIndex(context.sectionTime.index);
            const double a = item.getPointValue(g);
            // At the last value both ends are the same, so the result stays constant. With a of
            // 10, b of 30 and t of 0.25 the value is 15.
            const double b = item.getPointValue(std::min(g + 1, count - 1));
            const double t = context.sectionTime.time / std::max(context.sectionTime.length, 1);
            value.value = a + (b - a) * t;
        } else {
            value.value = item.movement->getValue(item, time, context);
            value.curvePosition = item.getPointPosition(context, frame);
        }
        result[&item] = value;
    });
    return result;
}

// Reads the values at a point counted in the reference object's sections. The result is keyed by
// this object's items or, if other is given, by the items at the corresponding places in its
// chain.
ItemValueMap Object::getItemValuesAtPoint(const Object& reference, int point, const Object* other) const
{
    ItemValueMap result;
    const int referencePoints = static_cast<int>(reference.sectionStarts.size());
    for (size_t e = 0; e < effects.size(); ++e) {
        if (!effects[e])
            continue;
        Effect::EffectBase* otherEffect = nullptr;
        if (other) {
            if (e >= other->effects.size() || !other->effects[e])
                continue;
            otherEffect = other->effects[e].get();
        }
        // Positions count only the items that found a number item in the
        // other object.
        size_t position = 0;
        for (Effect::EffectItem* item : effects[e]->items) {
            auto* number = dynamic_cast<Effect::EffectItemNumber*>(item);
            if (!number)
                continue;
            const int n = static_cast<int>(number->values.size());
            int g = 0;
            // With two section starts in the reference the points run from 0 to 3. An item with
            // four values uses the point as its index. An item with two values gives its first one
            // for points 1 and 2 and its last one for point 3.
            if (n >= 2 && point > 0) {
                if (point >= referencePoints + 1)
                    g = n - 1;
                else if (n == referencePoints + 2)
                    g = point;
            }
            // The upper bound is kept at 0 or more because std::clamp needs it not to be below the
            // lower one, even for an item without values.
            g = std::clamp(g, 0, std::max(n - 1, 0));
            const double value = number->getPointValue(g);
            if (!otherEffect) {
                result[number].value = value;
                continue;
            }
            Effect::EffectItemNumber* target = nullptr;
            size_t seen = 0;
            // Finds the number item with the same ordinal, passing over items of other types in
            // the other effect.
            for (Effect::EffectItem* candidate : otherEffect->items)
                if (auto* candidateNumber = dynamic_cast<Effect::EffectItemNumber*>(candidate)) {
                    if (seen == position) {
                        target = candidateNumber;
                        break;
                    }
                    ++seen;
                }
            if (!target)
                continue;
            result[target].value = value;
            ++position;
        }
    }
    return result;
}

} // namespace Edit
