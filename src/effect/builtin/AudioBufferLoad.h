#pragma once

#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectOf.h"

namespace Effect {

// "オーディオバッファ": the sound mixed into the frame before this object
// becomes the object's sound; the mix may be cleared so that it reaches the
// output only through this object's chain.
class AudioBufferLoad : public EffectOf<AudioBufferLoad> {
public:
    static constexpr const wchar_t* Name = L"オーディオバッファ";

    AudioBufferLoad();
    AudioPointer inputAudio(Render::RenderObjectContext& context) override;

    EffectItemCheck clearBuffer{items, L"オーディオバッファをクリア", true};
};

} // namespace Effect
