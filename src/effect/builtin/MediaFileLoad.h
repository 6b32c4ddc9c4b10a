#pragma once

#include "cache/CacheService.h"
#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemFile.h"
#include "effect/EffectItemInteger.h"
#include "effect/EffectItemNumber.h"
#include "effect/InputMovieEffect.h"

namespace Effect {

// What the video and audio file inputs share: the file's sound read through
// the audio cache at the play position, the timeline waveform, the file
// events and the display name. The derived class owns the items (their
// order is the project file's) and points the media mix-in at them.
class MediaFileLoad : public EffectBase, public Cache::CacheInstance, public InputMultiTrackMovieEffect {
public:
    MediaFileLoad(const wchar_t* name, uint8_t media, int32_t mediaMode);

    AudioPointer inputAudio(Render::RenderObjectContext& context) override;
    void preInputAudio(Render::RenderObjectContext& context) override;
    std::wstring getDisplayName() const override;
    std::shared_ptr<Media::WaveformBuffer> getWaveform() override;
    double getWaveformPosition(Render::RenderObjectContext& context) override;
    bool canAcceptFile(EffectItem* item, const std::wstring& path) override;
    void updateItems() override;
    // A press on the file row shows the media's information; the play
    // position shows frame numbers when the settings window asks for them.
    void setupControl(Component::EffectSetting& setting) override;

    // The track read: 0 while the facts are not valid or the file has one
    // track, else "トラック" limited to the last track.
    int32_t readTrack();

protected:
    // Events 2 to 6 and 100, shared by both inputs; false for others.
    bool onCommonEvent(const EffectEvent& event, bool& handled);
    // What a read needs: the media time at the object's start, the speed,
    // the track; false when nothing is to be read.
    struct AudioRead {
        double offset = 0.0;
        double speed = 0.0;
        int32_t track = 0;
    };
    bool audioRead(const Render::RenderObjectContext& context, AudioRead& read);
};

} // namespace Effect
