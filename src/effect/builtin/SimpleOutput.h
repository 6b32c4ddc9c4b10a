#pragma once

#include "effect/EffectBase.h"
#include "effect/EffectItemButton.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemNumberGroup.h"
#include "effect/EffectItemSelect.h"
#include "effect/EffectNames.h"
#include "effect/EffectOf.h"
#include "effect/SharedLists.h"
#include "effect/OutputShaderEffect.h"

namespace Effect {

// "基本出力": a reduced drawing with a whole-pixel 2-D offset, scale,
// transparency and blend mode, never moved by a camera or a group control;
// the output of the frame-buffer input.
class SimpleOutput : public EffectOf<SimpleOutput>, public OutputShaderEffect {
public:
    static constexpr const wchar_t* Name = EffectName::SimpleOutput;

    SimpleOutput();
    void outputVideo(Render::RenderObjectContext& context, Media::RenderBuffer& target, ImagePointer image) override;
    void outputKeptVideo(Render::RenderObjectContext& context, Media::RenderBuffer& target,
                         Media::ResourceBuffer* image) override;
    OutputView getOutputView(Render::RenderObjectContext& context) override;

    EffectItemGroupLabel drawLabel{items, L"描画"};
    EffectItemNumber x{items, L"X", 0, -10000, 10000, 1};
    EffectItemNumber y{items, L"Y", 0, -10000, 10000, 1};
    EffectItemNumberGroup position{items, {&x, &y}};
    EffectItemNumber zoom{items, L"拡大率", 100, 0, 10000, 0.001};
    EffectItemNumber transparency{items, L"透明度", 0, 0, 100, 0.01};
    EffectItemSelect blend{items, L"合成モード", 0, &getBlendModeList()};

private:
    // Whether the image can be pasted at whole pixels: no scale, rotation
    // or fractional placement anywhere.
    bool isPlainPaste(const Render::RenderObjectContext& context) const;
};

} // namespace Effect
