#pragma once

namespace Media {
class AudioBuffer;
}
namespace Render {
class RenderObjectContext;
}

namespace Effect {

// The mixing of an object's sound into the scene's sound with the
// object's gains, its group-audio control's gains and any further gain
// pair the context carries.
class OutputAudioEffect {
public:
    void mixAudio(Render::RenderObjectContext& context, Media::AudioBuffer& output, const Media::AudioBuffer& input);
};

} // namespace Effect
