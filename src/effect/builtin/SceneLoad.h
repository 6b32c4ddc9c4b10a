#pragma once

#include "cache/CacheService.h"
#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemInteger.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectNames.h"
#include "effect/EffectOf.h"
#include "effect/InputMovieEffect.h"

namespace Effect {

// "シーン": another scene of the project played as a media source, picture
// and sound, with play position, speed and loop like a video file. Its
// frames and sound blocks are rendered by the render workers into the image
// and audio caches under the scene's cache name; scene 0 gives nothing.
class SceneLoad : public EffectOf<SceneLoad>, public Cache::CacheInstance, public InputMovieEffect {
public:
    static constexpr const wchar_t* Name = EffectName::Scene;
    static constexpr int32_t MaxSceneId = 1000000;

    SceneLoad();
    ImagePointer inputVideo(Render::RenderObjectContext& context) override;
    void preInputVideo(Render::RenderObjectContext& context) override;
    AudioPointer inputAudio(Render::RenderObjectContext& context) override;
    void preInputAudio(Render::RenderObjectContext& context) override;
    std::wstring getDisplayName() const override;
    int32_t queryMedia(int32_t query) override;
    bool notifyEvent(const EffectEvent& event) override;
    // A press on the scene row shows the chosen scene's information.
    void setupControl(Component::EffectSetting& setting) override;

    EffectItemNumber position{items, L"再生位置", 0, 0, 100000, 0.001, EffectItem::KindPlayPosition};
    EffectItemNumber speed{items, L"再生速度", 100, -2000, 2000, 0.01};
    EffectItemScene scene{items, L"シーン", 0, 0, MaxSceneId};
    EffectItemCheck loop{items, L"ループ再生", false};

private:
    bool isUsable(const Render::RenderObjectContext& context);
    std::wstring cacheName() const;
};

} // namespace Effect
