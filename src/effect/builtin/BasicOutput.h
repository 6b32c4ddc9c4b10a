#pragma once

#include "effect/AnchorEffectBase.h"
#include "effect/EffectItemButton.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemNumberGroup.h"
#include "effect/EffectItemSelect.h"
#include "effect/EffectNames.h"
#include "effect/EffectOf.h"
#include "effect/SharedLists.h"
#include "effect/OutputAudioEffect.h"
#include "effect/OutputShaderEffect.h"

namespace Effect {

// The standard drawing of an image: position, centre, rotation, scale,
// aspect, transparency and blend mode, in 2-D or through a camera. The
// common part of "標準描画" and "映像再生".
class BasicOutput : public MoveEffect, public OutputShaderEffect {
public:
    BasicOutput(const wchar_t* name, uint8_t media);

    void outputVideo(Render::RenderObjectContext& context, Media::RenderBuffer& target, ImagePointer image) override;
    void outputKeptVideo(Render::RenderObjectContext& context, Media::RenderBuffer& target,
                         Media::ResourceBuffer* image) override;
    OutputView getOutputView(Render::RenderObjectContext& context) override;

    EffectItemGroupLabel drawLabel{items, L"描画"};
    EffectItemNumber x{items, L"X", 0, -100000, 100000, 0.01};
    EffectItemNumber y{items, L"Y", 0, -100000, 100000, 0.01};
    EffectItemNumber z{items, L"Z", 0, -100000, 100000, 0.01};
    EffectItemNumberGroup position{items, {&x, &y, &z}};
    EffectItemNumber centerX{items, L"中心X", 0, -5000, 5000, 0.01};
    EffectItemNumber centerY{items, L"中心Y", 0, -5000, 5000, 0.01};
    EffectItemNumber centerZ{items, L"中心Z", 0, -5000, 5000, 0.01};
    EffectItemNumber rotationX{items, L"X軸回転", 0, -3600, 3600, 0.01};
    EffectItemNumber rotationY{items, L"Y軸回転", 0, -3600, 3600, 0.01};
    EffectItemNumber rotationZ{items, L"Z軸回転", 0, -3600, 3600, 0.01};
    EffectItemNumber zoom{items, L"拡大率", 100, 0, 10000, 0.001};
    EffectItemNumber aspect{items, L"縦横比", 0, -100, 100, 0.001};
    EffectItemNumber transparency{items, L"透明度", 0, 0, 100, 0.01};
    EffectItemSelect blend{items, L"合成モード", 0, &getBlendModeList()};
};

// "標準描画": the output of every image input.
class VideoOutput : public EffectOf<VideoOutput, BasicOutput> {
public:
    static constexpr const wchar_t* Name = EffectName::VideoOutput;

    VideoOutput();
};

// "映像再生": the standard drawing with the object's sound (volume and
// pan), for inputs that carry both.
class MovieOutput : public EffectOf<MovieOutput, BasicOutput>, public OutputAudioEffect {
public:
    static constexpr const wchar_t* Name = EffectName::MovieOutput;

    MovieOutput();
    void outputAudio(Render::RenderObjectContext& context, Media::AudioBuffer& target, AudioPointer audio) override;

    EffectItemGroupLabel soundLabel{items, L"音声"};
    EffectItemNumber volume{items, L"音量", 100, 0, 1000, 0.01};
    EffectItemNumber pan{items, L"左右", 0, -100, 100, 0.01};
};

} // namespace Effect
