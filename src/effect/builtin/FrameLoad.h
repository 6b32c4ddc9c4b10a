#pragma once

#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectNames.h"
#include "effect/EffectOf.h"

namespace Effect {

// "フレームバッファ": what has been drawn into the frame so far becomes the
// object's image; the frame may be cleared so that what the object draws
// replaces it.
class FrameLoad : public EffectOf<FrameLoad> {
public:
    static constexpr const wchar_t* Name = EffectName::FrameBuffer;

    FrameLoad();
    ImagePointer inputVideo(Render::RenderObjectContext& context) override;

    EffectItemCheck keepAlpha{items, L"アルファチャンネルを維持", true};
    EffectItemCheck clearFrame{items, L"フレームバッファをクリア", false};
};

} // namespace Effect
