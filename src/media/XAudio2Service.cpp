/*
 * Plays queued sound blocks through one source voice feeding one mastering voice. createPlayer
 * builds the engine and voices on demand, submitBuffer stores a block and hands its memory to the
 * voice, and releasePlayedBuffers frees blocks once the voice has finished with them. The queue
 * owns that memory, so a block must stay in it while the voice may read it. A null sourceVoice
 * marks the service as silent, and the playback methods then do nothing or just tidy the queue.
 */
#include "media/XAudio2Service.h"

#include "platform/audio/Engine.h"
#include "platform/audio/MasteringVoice.h"
#include "platform/audio/SourceVoice.h"
#include "system/Exception.h"
#include "system/Log.h"
#include "system/Singleton.h"

#include <algorithm>
#include <exception>

namespace Media {

XAudio2Service* XAudio2Service::Get()
{
    return System::Singleton<XAudio2Service>::instance();
}

XAudio2Service::XAudio2Service() = default;

XAudio2Service::~XAudio2Service()
{
    // The voices belong to the engine, so they go before it.
    releaseVoices();
    engine.reset();
}

void XAudio2Service::initialize()
{
    Platform::Audio::Result result = Platform::Audio::Engine::create(engine);
    if (Platform::Audio::failed(result))
        throw System::Exception::hresultError("XAudio2Create", "Media::XAudio2Service::initialize", result);
}

void XAudio2Service::createPlayer(uint32_t rate)
{
    try {
        // The engine outlives a failed attempt to make voices, so a later call can retry with the
        // same one.
        if (!engine)
            initialize();
        if (sourceVoice) {
            // Only the rate changes; the queue, the volume and the playing
            // state stay. The voice keeps its old rate when it refuses.
            if (rate != sampleRate) {
                sourceVoice->setSourceSampleRate(rate);
                sampleRate = rate;
            }
            return;
        }
        // There is no source voice at this point, so stop returns at once and clearBuffer merely
        // empties the queue before the leftover output voice is replaced.
        if (masteringVoice) {
            stop();
            clearBuffer();
            masteringVoice.reset();
        }
        Platform::Audio::Result result = engine->createMasteringVoice(masteringVoice);
        if (Platform::Audio::failed(result))
            throw System::Exception::hresultError("xaudio2->CreateMasteringVoice",
                                                  "Media::XAudio2Service::createPlayer", result);
        result = engine->createSourceVoice(*masteringVoice, rate, sourceVoice);
        if (Platform::Audio::failed(result))
            throw System::Exception::hresultError("xaudio2->CreateSourceVoice", "Media::XAudio2Service::createPlayer",
                                                  result);
        sampleRate = rate;
    } catch (const std::exception&) {
        System::Log::warn("Media::XAudio2Service::createPlayer", "audio player initialize failed.");
        releaseVoices();
    }
}

void XAudio2Service::releaseVoices()
{
    // A throw from stop skips clearBuffer, which is why the queue is emptied again below.
    try {
        stop();
        clearBuffer();
    } catch (const std::exception&) {
        // Already logged; the voices go anyway.
    }
    // The source voice goes first: it plays into the mastering voice and may still be reading
    // queued blocks, so both the mastering voice and the queue have to outlast it.
    sourceVoice.reset();
    masteringVoice.reset();
    playing = false;
    queue.clear();
    queuedBytes = 0;
}

void XAudio2Service::play()
{
    if (!sourceVoice || playing)
        return;
    playing = true;
    System::Log::info("Media::XAudio2Service::play", "start audio player");
    Platform::Audio::Result result = sourceVoice->start();
    if (Platform::Audio::failed(result))
        throw System::Exception::hresultError("sourceVoice->Start", "Media::XAudio2Service::play", result);
}

void XAudio2Service::stop()
{
    if (!sourceVoice || !playing)
        return;
    playing = false;
    System::Log::info("Media::XAudio2Service::stop", "stop audio player");
    Platform::Audio::Result result = sourceVoice->stop();
    if (Platform::Audio::failed(result))
        throw System::Exception::hresultError("sourceVoice->Stop", "Media::XAudio2Service::stop", result);
}

void XAudio2Service::setVolume(int32_t percent)
{
    if (!sourceVoice)
        return;
    // 50 gives 0.5, while 150 is clamped to 1.0. The value is not stored, so a volume set while
    // there is no voice is lost and has to be set again after createPlayer.
    const float volume = float(std::clamp(percent, 0, 100)) / 100.0f;
    Platform::Audio::Result result = sourceVoice->setVolume(volume);
    if (Platform::Audio::failed(result))
        throw System::Exception::hresultError("sourceVoice->SetVolume", "Media::XAudio2Service::setVolume", result);
}

void XAudio2Service::pushQueuedBuffer(std::unique_ptr<System::AlignedBuffer> block)
{
    if (!block)
        return;
    // The size is added before the move empties the pointer. queuedBytes must equal the sum of the
    // block sizes in the queue, so each removal subtracts or resets it.
    queuedBytes += block->size();
    queue.push_back(std::move(block));
}

void XAudio2Service::submitBuffer(std::unique_ptr<System::AlignedBuffer> block)
{
    if (!block || block->size() == 0)
        return;
    // The block is queued before it is submitted so that it already has an owner when the voice
    // starts reading. Its address stays the same as the queue grows, because the queue holds
    // pointers.
    pushQueuedBuffer(std::move(block));
    if (!sourceVoice)
        return;
    const System::AlignedBuffer& submitted = *queue.back();
    Platform::Audio::Result result = sourceVoice->submitSourceBuffer(submitted.data(), submitted.size());
    if (Platform::Audio::failed(result)) {
        // The voice never took this block; keeping it would make the queue
        // longer than the voice's count, and releasePlayedBuffers would then
        // free a block the voice is still reading.
        queuedBytes -= submitted.size();
        // submitted refers to the block freed here, so its size has to be subtracted first.
        queue.pop_back();
        throw System::Exception::hresultError("sourceVoice->SubmitSourceBuffer",
                                              "Media::XAudio2Service::submitBuffer", result);
    }
}

void XAudio2Service::releasePlayedBuffers()
{
    if (!sourceVoice) {
        queue.clear();
        queuedBytes = 0;
        return;
    }
    const Platform::Audio::VoiceState state = sourceVoice->getState(false);
    // Blocks play in the order they were submitted, so the surplus at the front is what has
    // finished. With five blocks in the queue and three still counted by the voice, the two oldest
    // are freed.
    while (state.buffersQueued < queue.size()) {
        queuedBytes -= queue.front()->size();
        queue.pop_front();
    }
}

void XAudio2Service::clearBuffer()
{
    // A failed flush throws before the queue is touched, since the voice may still be reading
    // those blocks.
    if (sourceVoice) {
        Platform::Audio::Result result = sourceVoice->flushSourceBuffers();
        if (Platform::Audio::failed(result))
            throw System::Exception::hresultError("sourceVoice->FlushSourceBuffers",
                                                  "Media::XAudio2Service::clearBuffer", result);
    }
    // The voice has let go of every block: flushing waits for the output to
    // finish any read in progress.
    queue.clear();
    queuedBytes = 0;
}

} // namespace Media
