#pragma once

#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemColor.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectOf.h"
#include "media/Direct3DService.h"

#include <cstdint>

namespace Effect {

// "発光": makes the bright parts glow. What lies above a luminance
// threshold is extracted (and recoloured when a light colour is set),
// blurred at four shrinking radii with the registered "ぼかし" and added
// onto the image. Unless the size is kept, the image grows by the largest
// radius on every side. The passes are the registry's shared shaders.
class BloomFilter : public EffectOf<BloomFilter>, public Media::Direct3DInstance {
public:
    static constexpr const wchar_t* Name = L"発光";

    BloomFilter();
    ImagePointer filterVideo(Render::RenderObjectContext& context, ImagePointer image) override;

    // Blurs `image` by `radius` (keeping its size when `keep`) and adds it
    // centred onto `target`.
    void addBlurred(Media::ResourceBuffer& target, ImagePointer image, int32_t radius, bool keep);

    EffectItemNumber strength{items, L"強さ", 100, 0, 500, 0.1};
    EffectItemNumber spread{items, L"拡散", 250, 10, 1000, 1};
    EffectItemNumber threshold{items, L"しきい値", 80, 0, 200, 0.1};
    EffectItemNumber spreadSpeed{items, L"拡散速度", 0, 0, 60, 1};
    EffectItemColor lightColor{items, L"光色", 0, EffectItem::KindColorUnset};
    EffectItemCheck fixedSize{items, L"サイズ固定", false};
};

} // namespace Effect
