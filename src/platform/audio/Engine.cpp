/*
 * Creates the objects of the sound path. A mastering voice records which output device to use, and
 * a source voice is built against it, so the mastering voice must exist first. The source voice
 * gets its sink here before the caller sees it: a timed null sink or a Qt sink, as the mastering
 * voice dictates.
 */
#include "platform/audio/Engine.h"

#include "platform/audio/MasteringVoice.h"
#include "platform/audio/NullSink.h"
#include "platform/audio/QtSink.h"
#include "platform/audio/SourceVoice.h"
#include "platform/report/Report.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QMediaDevices>

#include <cerrno>
#include <new>

namespace Platform::Audio {

Result Engine::create(std::unique_ptr<Engine>& engine)
{
    engine.reset(new (std::nothrow) Engine());
    return engine ? Ok : fromErrno(ENOMEM);
}

Engine::~Engine() = default;

Result Engine::createMasteringVoice(std::unique_ptr<MasteringVoice>& voice)
{
    // Qt's audio needs the application object and its event loop; without
    // them (tools, tests) sound goes to the null device.
    if (QCoreApplication::instance())
        voice = std::make_unique<MasteringVoice>(QMediaDevices::defaultAudioOutput());
    else
        voice = std::make_unique<MasteringVoice>();
    Platform::Report::log(Platform::Report::Level::Info, "Platform::Audio::Engine::createMasteringVoice",
        "audio output device: %s",
                      voice->deviceName().c_str());
    return Ok;
}

Result Engine::createSourceVoice(const MasteringVoice& master, uint32_t rate, std::unique_ptr<SourceVoice>& voice)
{
    // An older voice held by the caller is destroyed before the rate check, so a refused rate
    // leaves the pointer empty.
    voice.reset();
    if (rate < 1000 || rate > 768000)
        return fromErrno(EINVAL);
    auto made = std::make_unique<SourceVoice>(rate);
    // The sinks keep a reference to the voice; moving the unique_ptr afterwards does not move the
    // voice itself, so that reference stays good.
    if (master.isNull())
        made->attachSink(std::make_unique<NullSink>(*made, rate), true);
    else
        made->attachSink(std::make_unique<QtSink>(*made, *master.device(), rate), false);
    voice = std::move(made);
    return Ok;
}

} // namespace Platform::Audio
