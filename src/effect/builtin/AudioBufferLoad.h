#pragma once

#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"

namespace Effect {

// "オーディオバッファ": the sound mixed into the frame before this object
// becomes the object's sound; the mix may be cleared so that it reaches the
// output only through this object's chain.
class AudioBufferLoad : public EffectBase {
public:
    static constexpr const wchar_t* Name = L"オーディオバッファ";

    AudioBufferLoad();
    std::shared_ptr<EffectBase> createInstance() const override;
    AudioPointer inputAudio(Render::RenderObjectContext& context) override;

    EffectItemCheck clearBuffer{items, L"オーディオバッファをクリア", true};
};

} // namespace Effect
