#pragma once

#include "effect/EffectBase.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemNumberGroup.h"
#include "effect/EffectNames.h"
#include "effect/EffectOf.h"

#include <array>
#include <cstdint>

namespace Effect {

class EffectItemColor;

// "拡張色設定": leaves the image as it is; its colour replaces, in order,
// the colour items of the effect in front of it (one "拡張色設定" in a row
// per colour item).
class ExpandedColorFilter : public EffectOf<ExpandedColorFilter> {
public:
    static constexpr const wchar_t* Name = EffectName::ExpandedColor;

    ExpandedColorFilter();
    ImagePointer filterVideo(Render::RenderObjectContext& context, ImagePointer image) override;

    // The colour the context's object gives `item` (see the class); false
    // when the item keeps its own.
    static bool getItemColor(const Render::RenderObjectContext& context, const EffectItemColor& item,
                             std::array<uint8_t, 3>& rgb);

    EffectItemNumber red{items, L"R", 255, 0, 255, 1};
    EffectItemNumber green{items, L"G", 255, 0, 255, 1};
    EffectItemNumber blue{items, L"B", 255, 0, 255, 1};
    EffectItemNumberGroup color{items, {&red, &green, &blue}};
};

} // namespace Effect
