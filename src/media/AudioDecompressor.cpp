/*
 * Runs one codec stream between two fixed buffers. initialize checks the source format, derives
 * the PCM output format from it, sizes the buffers and keeps the first driver whose stream opens,
 * so it has to succeed before bytes are added. Compressed bytes then queue up behind
 * header.sourceLength; decode offers them to the stream and moves what was not taken to the front.
 * discardSourceData empties the queue and resets the stream without closing it.
 */
#include "media/AudioDecompressor.h"

#include "platform/codec/AudioDriver.h"
#include "platform/codec/AudioStream.h"
#include "system/Exception.h"
#include "system/Log.h"

#include <cstring>

namespace Media {

namespace {

constexpr uint32_t MaxChannels = 8;
constexpr uint32_t MaxRate = 768000;

} // namespace

AudioDecompressor::AudioDecompressor() = default;

AudioDecompressor::~AudioDecompressor()
{
    closeStream();
}

void AudioDecompressor::closeStream()
{
    // sourceFormat and the two buffers are kept, so initialize can call this first and then start
    // again from the same format.
    prepared = false;
    stream_.reset();
    header = StreamHeader();
    decodedBytes = 0;
}

bool AudioDecompressor::initialize()
{
    closeStream();
    // WAVEFORMAT without cbSize has 16 bytes; anything shorter is no format.
    if (sourceFormat.size() < 16)
        return false;
    WaveFormatEx source{};
    // The copy stops at the stored size, so a field that a 16-byte format lacks, such as cbSize,
    // keeps its initial value.
    std::memcpy(&source, sourceFormat.data(), std::min<size_t>(sizeof source, sourceFormat.size()));
    if (source.nChannels < 1 || source.nChannels > MaxChannels || source.nSamplesPerSec < 1 ||
        source.nSamplesPerSec > MaxRate)
        return false;

    outputFormat = WaveFormatEx();
    outputFormat.wFormatTag = 1;
    outputFormat.nChannels = source.nChannels;
    outputFormat.nSamplesPerSec = source.nSamplesPerSec;
    outputFormat.wBitsPerSample = 16;
    outputFormat.nBlockAlign = uint16_t(source.nChannels * 2);
    outputFormat.nAvgBytesPerSec = source.nChannels * 2 * source.nSamplesPerSec;

    Platform::Codec::AudioFormat format;
    format.formatTag = source.wFormatTag;
    format.channels = source.nChannels;
    format.samplesPerSec = source.nSamplesPerSec;
    format.avgBytesPerSec = source.nAvgBytesPerSec;
    format.blockAlign = source.nBlockAlign;
    format.bitsPerSample = source.wBitsPerSample;
    // The extra bytes: cbSize of them, as far as the stored format holds.
    if (sourceFormat.size() > sizeof(WaveFormatEx)) {
        // Points into sourceFormat's own memory, so that buffer must not change while the drivers
        // are being tried.
        format.extra = sourceFormat.data() + sizeof(WaveFormatEx);
        // With 12 bytes stored after the header, a cbSize of 50 is cut to 12.
        format.extraSize = std::min<uint32_t>(source.cbSize, sourceFormat.size() - uint32_t(sizeof(WaveFormatEx)));
    }

    auto drivers = Platform::Codec::findAudioDrivers(format);
    if (drivers.empty())
        return false;

    // Two seconds of PCM each way.
    const uint32_t bufferSize = outputFormat.nAvgBytesPerSec * 2;
    // The range checks above bound this size: 8 channels x 2 bytes x 768000 x 2 seconds is
    // 24,576,000 bytes, well within 32 bits.
    sourceBuffer.allocMemory(bufferSize);
    destinationBuffer.allocMemory(bufferSize);

    // Drivers are tried in the order they were returned. One that fails to open is only logged,
    // and false is returned once none is left.
    for (const auto& [priority, driver] : drivers) {
        std::unique_ptr<Platform::Codec::AudioStream> stream;
        Platform::Codec::Result result = Platform::Codec::AudioStream::open(
            driver, format, outputFormat.nChannels, outputFormat.nSamplesPerSec, stream);
        if (Platform::Codec::failed(result)) {
            System::Log::verbose("Media::AudioDecompressor::initialize", "%s: %s",
                                 Platform::Codec::audioDriverName(driver), Platform::Codec::resultText(result));
            continue;
        }
        stream_ = std::move(stream);
        // The header borrows the buffers' memory, so reallocating either buffer without a new
        // initialize would leave these pointers stale.
        header.source = sourceBuffer.data();
        header.sourceLength = 0;
        header.destination = destinationBuffer.data();
        header.destinationLength = destinationBuffer.size();
        prepared = true;
        decodedBytes = 0;
        return true;
    }
    return false;
}

void AudioDecompressor::insertSourceData(const void* bytes, uint32_t count)
{
    // Adding in 64 bits keeps a huge count from wrapping to a small sum that would pass the check.
    if (uint64_t(header.sourceLength) + count > sourceBuffer.size())
        throw System::Exception::message("Media::AudioDecompressor::insertSourceData", "not enough source buffer.");
    if (count > 0)
        std::memcpy(sourceBuffer.data() + header.sourceLength, bytes, count);
    header.sourceLength += count;
}

// Ask again before each write, since adding or decoding data moves the place where free room
// starts.
uint8_t* AudioDecompressor::sourceSpace()
{
    return sourceBuffer.data() ? sourceBuffer.data() + header.sourceLength : nullptr;
}

uint32_t AudioDecompressor::sourceSpaceSize() const
{
    // The min keeps the unsigned difference from wrapping; the result is then 0.
    return sourceBuffer.size() - std::min(header.sourceLength, sourceBuffer.size());
}

void AudioDecompressor::addSourceData(uint32_t count)
{
    if (uint64_t(header.sourceLength) + count > sourceBuffer.size())
        throw System::Exception::message("Media::AudioDecompressor::insertSourceData", "not enough source buffer.");
    header.sourceLength += count;
}

void AudioDecompressor::discardSourceData()
{
    header.sourceLength = 0;
    header.sourceLengthUsed = 0;
    header.destinationLengthUsed = 0;
    decodedBytes = 0;
    if (stream_)
        stream_->reset();
}

void AudioDecompressor::decode()
{
    if (!prepared)
        return;
    // Cleared before the conversion, so a codec failure leaves no stale PCM count behind, while
    // the waiting bytes stay queued.
    header.sourceLengthUsed = 0;
    header.destinationLengthUsed = 0;
    decodedBytes = 0;
    uint32_t sourceUsed = 0;
    uint32_t destinationUsed = 0;
    Platform::Codec::Result result = stream_->convert(header.source, header.sourceLength, sourceUsed,
                                                      header.destination, header.destinationLength, destinationUsed);
    if (Platform::Codec::failed(result))
        throw System::Exception::messageFormat("Media::AudioDecompressor::decode", "acmStreamConvert failed.",
                                               L"MMRESULT = %d", int(result));
    header.sourceLengthUsed = sourceUsed;
    header.destinationLengthUsed = destinationUsed;
    decodedBytes = destinationUsed;
    const uint32_t rest = header.sourceLength - sourceUsed;
    // If 1000 bytes wait and the codec takes 960, the last 40 move to the front and the next data
    // is added after them. When nothing was taken, the bytes already lie there. The regions may
    // overlap, hence memmove.
    if (rest > 0 && sourceUsed > 0)
        std::memmove(header.source, header.source + sourceUsed, rest);
    header.sourceLength = rest;
}

} // namespace Media
