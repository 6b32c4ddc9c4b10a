#pragma once

#include "edit/Object.h"

#include <memory>

namespace Effect {
class EffectDefine;
class EffectService;
} // namespace Effect

namespace Edit {

// The rules by which an object's effect chain is built and changed:
// element 0 is the input (or the first filter of a filter object, or the
// control effect), element 1 the input's output, then filters in processing
// order. Every check is made before the chain changes, so a refused request
// leaves the object as it was.
class EffectManager {
public:
    explicit EffectManager(Object& object, OutputValues outputValues = OutputValues::Carry);

    Object::EffectPtr setEffectByDefine(Effect::EffectDefine& define);
    Object::EffectPtr setInputEffect(Effect::EffectDefine& define);
    Object::EffectPtr setOutputEffect(Effect::EffectDefine& define);
    Object::EffectPtr setFilterEffect(Effect::EffectDefine& define);
    Object::EffectPtr setControlEffect(Effect::EffectDefine& define);
    // Drops the effects that no longer suit the input and gives an input
    // without output its default output.
    void updateOutputEffect();
    // 1..3 media object (video, audio, both), 4..6 filter object, 7..9
    // stand-alone filter, 9 control.
    int getObjectType() const;

    // Whether an effect of media m may stand behind a first effect of type t.
    static bool isCompatible(uint8_t media, uint8_t type);
    // Whether the control effect of that registry name acts on a layer range.
    static bool isLayerRangeControl(const wchar_t* name);
    // Gives `to` what `from` holds for every item the two share, matched by
    // item name and kind: a number item takes the movement, its flags,
    // parameters and curve and the value at every point, converted to its
    // own step and clamped to its own range; any other item takes the
    // value its text form gives. The hidden flag goes along. `from` is not
    // changed.
    static void carryOverItems(const Effect::EffectBase& from, Effect::EffectBase& to);

private:
    Effect::EffectService& registry() const;
    // After `replacement` took the place of the output `previous`.
    void carryOverOutput(const Object::EffectPtr& previous, Effect::EffectBase& replacement) const;

    Object& object_;
    const OutputValues outputValues_;
};

} // namespace Edit
