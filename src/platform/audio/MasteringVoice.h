#pragma once

#include <memory>
#include <string>

class QAudioDevice;

namespace Platform::Audio {

// The output device of the engine, as an XAudio2 mastering voice stands for
// it: the system's default device, or none, in which case the source voices
// play into the null sink.
class MasteringVoice {
public:
    MasteringVoice();
    explicit MasteringVoice(const QAudioDevice& device);
    ~MasteringVoice();
    MasteringVoice(const MasteringVoice&) = delete;
    MasteringVoice& operator=(const MasteringVoice&) = delete;

    bool isNull() const { return !device_; }
    const QAudioDevice* device() const { return device_.get(); }
    std::string deviceName() const;

private:
    std::unique_ptr<QAudioDevice> device_;
};

} // namespace Platform::Audio
