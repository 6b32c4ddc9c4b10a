#pragma once

#include "platform/audio/Sink.h"

#include <QThread>

#include <cstdint>
#include <memory>

class QAudioDevice;
class QAudioSink;
class QObject;

namespace Platform::Audio {

class SourceVoice;
class PullDevice;

// The device output: a QAudioSink in pull mode on a thread of its own (the
// engine thread), reading from the voice whenever the device wants sound.
// Needs the application object; the engine uses it only then.
class QtSink : public Sink {
public:
    QtSink(SourceVoice& voice, const QAudioDevice& device, uint32_t rate);
    ~QtSink() override;

    void setRunning(bool running) override;
    void setSampleRate(uint32_t rate) override;

private:
    template <typename Function>
    void onThread(Function&& function);
    void build(uint32_t rate);
    void destroy();

    SourceVoice& voice_;
    std::unique_ptr<QAudioDevice> device_;
    QThread thread_;
    QObject* context_ = nullptr;  // lives on thread_
    QAudioSink* sink_ = nullptr;  // made, used and deleted on thread_
    PullDevice* pull_ = nullptr;  // likewise
    bool running_ = false;
};

} // namespace Platform::Audio
