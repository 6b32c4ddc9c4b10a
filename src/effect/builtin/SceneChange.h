#pragma once

#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemSelect.h"
#include "effect/EffectOf.h"
#include "effect/OutputShaderEffect.h"
#include "media/PixelShader.h"

#include <cstdint>
#include <memory>

namespace Media {
class RenderBuffer;
class ResourceBuffer;
} // namespace Media

namespace Effect {

// "シーンチェンジ": blends from the picture shown before the object started
// (the layers above it at the frame before its start) to the picture the
// layers above it show now, over the object's length: thirteen built-in
// transitions and one wipe per entry of the transition list. The before
// picture is rendered from the section thread; the transition runs on the
// video object thread over the frame.
class SceneChange : public SharedResourceEffectOf<SceneChange>, public OutputShaderEffect {
public:
    static constexpr const wchar_t* Name = L"シーンチェンジ";
    static constexpr int32_t BuiltinCount = 13;
    // The items a transition shows in the settings window.
    enum ItemFlag : uint32_t {
        ShowInvert = 1,
        ShowAngle = 2,
        ShowDivide = 4,
        ShowBlur = 8,
        ShowKeepAspect = 0x10,
        ShowVertical = 0x20,
    };
    static constexpr uint32_t WipeFlags = ShowInvert | ShowKeepAspect;

    struct CommonResource {
        CommonResource();
        Media::PixelShader slice;
        Media::PixelShader offset;
        Media::PixelShader randomLine;
    };

    // What one transition works with.
    struct Params {
        SceneChange& effect;
        CommonResource& resource;
        Media::ResourceBuffer& before;
        Media::RenderBuffer& frame;
        float progress;
        int32_t angle, divide, blur;
        bool vertical, invert, keepAspect;
    };

    // How each built-in transition draws, by its "種類" value; its name and
    // its item flags are those of the program's scene-change table.
    using Run = void (*)(Params& params);
    static const Run runs[BuiltinCount];

    SceneChange();
    void preInputVideo(Render::RenderObjectContext& context) override;
    void controlVideo(Render::RenderObjectContext& context) override;
    bool notifyEvent(const EffectEvent& event) override;
    void updateItems() override;

    // The items shown for a "種類" value.
    static uint32_t itemFlags(int32_t kind);

    // The option list of "種類": the built-in transitions, then the wipes
    // of the transition list, made with the first instance.
    static const EffectItemSelect::SharedList& kindList();

    EffectItemSelect kind{items, L"種類", 0, &kindList()};
    EffectItemNumber angle{items, L"角度", 0, 0, 360, 1};
    EffectItemNumber divide{items, L"分割数", 5, 2, 1000, 1};
    EffectItemNumber blur{items, L"ぼかし", 2, 0, 100, 1};
    EffectItemCheck vertical{items, L"縦方向", false};
    EffectItemCheck invert{items, L"反転", false};
    EffectItemCheck keepAspect{items, L"縦横比固定", true};

    std::shared_ptr<CommonResource> resource;

private:
    static void wipe(Params& params, int32_t entry);
};

} // namespace Effect
