#pragma once

#include <string>
#include <vector>

#include "effect/EffectItem.h"

namespace Effect {

// The YUV colour space and range of the video input (kind 18). The colour
// space is 0 (automatic) or 1 + the index of an entry of the program's list
// of colour spaces, saved by the entry's name; the range is 0 limited or 1
// full. Text: "", "<name>", "<name>,<range>" or ",<range>".
class EffectItemYUV : public EffectItem {
public:
    // `colorSpaces` is the program's list of colour-space names, which
    // outlives every effect.
    EffectItemYUV(EffectItemList& owner, ItemName name, const std::vector<std::wstring>& colorSpaces);

    PLOMER2_EFFECT_ITEM_VALUE_OVERRIDES

    const std::vector<std::wstring>& colorSpaces;
    int32_t colorSpace = 0;
    int32_t colorRange = 0;

private:
    EffectItemYUV(const EffectItemYUV& source, int);
};

} // namespace Effect
