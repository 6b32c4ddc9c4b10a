#pragma once

#include "platform/audio/Sink.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace Platform::Audio {

class SourceVoice;

// The output of a machine without a sound device: a thread that takes the
// voice's sound at real-time speed and drops it, so that buffers finish and
// playback clocks move on as they would with a device.
class NullSink : public Sink {
public:
    NullSink(SourceVoice& voice, uint32_t rate);
    ~NullSink() override;

    void setRunning(bool running) override;
    void setSampleRate(uint32_t rate) override;

private:
    void run();

    SourceVoice& voice_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool running_ = false;
    bool quit_ = false;
    uint32_t rate_;
    std::vector<float> scratch_;
    std::thread thread_;
};

} // namespace Platform::Audio
