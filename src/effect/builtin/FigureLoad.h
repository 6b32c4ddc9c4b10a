#pragma once

#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemColor.h"
#include "effect/EffectItemFile.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectNames.h"
#include "effect/EffectOf.h"
#include "resource/ResourceService.h"

namespace Effect {

// "図形": an object made from a figure of the figure list or an SVG file,
// drawn at a size, aspect and colour.
class FigureLoad : public EffectOf<FigureLoad> {
public:
    static constexpr const wchar_t* Name = EffectName::Figure;
    // The figure list's "円", the default choice.
    static constexpr int32_t CircleIndex = 1;

    FigureLoad();
    ImagePointer inputVideo(Render::RenderObjectContext& context) override;
    std::wstring getDisplayName() const override;
    bool notifyEvent(const EffectEvent& event) override;
    bool canAcceptFile(EffectItem* item, const std::wstring& path) override;

    // The drawn size for "サイズ" s and "縦横比" m: the aspect narrows one
    // side. Either side below 1 draws nothing.
    static void figureSize(double size, double aspect, double& width, double& height);

    // The drawing-resource registry's figure list; null without the
    // registry (the figure then draws nothing).
    const Resource::FigureList* figures;
    EffectItemComboFile figure;
    EffectItemNumber size{items, L"サイズ", 100, 0, 4000, 1};
    EffectItemNumber aspect{items, L"縦横比", 0, -100, 100, 0.01};
    EffectItemNumber lineWidth{items, L"ライン幅", 4000, 0, 4000, 1};
    EffectItemColor color{items, L"色", 0xffffff};
    EffectItemCheck rounded{items, L"角を丸くする", false};
};

} // namespace Effect
