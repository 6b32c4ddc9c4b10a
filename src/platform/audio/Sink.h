#pragma once

#include <cstdint>

namespace Platform::Audio {

// What takes sound out of a source voice: the device through Qt, or the
// null sink. Sinks pull; the voice decides what they get.
class Sink {
public:
    virtual ~Sink() = default;
    // The voice was started or stopped.
    virtual void setRunning(bool running) = 0;
    // The voice's rate changed; queued sound plays at the new rate.
    virtual void setSampleRate(uint32_t rate) = 0;
};

} // namespace Platform::Audio
