#pragma once

#include "effect/EffectItemYUV.h"
#include "effect/EffectNames.h"
#include "effect/EffectOf.h"
#include "effect/builtin/MediaFileLoad.h"

namespace Effect {

// "動画ファイル": the picture of a video file at the play position that the
// object's time maps to, and the file's sound.
class MovieLoad : public EffectOf<MovieLoad, MediaFileLoad> {
public:
    static constexpr const wchar_t* Name = EffectName::Movie;

    MovieLoad();
    ImagePointer inputVideo(Render::RenderObjectContext& context) override;
    void preInputVideo(Render::RenderObjectContext& context) override;
    int32_t queryMedia(int32_t query) override;
    bool notifyEvent(const EffectEvent& event) override;
    // Besides the shared rows: the YUV button of the file row for a YUV
    // video read by the current object's image chain.
    void setupControl(Component::EffectSetting& setting) override;

    EffectItemNumber position{items, L"再生位置", 0, 0, 100000, 0.001, EffectItem::KindPlayPosition};
    EffectItemNumber speed{items, L"再生速度", 100, -2000, 2000, 0.01};
    EffectItemFile file;
    EffectItemInteger track{items, L"トラック", 0, 0, 0};
    EffectItemCheck loop{items, L"ループ再生", false};
    EffectItemInteger withAudio{items, L"音声付き", 0, 0, 1, EffectItem::KindHiddenInteger};
    EffectItemYUV yuv;

private:
    void updateWithAudio();
    // Whether the editor's current object reads its picture through an
    // input like this one: a video input first, or a video and audio input
    // followed by a video effect.
    static bool currentObjectReadsVideo();
};

} // namespace Effect
