#pragma once

#include <map>
#include <vector>

#include "effect/EffectItem.h"
#include "effect/NumberList.h"

namespace Edit {
class Object;
}
namespace Render {
class RenderObjectContext;
struct ObjectSectionTime;
} // namespace Render

namespace Effect {

class EffectItemNumberGroup;
class MovementBase;
class MovementDefine;

// A section edit's override for one item: a value in display units and a
// point index (-1 = none).
struct SectionValueOverride {
    double value = 0.0;
    int32_t index = -1;
};
using SectionValueTable = std::map<const EffectItem*, SectionValueOverride>;

// A number that moves over time (kinds 1 and 10): one value per point that
// its movement needs, kept as integers in units of its step.
class EffectItemNumber : public EffectItem {
public:
    enum : uint32_t {
        FlagAccelerate = 1,
        FlagDecelerate = 2,
        FlagIgnoreMidPoints = 4,
    };

    // The anchor target id that stands for every point.
    static constexpr int32_t AllPoints = 100000000;

    // A plain function rather than a closure: every number item of every
    // effect carries one.
    using MovementMenuHook = void (*)(std::vector<MovementDefine*>& movements);

    EffectItemNumber(EffectItemList& owner, ItemName name, double defaultValue, double minimum, double maximum,
                     double step, uint8_t kind = KindNumber);

    PLOMER2_EFFECT_ITEM_VALUE_OVERRIDES
    void fromScriptNumber(const std::string& text) override;
    void fromLegacyString(const std::string& text, const std::wstring& key, const std::wstring& effectName,
                          bool isNumber) override;
    std::shared_ptr<Component::EffectItemBaseControl> createControl(
        Control::LayoutControl& parent, const std::shared_ptr<EffectBase>& effect) override;

    // For movements with a fixed number of values.
    void setMovement(MovementBase* movement);
    int32_t clampValueIndex(int32_t index) const;
    void setValueAt(double value, int32_t index);
    bool addValueAt(double delta, int32_t index);
    // Sets or changes the values a drag on an anchor of that target reaches.
    // `middlePoints` is the object's number of middle points.
    bool applyAtTarget(int32_t targetId, int32_t middlePoints, double amount, bool add);
    int32_t adjustValueCount(int32_t pointCount);
    void updateMovementFlags(const Edit::Object& object);
    const std::vector<double>& getMovementParams();
    void insertSectionValue(int32_t index, const SectionValueTable* table = nullptr);
    void setSectionValue(int32_t index, const SectionValueTable* table = nullptr);

    double getValue(const Render::RenderObjectContext& context) const;
    double getValueAtFrame(const Render::RenderObjectContext& context, int32_t frame) const;
    double getValueAtPosition(const Render::RenderObjectContext& context, double position) const;
    double getPointPosition(const Render::RenderObjectContext& context, double position) const;
    double applyTimeCurve(double progress) const;
    bool isAtEditablePoint(const Render::RenderObjectContext& context) const;
    const EffectItemNumber& getGroupMember(int32_t n) const;
    int32_t getRandomSeed() const;

    // Value k in display units, the index clamped to the list.
    double getPointValue(int32_t index) const;
    double getDefault() const { return static_cast<double>(defaultValue) / scale; }
    // Whether a value edit at a context's position is allowed for an item
    // (or a group) with that many values.
    static bool isEditableAt(const Render::RenderObjectContext& context, size_t valueCount);

    // The members are ordered so that the small ones fill the gaps beside
    // the larger: a project holds millions of number items.
    uint8_t shown = 1;
    std::vector<int32_t> values;
    int32_t defaultValue;
    int32_t minimum;
    int32_t maximum;
    int32_t scale;
    uint32_t flags = 0;
    MovementBase* movement;
    NumberList curve;
    NumberList params;
    EffectItemNumberGroup* group = nullptr;
    MovementMenuHook movementMenuHook = nullptr;
    const wchar_t* zeroText = nullptr;

protected:
    EffectItemNumber(const EffectItemNumber& source, int);

private:
    int32_t toStored(double value) const;
    int32_t clampStored(int64_t value) const;
};

// Rounds to the nearest integer, halves away from zero; 0 for a value that is
// not finite or lies outside the 32-bit range.
int32_t roundToInt(double value);

// A stored value as its fixed-point text with as many decimals as the scale
// has powers of ten.
std::string formatStoredValue(int32_t stored, int32_t scale);

} // namespace Effect
