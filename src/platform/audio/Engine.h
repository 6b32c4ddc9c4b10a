#pragma once

#include "platform/audio/Result.h"

#include <cstdint>
#include <memory>

namespace Platform::Audio {

class MasteringVoice;
class SourceVoice;

// The sound engine, as XAudio2 is one: it makes the mastering voice (the
// output device) and source voices that play into it. With no application
// object or no output device the mastering voice is the null device.
class Engine {
public:
    static Result create(std::unique_ptr<Engine>& engine);
    ~Engine();

    Result createMasteringVoice(std::unique_ptr<MasteringVoice>& voice);
    // A stereo float voice at `rate` (1000 to 768000).
    Result createSourceVoice(const MasteringVoice& master, uint32_t rate, std::unique_ptr<SourceVoice>& voice);

private:
    Engine() = default;
};

} // namespace Platform::Audio
