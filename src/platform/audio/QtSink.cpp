#include "platform/audio/QtSink.h"

#include "platform/audio/SourceVoice.h"
#include "platform/report/Report.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMetaObject>

#include <cstring>
#include <vector>

namespace Platform::Audio {

// The sink reads sound through this device; it never runs dry, so the
// stream keeps going with silence between buffers as a voice does.
class PullDevice : public QIODevice {
public:
    explicit PullDevice(SourceVoice& voice) : voice_(voice) {}

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return (qint64(1) << 20) + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const uint32_t frames = uint32_t(std::min<qint64>(maxSize, qint64(1) << 24) / 8);
        scratch_.resize(size_t(frames) * 2);
        voice_.render(scratch_.data(), frames);
        std::memcpy(data, scratch_.data(), size_t(frames) * 8);
        return qint64(frames) * 8;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    SourceVoice& voice_;
    std::vector<float> scratch_;
};

namespace {

// About 100 ms of sound in the device's buffer: short enough to follow the
// player's clock. Without a size the server picks seconds; much less than
// this stalls Qt's PulseAudio sink, which writes 20 ms at a time and can
// then stay below the server's pre-buffering mark for good.
qsizetype bufferBytes(uint32_t rate)
{
    return qsizetype(rate) * 8 / 10;
}

} // namespace

QtSink::QtSink(SourceVoice& voice, const QAudioDevice& device, uint32_t rate)
    : voice_(voice), device_(std::make_unique<QAudioDevice>(device))
{
    thread_.setObjectName(QStringLiteral("AudioEngine"));
    thread_.start();
    context_ = new QObject();
    context_->moveToThread(&thread_);
    onThread([this, rate] { build(rate); });
}

QtSink::~QtSink()
{
    onThread([this] { destroy(); });
    thread_.quit();
    thread_.wait();
    delete context_;
}

template <typename Function>
void QtSink::onThread(Function&& function)
{
    QMetaObject::invokeMethod(context_, std::forward<Function>(function), Qt::BlockingQueuedConnection);
}

void QtSink::build(uint32_t rate)
{
    QAudioFormat format;
    format.setSampleRate(int(rate));
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Float);
    pull_ = new PullDevice(voice_);
    pull_->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    sink_ = new QAudioSink(*device_, format);
    sink_->setBufferSize(bufferBytes(rate));
    if (running_)
        sink_->start(pull_);
}

void QtSink::destroy()
{
    if (sink_) {
        sink_->stop();
        delete sink_;
        sink_ = nullptr;
    }
    delete pull_;
    pull_ = nullptr;
}

void QtSink::setRunning(bool running)
{
    onThread([this, running] {
        if (running == running_)
            return;
        running_ = running;
        if (!sink_)
            return;
        // Stopping closes the stream and drops what the server still holds,
        // so a flushed voice never replays old sound when it starts again.
        if (running) {
            sink_->start(pull_);
            if (sink_->error() != QAudio::NoError)
                Platform::Report::log(Platform::Report::Level::Warn, "Platform::Audio::QtSink::setRunning",
                    "audio output error %d.", int(sink_->error()));
        } else {
            sink_->stop();
        }
    });
}

void QtSink::setSampleRate(uint32_t rate)
{
    onThread([this, rate] {
        destroy();
        build(rate);
    });
}

} // namespace Platform::Audio
