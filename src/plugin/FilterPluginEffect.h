#pragma once

#include "effect/EffectBase.h"

#include <memory>
#include <vector>

namespace Effect {
class EffectItemFile;
}

namespace Plugin {

class FilterPlugin;

// The effect that runs a filter plug-in in an object's chain. Its items are
// made from the plug-in's item records; before every call their current
// values are written into those records, the scene and the object are
// described, and the plug-in reads and writes the image or the sound
// through the call's function table.
//
// Calls come from the video and the audio object threads of any render
// worker. The call tables, records and the image or sound a call works on
// belong to the calling thread; the plug-in's item records are shared, so
// each call holds the plug-in's call mutex from the write-back to its end.
class FilterPluginEffect : public Effect::EffectBase {
public:
    // Throws "invalid item type" for a record of an unknown kind.
    explicit FilterPluginEffect(std::shared_ptr<FilterPlugin> plugin);
    ~FilterPluginEffect() override;

    Effect::ImagePointer inputVideo(Render::RenderObjectContext& context) override;
    Effect::ImagePointer filterVideo(Render::RenderObjectContext& context, Effect::ImagePointer image) override;
    Effect::AudioPointer inputAudio(Render::RenderObjectContext& context) override;
    Effect::AudioPointer filterAudio(Render::RenderObjectContext& context, Effect::AudioPointer audio) override;
    // Query 0: true for a plug-in of both media.
    int32_t queryMedia(int32_t query) override;
    // Files whose extension the first file item's filter lists.
    bool canAcceptFile(Effect::EffectItem* item, const std::wstring& path) override;
    // A press on the first file item's row sends this effect the file
    // action.
    void setupControl(Component::EffectSetting& setting) override;
    std::shared_ptr<Effect::EffectBase> createInstance() const override;

    const std::shared_ptr<FilterPlugin> plugin;

private:
    Effect::ImagePointer runVideo(Render::RenderObjectContext& context, Effect::ImagePointer image, bool input,
                                  const char* place);
    Effect::AudioPointer runAudio(Render::RenderObjectContext& context, Effect::AudioPointer audio, bool input,
                                  const char* place);

    std::vector<std::unique_ptr<Effect::EffectItem>> ownedItems_;
};

} // namespace Plugin
