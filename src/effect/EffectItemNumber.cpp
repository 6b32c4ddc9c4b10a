/*
 * Animates a number over an object's length. The points are kept as integers in units of 1/scale,
 * and the movement computes the value at a moment from them, the flags, the curve and the
 * parameters. How many points there are depends on the movement and on FlagIgnoreMidPoints, so
 * both must be set before adjustValueCount runs, and values are written by index only after that.
 * The text form carries the same state and is read back in the order it was written.
 */
#include "effect/EffectItemNumber.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "edit/Object.h"
#include "effect/EffectItemNumberGroup.h"
#include "effect/ItemCast.h"
#include "effect/KnownMovements.h"
#include "effect/MovementBase.h"
#include "render/RenderObjectContext.h"
#include "system/Exception.h"
#include "system/Interpolation.h"
#include "system/Strings.h"

namespace Effect {

namespace {

// The whole object as one section, for items that ignore middle points.
Render::ObjectSectionTime wholeObjectSection(const Edit::Object& object, double position)
{
    Render::ObjectSectionTime record;
    record.index = 0;
    record.count = 1;
    record.time = position - object.start;
    // At least 1, so that an object whose start and end are the same frame doesn't divide by zero.
    // With start 10, end 20 and position 15, time is 5 and progress 0.5.
    record.length = std::max(object.end - object.start, 1);
    record.progress = record.time / record.length;
    return record;
}

const Edit::Object& boundObject(const Render::RenderObjectContext& context, const char* place)
{
    if (!context.object)
        throw System::Exception::message(place, "no object bound to the render context.");
    return *context.object;
}

std::string formatParameter(double value)
{
    // Six decimals are kept, so a parameter of 0.0000001 is saved as zero.
    std::string text = System::String::formatNarrow("%f", value);
    System::String::trimZeroFraction(text);
    return text;
}

void appendNumbers(std::string& text, const std::vector<double>& numbers)
{
    // The bar opens a new part of the text; fromString splits on it before it looks at commas.
    text += '|';
    for (size_t i = 0; i < numbers.size(); ++i) {
        if (i)
            text += ',';
        text += formatParameter(numbers[i]);
    }
}

std::vector<double> parseNumbers(const std::string& text)
{
    std::vector<double> numbers;
    for (const std::string& field : System::String::split(text, ','))
        numbers.push_back(System::String::toDouble(field));
    return numbers;
}

} // namespace

int32_t roundToInt(double value)
{
    // Converting NaN, an infinity or a number beyond int32_t with a cast would be undefined. All
    // of these give 0, not the nearest limit, and callers that clamp do so from that 0.
    if (!std::isfinite(value))
        return 0;
    const double rounded = std::round(value);
    if (rounded < static_cast<double>(std::numeric_limits<int32_t>::min()) ||
        rounded > static_cast<double>(std::numeric_limits<int32_t>::max()))
        return 0;
    return static_cast<int32_t>(rounded);
}

std::string formatStoredValue(int32_t stored, int32_t scale)
{
    // Counts how often scale divides by ten: 100 gives 2 decimals, 1 gives none. The digits of the
    // stored integer are written unchanged, so scale has to be a power of ten for the text to
    // match the value.
    int decimals = 0;
    for (int64_t s = scale; s >= 10; s /= 10)
        ++decimals;
    // Written from the last digit back, in a buffer of the stack: every
    // number item of a project is formatted on each save. At least one digit
    // stands before the point.
    char buffer[32];
    char* const end = buffer + sizeof buffer;
    char* at = end;
    // Widened first, because the lowest int32_t has no positive counterpart in 32 bits.
    int64_t magnitude = std::abs(static_cast<int64_t>(stored));
    int written = 0;
    // For stored -5 at scale 100 this writes 5, 0, the point and another 0 from right to left; the
    // sign then makes it "-0.05". The test on written keeps the loop going after magnitude has
    // reached 0. Without decimals no point is set, and 0 becomes "0".
    do {
        *--at = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
        if (++written == decimals)
            *--at = '.';
    } while (magnitude > 0 || written <= decimals);
    if (stored < 0)
        *--at = '-';
    return std::string(at, end);
}

EffectItemNumber::EffectItemNumber(EffectItemList& owner, ItemName name, double defaultValue, double minimum,
                                   double maximum, double step, uint8_t kind)
    : EffectItem(owner, kind, std::move(name)), defaultValue(roundToInt(defaultValue / step)),
      minimum(roundToInt(minimum / step)), maximum(roundToInt(maximum / step)), scale(roundToInt(1.0 / step)),
      movement(nullptr)
{
    // A step of 4 rounds 1 / 4 down to 0, and a step of 0 gives an infinity that roundToInt also
    // turns into 0. getPointValue divides by scale, so it must stay positive.
    if (scale <= 0)
        scale = 1;
    // values is still empty at this point; this call gives it its first entries.
    setMovement(Effect::defaultMovement());
}

// The group is taken over as it is. getGroupMember looks for the item's own address among the
// members, so a clone that is not listed there answers with itself.
EffectItemNumber::EffectItemNumber(const EffectItemNumber& source, int)
    : EffectItem(source, 0), shown(source.shown), values(source.values), defaultValue(source.defaultValue),
      minimum(source.minimum), maximum(source.maximum), scale(source.scale), flags(source.flags),
      movement(source.movement), curve(source.curve), params(source.params), group(source.group),
      movementMenuHook(source.movementMenuHook), zeroText(source.zeroText)
{
}

void EffectItemNumber::copyValue(const EffectItem& other)
{
    const auto& item = itemCast<EffectItemNumber>(other, "Effect::EffectItemNumber::copyValue");
    // The point values, limits, scale and movement settings travel together, since the stored
    // integers mean nothing without their scale. shown, group, movementMenuHook and zeroText
    // remain the receiver's.
    values = item.values;
    defaultValue = item.defaultValue;
    minimum = item.minimum;
    maximum = item.maximum;
    scale = item.scale;
    movement = item.movement;
    curve = item.curve;
    params = item.params;
    flags = item.flags;
}

bool EffectItemNumber::isEqual(const EffectItem& other) const
{
    const auto* item = itemCastIf<EffectItemNumber>(other);
    return item && item->values == values && item->defaultValue == defaultValue && item->minimum == minimum &&
           item->maximum == maximum && item->scale == scale && item->movement == movement && item->curve == curve &&
           item->params == params && item->flags == flags;
}

std::unique_ptr<EffectItem> EffectItemNumber::clone() const
{
    return std::unique_ptr<EffectItem>(new EffectItemNumber(*this, 0));
}

int32_t EffectItemNumber::clampStored(int64_t value) const
{
    // std::clamp is undefined when the lower bound exceeds the upper one, hence the raised
    // maximum: with minimum 10 and maximum 5 the result is 10. The 64-bit argument lets callers
    // pass a sum that would overflow int32_t.
    return static_cast<int32_t>(std::clamp<int64_t>(value, minimum, std::max(minimum, maximum)));
}

int32_t EffectItemNumber::toStored(double value) const
{
    return clampStored(roundToInt(value * scale));
}

void EffectItemNumber::setMovement(MovementBase* target)
{
    // Flags, curve and parameters are not touched. A positive pointCount cuts values at the end or
    // fills up with the default, unlike adjustValueCount, which keeps the end value. Other counts
    // leave the values alone, apart from making sure there is one.
    movement = target;
    if (target && target->pointCount > 0)
        values.resize(static_cast<size_t>(target->pointCount), defaultValue);
    if (values.empty())
        values.push_back(defaultValue);
}

int32_t EffectItemNumber::clampValueIndex(int32_t index) const
{
    // With three values, index -4 gives 0 and 7 gives 2. An empty list has no index to fall back
    // on, so it throws.
    if (values.empty())
        throw System::Exception::message("Effect::EffectItemNumber::clampValueIndex", "item value index out of range.");
    if (index <= 0)
        return 0;
    const auto last = static_cast<int32_t>(values.size()) - 1;
    return std::min(index, last);
}

double EffectItemNumber::getPointValue(int32_t index) const
{
    return static_cast<double>(values[static_cast<size_t>(clampValueIndex(index))]) / scale;
}

void EffectItemNumber::setValueAt(double value, int32_t index)
{
    // An index outside the list is ignored here, whereas getPointValue falls back to the nearest
    // point. fromString relies on this when the text has more numbers than the movement keeps.
    if (index < 0 || static_cast<size_t>(index) >= values.size())
        return;
    values[static_cast<size_t>(index)] = toStored(value);
}

bool EffectItemNumber::addValueAt(double delta, int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= values.size())
        return false;
    int32_t& stored = values[static_cast<size_t>(index)];
    // The sum is taken in 64 bits and clamped before it is stored. With a maximum of 100, adding
    // 10 to a stored 95 gives 100 and true; adding again changes nothing and gives false.
    const int32_t next = clampStored(static_cast<int64_t>(stored) + roundToInt(delta * scale));
    const bool changed = next != stored;
    stored = next;
    return changed;
}

bool EffectItemNumber::applyAtTarget(int32_t targetId, int32_t middlePoints, double amount, bool add)
{
    // Works on stored integers, so an amount too small to move the value by one unit reports no
    // change. The index must already be valid, as values is read directly here.
    auto apply = [&](int32_t index) {
        if (add)
            return addValueAt(amount, index);
        const int32_t before = values[static_cast<size_t>(index)];
        setValueAt(amount, index);
        return values[static_cast<size_t>(index)] != before;
    };
    bool changed = false;
    if (targetId == AllPoints) {
        // Points the movement doesn't use are skipped, and apply runs for the others even once
        // changed is true.
        for (int32_t i = 0; i < static_cast<int32_t>(values.size()); ++i)
            if (movement->isPointValueUsed(*this, i))
                changed |= apply(i);
        return changed;
    }
    int32_t index;
    // A lone value stands for the whole object, so whichever single point is asked for, it is the
    // one edited.
    if (values.size() < 2 || targetId <= 0) {
        index = 0;
    } else if (targetId <= middlePoints) {
        // A middle point can be addressed only when there is one value per point: with 2 middle
        // points that takes 4 values. An item holding just start and end is left unchanged.
        if (values.size() != static_cast<size_t>(middlePoints) + 2)
            return false;
        index = targetId;
    } else {
        index = static_cast<int32_t>(values.size()) - 1;
    }
    if (!movement->isPointValueUsed(*this, index))
        return false;
    return apply(index);
}

int32_t EffectItemNumber::adjustValueCount(int32_t pointCount)
{
    int32_t target = movement->pointCount;
    // A negative pointCount stands for one value per point of the object, or just start and end
    // when middle points are ignored.
    if (target < 0)
        target = (flags & FlagIgnoreMidPoints) ? 2 : pointCount;
    target = std::max(target, 1);
    if (values.empty())
        values.push_back(defaultValue);
    // Removes the entry before the last, so the end value survives: going to 2, {1, 2, 3, 4}
    // becomes {1, 2, 4} and then {1, 4}. Going on to 1 drops the start and leaves {4}.
    while (static_cast<int32_t>(values.size()) > target)
        values.erase(values.end() - 2);
    // Growing repeats the last value, so {1, 4} becomes {1, 4, 4}.
    while (static_cast<int32_t>(values.size()) < target)
        values.push_back(values.back());
    return static_cast<int32_t>(values.size());
}

void EffectItemNumber::updateMovementFlags(const Edit::Object& object)
{
    // The middle points plus the start and the end.
    const auto points = static_cast<int32_t>(object.sectionStarts.size()) + 2;
    auto setBit = [&](uint32_t bit, bool on) {
        const uint32_t next = on ? (flags | bit) : (flags & ~bit);
        if (next != flags) {
            flags = next;
            adjustValueCount(points);
        }
    };
    // These bits follow the options of the movement, which must therefore be assigned before this
    // call; other bits in flags are kept. The count is adjusted after each changed bit, since
    // FlagIgnoreMidPoints decides how many values a movement with a negative pointCount has.
    setBit(FlagAccelerate, movement->accelerateOption == 1);
    setBit(FlagDecelerate, movement->decelerateOption == 1);
    setBit(FlagIgnoreMidPoints, movement->ignoreMidOption >= 1);
    // A new movement may keep another number of values even when no flag
    // changed (a fixed value to one per point).
    adjustValueCount(points);
    // Replaces the curve and parameters the item had, so edits to them are lost when this runs.
    curve = movement->defaultCurve;
    params = movement->defaultParams;
}

const std::vector<double>& EffectItemNumber::getMovementParams()
{
    // Only the number of parameters is compared. A list of another length is replaced as a whole
    // by the defaults, not filled up.
    if (params.size() != movement->defaultParams.size())
        params = movement->defaultParams;
    return params;
}

void EffectItemNumber::insertSectionValue(int32_t index, const SectionValueTable* table)
{
    // With a fixed number of values, or with middle points ignored, no value belongs to the new
    // point.
    if (movement->pointCount >= 0 || (flags & FlagIgnoreMidPoints))
        return;
    int32_t value = defaultValue;
    // The new value goes in front of this position, and the clamp to the last index keeps the end
    // value last: {0, 100} with index 0, or with index 5, becomes {0, v, 100}.
    int32_t position = clampValueIndex(index + 1);
    if (table) {
        auto found = table->find(this);
        if (found != table->end()) {
            // Table values are in the item's own units and need scaling and clamping; defaultValue
            // is already stored that way. An index of -1 in the table keeps the position worked
            // out above.
            value = toStored(found->second.value);
            if (found->second.index != -1)
                position = clampValueIndex(found->second.index + 1);
        }
    }
    values.insert(values.begin() + position, value);
}

void EffectItemNumber::setSectionValue(int32_t index, const SectionValueTable* table)
{
    if (movement->pointCount >= 0 || (flags & FlagIgnoreMidPoints))
        return;
    int32_t value = defaultValue;
    if (table) {
        auto found = table->find(this);
        if (found != table->end())
            value = toStored(found->second.value);
    }
    // Overwrites the point instead of inserting one, and takes only the value from the table, not
    // its index.
    values[static_cast<size_t>(clampValueIndex(index))] = value;
}

double EffectItemNumber::getValue(const Render::RenderObjectContext& context) const
{
    // The context's section time is already split at the middle points. An item that ignores them
    // needs a record over the whole object, and only that path requires a bound object.
    if (!(flags & FlagIgnoreMidPoints))
        return movement->getValue(*this, context.sectionTime, context);
    const auto record = wholeObjectSection(boundObject(context, "Effect::EffectItemNumber::getValue"), context.time);
    return movement->getValue(*this, record, context);
}

double EffectItemNumber::getValueAtFrame(const Render::RenderObjectContext& context, int32_t frame) const
{
    return getValueAtPosition(context, frame);
}

double EffectItemNumber::getValueAtPosition(const Render::RenderObjectContext& context, double position) const
{
    const Edit::Object& object = boundObject(context, "Effect::EffectItemNumber::getValueAtPosition");
    Render::ObjectSectionTime record;
    if (flags & FlagIgnoreMidPoints)
        record = wholeObjectSection(object, position);
    else
        Render::getObjectSectionTime(record, object, static_cast<int32_t>(position), position);
    return movement->getValue(*this, record, context);
}

double EffectItemNumber::getPointPosition(const Render::RenderObjectContext& context, double position) const
{
    const Edit::Object& object = boundObject(context, "Effect::EffectItemNumber::getPointPosition");
    // Runs from 0 at the start to 1 at the end: with start 10 and end 30, position 15 gives 0.25.
    if (flags & FlagIgnoreMidPoints)
        return (position - object.start) / std::max(object.end - object.start, 1);
    Render::ObjectSectionTime record;
    Render::getObjectSectionTime(record, object, static_cast<int32_t>(position), position);
    // The whole part is the section and the fraction is the way through it: 5 frames into section
    // 1 of length 20 gives 1.25.
    return record.index + record.time / record.length;
}

double EffectItemNumber::applyTimeCurve(double x) const
{
    // Without a usable curve, time passes unchanged. A curve is read in groups of four numbers, so
    // another length counts as no curve.
    if (!movement->usesTimeCurve || curve.size() < 4 || curve.size() % 4 != 0)
        return x;
    constexpr double tolerance = 0.000001;
    if (curve.size() == 4) {
        // The four numbers are handle offsets, the first pair from (0, 0) and the second back from
        // (1, 1). The curve {0.25, 0.1, 0.25, 0.1} has its control points at (0.25, 0.1) and
        // (0.75, 0.9). The parameter t is solved from x first, then y is computed from t.
        const double c0 = curve[0], c1 = curve[1], c2 = curve[2], c3 = curve[3];
        const double t = System::Interpolation::solveBezierTime(0.0, c0, 1.0 - c2, 1.0, x, tolerance);
        return System::Interpolation::cubicBezier(0.0, c1, 1.0 - c3, 1.0, t);
    }
    const size_t keys = curve.size() / 4;
    auto key = [&](size_t i, size_t field) { return curve[i * 4 + field]; };
    // Takes the first segment whose end reaches x, which requires the keys to be in ascending
    // order of x.
    for (size_t i = 0; i + 1 < keys; ++i) {
        if (key(i + 1, 0) < x)
            continue;
        // A key is x, y and one handle offset used on both sides, added when leaving the key and
        // subtracted when arriving. The key {0.5, 0.6, 0.1, 0.2} has handles at (0.4, 0.4) and
        // (0.6, 0.8).
        const double x0 = key(i, 0), y0 = key(i, 1), a0 = key(i, 2), b0 = key(i, 3);
        const double x1 = key(i + 1, 0), y1 = key(i + 1, 1), a1 = key(i + 1, 2), b1 = key(i + 1, 3);
        const double t = System::Interpolation::solveBezierTime(x0, x0 + a0, x1 - a1, x1, x, tolerance);
        return System::Interpolation::cubicBezier(y0, y0 + b0, y1 - b1, y1, t);
    }
    // Past the last key its y is held.
    return key(keys - 1, 1);
}

bool EffectItemNumber::isEditableAt(const Render::RenderObjectContext& context, size_t valueCount)
{
    const Render::ObjectSectionTime& section = context.sectionTime;
    const int32_t middlePoints = section.count - 1;
    int32_t point = -1;
    // Sections are recognised by their start, so the end of the object, where none starts, is
    // tested by its frame.
    if (context.object && context.frame == context.object->end)
        point = section.count;
    else if (section.time == 0.0)
        point = section.index;
    // Between points only a value that holds for the whole object can be edited.
    if (point < 0)
        return valueCount < 2;
    if (point == 0 || point == section.count)
        return true;
    // At a middle point the values must be one for all or one per point. Three sections have 2
    // middle points, so 4 values pass and 2 do not.
    return valueCount <= 1 || valueCount == static_cast<size_t>(middlePoints) + 2;
}

bool EffectItemNumber::isAtEditablePoint(const Render::RenderObjectContext& context) const
{
    return isEditableAt(context, values.size());
}

const EffectItemNumber& EffectItemNumber::getGroupMember(int32_t n) const
{
    // Falls back to the item itself when there is no linked group, so the caller always gets a
    // valid reference.
    if (!group || !group->linked || group->members.empty())
        return *this;
    const auto& members = group->members;
    const auto found = std::find(members.begin(), members.end(), this);
    if (found == members.end())
        return *this;
    const auto size = static_cast<int64_t>(members.size());
    // Counts n steps on from this item, wrapping both ways. The remainder of a negative number is
    // negative in C++: from the first of three members, n = -1 gives -1, and adding the size gives
    // 2.
    int64_t position = ((found - members.begin()) + static_cast<int64_t>(n)) % size;
    if (position < 0)
        position += size;
    const EffectItemNumber* member = members[static_cast<size_t>(position)];
    // A member that moves differently can't stand in for this one.
    if (member->movement != movement || member->flags != flags)
        return *this;
    return *member;
}

int32_t EffectItemNumber::getRandomSeed() const
{
    // A 64-bit FNV-1a hash of the name, mixed below with scale and limits. Items with the same
    // name, scale and limits get the same seed, and changing the mixing would change the seeds of
    // existing items.
    uint64_t h = 0xcbf29ce484222325ULL;
    auto mix = [&h](uint8_t byte) {
        h ^= byte;
        h *= 0x100000001b3ULL;
    };
    auto unit = [&mix](uint32_t u) {
        mix(static_cast<uint8_t>(u));
        mix(static_cast<uint8_t>(u >> 8));
    };
    for (wchar_t c : name) {
        const auto code = static_cast<uint32_t>(c);
        // Characters beyond 16 bits are hashed as their UTF-16 surrogate pair, so the seed doesn't
        // depend on the width of wchar_t: 0x1F600 is fed in as 0xD83D and 0xDE00.
        if (code >= 0x10000) {
            const uint32_t v = code - 0x10000;
            unit(0xD800 + (v >> 10));
            unit(0xDC00 + (v & 0x3FF));
        } else {
            unit(code);
        }
    }
    const auto uscale = static_cast<uint32_t>(scale);
    const auto umax = static_cast<uint32_t>(maximum);
    const auto umin = static_cast<uint32_t>(minimum);
    // Unsigned, so that the shifts may drop high bits and negative limits wrap in a defined way.
    const uint32_t seed = (((uscale << 8) ^ umax) << 8) ^ static_cast<uint32_t>(h >> 32) ^ umin ^
                          static_cast<uint32_t>(h & 0xFFFFFFFFu);
    return static_cast<int32_t>(seed);
}

std::string EffectItemNumber::toString() const
{
    // Without movement the first value is the whole text; flags, parameters and curve are not
    // written.
    if (movement == KnownMovements::noMove || !movement)
        return formatStoredValue(values.empty() ? defaultValue : values.front(), scale);
    std::string text;
    // Values come first, then the movement's name and the flags. With scale 100, values {0,
    // 10000}, a movement named M and flags 0 the text is "0.00,100.00,M,0".
    for (int32_t value : values) {
        text += formatStoredValue(value, scale);
        text += ',';
    }
    text += System::toUtf8(movement->name);
    text += ',';
    text += std::to_string(flags);
    // Parameters go before the curve, the order in which fromString assigns the parts.
    if (!params.empty())
        appendNumbers(text, params);
    if (!curve.empty())
        appendNumbers(text, curve);
    return text;
}

void EffectItemNumber::fromString(const std::string& text)
{
    auto setSingleValue = [&] {
        // Parsed before the item is changed. The default movement and cleared flags must be in
        // place before the count is adjusted, and the value is written last.
        const double value = System::String::toDouble(text);
        movement = Effect::defaultMovement();
        curve.clear();
        flags = 0;
        adjustValueCount(1);
        setValueAt(value, 0);
    };
    // One value without a movement (no field separator): by far the most
    // common text, read without cutting it up.
    if (text.find(',') == std::string::npos)
        return setSingleValue();
    // Everything is read before anything changes, so a text that fails
    // anywhere leaves the item as it was.
    const std::vector<std::string> parts = System::String::split(text, '|');
    const std::vector<std::string> fields = System::String::split(parts.front(), ',');
    // Reached when the only commas stand behind a bar.
    if (fields.size() < 2)
        return setSingleValue();
    // The last two fields are the movement's name and the flags. "0.00,100.00,M,0" has four
    // fields, so n is 2 and the name is field 2.
    const auto n = static_cast<int32_t>(fields.size()) - 2;
    if (n < 1)
        throw System::Exception::message("Effect::EffectItemNumber::fromString", "invalid effect parameter.");
    MovementBase* nextMovement = Effect::findMovementByName(System::fromUtf8(fields[static_cast<size_t>(n)]));
    const auto nextFlags = static_cast<uint32_t>(std::stoi(fields.back()));
    std::vector<double> numbers;
    numbers.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        numbers.push_back(System::String::toDouble(fields[static_cast<size_t>(i)]));
    std::vector<double> nextParams, nextCurve;
    size_t part = 1;
    if (parts.size() >= 2) {
        // The movement decides what the first part after the bar is: its parameters if it has
        // default ones, otherwise the curve.
        if (!nextMovement->defaultParams.empty()) {
            nextParams = parseNumbers(parts[1]);
            part = 2;
        }
        if (nextMovement->usesTimeCurve && part < parts.size())
            nextCurve = parseNumbers(parts[part]);
    }

    movement = nextMovement;
    curve = std::move(nextCurve);
    params = std::move(nextParams);
    flags = nextFlags;
    // Needs the new movement and flags. n serves as the point count for a movement with one value
    // per point; one with a fixed count keeps its own number, and setValueAt ignores the surplus.
    adjustValueCount(n);
    for (int32_t i = 0; i < n; ++i)
        setValueAt(numbers[static_cast<size_t>(i)], i);
}

void EffectItemNumber::fromScriptNumber(const std::string& text)
{
    fromString(text);
}

void EffectItemNumber::fromLegacyString(const std::string& text, const std::wstring&, const std::wstring&, bool)
{
    // Legacy track texts (start, end, track mode) share the leading fields
    // of the current form; they are read as they stand.
    fromString(text);
}

std::shared_ptr<Component::EffectItemBaseControl> EffectItemNumber::createControl(
    Control::LayoutControl& parent, const std::shared_ptr<EffectBase>& effect)
{
    // A hidden item has no row, so the pointer is null.
    if (!shown)
        return {};
    return makeControl(ItemControlKind::Number, parent, effect);
}

} // namespace Effect
