#pragma once

#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectNames.h"

namespace Effect {

// "フレームバッファ": what has been drawn into the frame so far becomes the
// object's image; the frame may be cleared so that what the object draws
// replaces it.
class FrameLoad : public EffectBase {
public:
    static constexpr const wchar_t* Name = EffectName::FrameBuffer;

    FrameLoad();
    std::shared_ptr<EffectBase> createInstance() const override;
    ImagePointer inputVideo(Render::RenderObjectContext& context) override;

    EffectItemCheck keepAlpha{items, L"アルファチャンネルを維持", true};
    EffectItemCheck clearFrame{items, L"フレームバッファをクリア", false};
};

} // namespace Effect
