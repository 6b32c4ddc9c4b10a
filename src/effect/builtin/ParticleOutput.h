#pragma once

#include "effect/AnchorEffectBase.h"
#include "effect/EffectItemButton.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemNumberGroup.h"
#include "effect/EffectItemSelect.h"
#include "effect/EffectOf.h"
#include "effect/OutputShaderEffect.h"

#include <cstdint>
#include <memory>

namespace Media {
class VertexList;
}

namespace Effect {

// "パーティクル出力": draws the object's image as a stream of particles
// emitted at a fixed rate from the emitter position, flying off in a spread
// of directions, scaling, fading and spinning with age. Each particle is a
// pure function of its index, its age and the items at its emission frame,
// with its own random sequence seeded by the layer and the object's start:
// any frame renders alone and alike. All particles are one vertex list and
// one draw. Runs on the video object thread; the effect keeps no state.
class ParticleOutput : public EffectOf<ParticleOutput, MoveEffect>, public OutputShaderEffect {
public:
    static constexpr const wchar_t* Name = L"パーティクル出力";
    // Only the newest particles are considered.
    static constexpr int32_t MaxParticles = 10000;

    ParticleOutput();
    void outputVideo(Render::RenderObjectContext& context, Media::RenderBuffer& target, ImagePointer image) override;
    void outputKeptVideo(Render::RenderObjectContext& context, Media::RenderBuffer& target,
                         Media::ResourceBuffer* image) override;
    OutputView getOutputView(Render::RenderObjectContext& context) override;
    EffectDefine* getInputEffect() override;

    // The first random state of particle k of an object.
    static uint64_t seedOf(int32_t layer, int32_t startFrame, int64_t k);
    static uint64_t nextRandom(uint64_t state);

    // Appends particle k, emitted at `emitFrame` and `age` seconds old, to
    // the context's vertex list as `shape` transformed; nothing when it is
    // dead, invisible or of no size.
    void drawParticle(Render::RenderObjectContext& context, const Media::VertexList& shape, int64_t k,
                      double emitFrame, double age);

    EffectItemGroupLabel label{items, L"パーティクル"};
    EffectItemNumber x{items, L"X", 0, -100000, 100000, 0.01};
    EffectItemNumber y{items, L"Y", 0, -100000, 100000, 0.01};
    EffectItemNumber z{items, L"Z", 0, -100000, 100000, 0.01};
    EffectItemNumberGroup position{items, {&x, &y, &z}};
    EffectItemNumber rate{items, L"出力頻度", 20, 0, 500, 0.1};
    EffectItemNumber speed{items, L"出力速度", 400, 0, 20000, 0.1};
    EffectItemNumber acceleration{items, L"加速度", 0, -20000, 20000, 0.1};
    EffectItemNumber direction{items, L"出力方向", 0, -3600, 3600, 0.01};
    EffectItemNumber spread{items, L"拡散角度", 30, 0, 360, 0.01};
    EffectItemNumber transparency{items, L"透過率", 0, 0, 100, 0.01};
    EffectItemNumber fadeSpeed{items, L"透過速度", 0, -200, 200, 0.01};
    EffectItemNumber zoom{items, L"拡大率", 100, 0, 10000, 0.001};
    EffectItemNumber zoomSpeed{items, L"拡大速度", 0, -1000, 1000, 0.001};
    EffectItemNumber angle{items, L"回転角", 0, -3600, 3600, 0.01};
    EffectItemNumber spin{items, L"回転速度", 0, -10, 10, 0.01};
    EffectItemNumber gravity{items, L"重力", 0, -2000, 2000, 0.01};
    EffectItemNumber life{items, L"生存時間", 0, 0, 600, 0.1};
    EffectItemSelect blend;
    EffectItemCheck randomOrigin{items, L"移動範囲の座標からランダムに出力", false};
    EffectItemCheck followDirection{items, L"出力方向の基準を移動方向にする", false};
    EffectItemCheck followRotation{items, L"回転角の基準を移動方向にする", false};
    EffectItemCheck randomSpin{items, L"3Dランダム回転", false};

private:
    void drawParticles(Render::RenderObjectContext& context, Media::RenderBuffer& target, Media::ResourceBuffer* image);
};

} // namespace Effect
