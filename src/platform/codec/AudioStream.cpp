#include "platform/codec/AudioStream.h"

#include "platform/codec/Logging.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>

namespace Platform::Codec {

namespace {

constexpr uint32_t MaxChannels = 8;
constexpr uint32_t MaxRate = 768000;
// The least output the resampler is asked for at once, so that a small
// destination still moves the stream on; otherwise it is asked for no more
// than the destination has room for. A frame at a far lower rate than the
// output (a stream that says 1 Hz inside, 48 kHz outside) would otherwise
// come out whole, thousands of times its own size, in one piece.
constexpr int MinResampleChunk = 4096;
// No codec decodes frames of more samples than this (FLAC's largest has
// 65,535 per channel); a longer one comes from a damaged header (a Speex
// header says its own frame size) and is refused by the decoder, or
// skipped here, rather than decoded and resampled whole.
constexpr int MaxFrameSamples = 1 << 20;

// Codecs of plain samples take many blocks per packet; the others decode
// exactly one block per packet.
bool isSampleCodec(AVCodecID id)
{
    return id >= AV_CODEC_ID_FIRST_AUDIO && id < AV_CODEC_ID_ADPCM_IMA_QT;
}

bool isDataError(int error)
{
    return error != AVERROR(ENOMEM) && error != AVERROR(EINVAL) && error != AVERROR_BUG &&
           error != AVERROR_BUG2;
}

} // namespace

struct AudioStream::State {
    AVCodecContext* context = nullptr;
    AVCodecParserContext* parser = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    const AVCodec* codec = nullptr;
    uint32_t packetSize = 0; // 0: the parser or everything at once
    uint32_t blockAlign = 0;
    uint16_t channels = 0;
    uint32_t rate = 0;

    // The resampler's input, to notice a change of the decoded format.
    AVChannelLayout inLayout{};
    int inFormat = -1;
    int inRate = 0;

    std::vector<uint8_t> staging; // the source with FFmpeg's zero padding
    std::vector<uint8_t> scratch; // one piece of output PCM
    std::vector<uint8_t> waiting; // output that did not fit
    size_t waitingPosition = 0;
    // The resampler may hold more output for the input it was given (its
    // last piece filled the room it was given).
    bool resamplerHolds = false;
    // The most bytes of output PCM held at once, in the piece and waiting.
    size_t largestOutput = 0;

    ~State()
    {
        av_channel_layout_uninit(&inLayout);
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&resampler);
        if (parser)
            av_parser_close(parser);
        avcodec_free_context(&context);
    }

    Result resample(uint8_t* destination, uint32_t destinationLength, uint32_t& destinationUsed);
    Result pull(const uint8_t* const* input, int inputSamples, uint8_t* destination, uint32_t destinationLength,
                uint32_t& destinationUsed);
    Result receive(uint8_t* destination, uint32_t destinationLength, uint32_t& destinationUsed);
    Result send(const uint8_t* data, int size, uint8_t* destination, uint32_t destinationLength,
                uint32_t& destinationUsed);
    bool hasWaitingBytes() const { return waitingPosition < waiting.size(); }
    bool hasWaiting() const { return hasWaitingBytes() || resamplerHolds; }
};

AudioStream::AudioStream(std::unique_ptr<State> state) : state_(std::move(state)) {}

AudioStream::~AudioStream() = default;

Result AudioStream::open(const AudioDriver& driver, const AudioFormat& source, uint16_t channels, uint32_t rate,
                         std::unique_ptr<AudioStream>& stream)
{
    stream.reset();
    if (!driver || channels < 1 || channels > MaxChannels || rate < 1 || rate > MaxRate ||
        source.channels < 1 || source.channels > MaxChannels || source.samplesPerSec < 1 ||
        source.samplesPerSec > MaxRate)
        return invalidArgument();
    installLogging();

    auto state = std::make_unique<State>();
    state->codec = static_cast<const AVCodec*>(driver.codec);
    state->channels = channels;
    state->rate = rate;
    state->context = avcodec_alloc_context3(state->codec);
    state->packet = av_packet_alloc();
    state->frame = av_frame_alloc();
    if (!state->context || !state->packet || !state->frame)
        return outOfMemory();

    AVCodecContext* context = state->context;
    context->sample_rate = int(source.samplesPerSec);
    av_channel_layout_default(&context->ch_layout, source.channels);
    context->block_align = source.blockAlign;
    context->bit_rate = int64_t(source.avgBytesPerSec) * 8;
    context->bits_per_coded_sample = source.bitsPerSample;
    context->codec_tag = source.formatTag;
    context->thread_count = 1;
    // The decoder refuses frames longer than any codec makes, before it
    // allocates them (all channels counted).
    context->max_samples = MaxFrameSamples;
    if (source.extra && source.extraSize > 0) {
        context->extradata = static_cast<uint8_t*>(av_mallocz(size_t(source.extraSize) + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!context->extradata)
            return outOfMemory();
        std::memcpy(context->extradata, source.extra, source.extraSize);
        context->extradata_size = int(source.extraSize);
    }
    int error = avcodec_open2(context, state->codec, nullptr);
    if (error < 0)
        return error;
    // Codecs that read a header of their own at the open (Speex, Vorbis,
    // FLAC) take their rate from it: one that no stream may have is damage,
    // and resampling it could take gigabytes.
    if (context->sample_rate < 0 || uint32_t(context->sample_rate) > MaxRate)
        return invalidArgument();

    state->parser = av_parser_init(state->codec->id);
    state->blockAlign = source.blockAlign;
    if (!state->parser && source.blockAlign > 0) {
        uint32_t blocks = isSampleCodec(state->codec->id) ? std::max<uint32_t>(1, 4096 / source.blockAlign) : 1;
        state->packetSize = blocks * source.blockAlign;
    }
    stream.reset(new AudioStream(std::move(state)));
    return Ok;
}

size_t AudioStream::largestOutputHeld() const
{
    return state_->largestOutput;
}

void AudioStream::reset()
{
    State& s = *state_;
    avcodec_flush_buffers(s.context);
    if (s.parser) {
        av_parser_close(s.parser);
        s.parser = av_parser_init(s.codec->id);
    }
    swr_free(&s.resampler);
    av_channel_layout_uninit(&s.inLayout);
    s.inFormat = -1;
    s.inRate = 0;
    s.waiting.clear();
    s.waitingPosition = 0;
    s.resamplerHolds = false;
}

// Converts the decoded frame and places it: what fits goes to the
// destination, the rest waits (see pull).
Result AudioStream::State::resample(uint8_t* destination, uint32_t destinationLength, uint32_t& destinationUsed)
{
    AVChannelLayout layout{};
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame->ch_layout.nb_channels == 0)
        av_channel_layout_default(&layout, frame->ch_layout.nb_channels > 0 ? frame->ch_layout.nb_channels
                                                                           : context->ch_layout.nb_channels);
    else if (av_channel_layout_copy(&layout, &frame->ch_layout) < 0)
        return outOfMemory();
    // Some codecs carry their own rate inside the stream (FLAC, Speex and
    // Vorbis headers); one the stream could not declare is damage, and the
    // frame is skipped: the resampler's filter for it could take gigabytes
    // and minutes to build.
    if (layout.nb_channels < 1 || frame->sample_rate < 1 || uint32_t(frame->sample_rate) > MaxRate ||
        frame->nb_samples < 1 || frame->nb_samples > MaxFrameSamples) {
        av_channel_layout_uninit(&layout);
        return Ok;
    }

    if (!resampler || frame->format != inFormat || frame->sample_rate != inRate ||
        av_channel_layout_compare(&layout, &inLayout) != 0) {
        swr_free(&resampler);
        AVChannelLayout outLayout{};
        av_channel_layout_default(&outLayout, channels);
        int error = swr_alloc_set_opts2(&resampler, &outLayout, AV_SAMPLE_FMT_S16, int(rate), &layout,
                                        AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&outLayout);
        if (error >= 0)
            error = swr_init(resampler);
        if (error < 0) {
            swr_free(&resampler);
            av_channel_layout_uninit(&layout);
            return error;
        }
        av_channel_layout_uninit(&inLayout);
        inLayout = layout;
        inFormat = frame->format;
        inRate = frame->sample_rate;
    } else {
        av_channel_layout_uninit(&layout);
    }

    return pull(const_cast<const uint8_t* const*>(frame->extended_data), frame->nb_samples, destination,
                destinationLength, destinationUsed);
}

// Hands the input (none: only what the resampler holds) to the resampler
// and takes its output in pieces the size of the destination's room (at
// least MinResampleChunk samples): what fits goes to the destination, the
// rest of a piece waits, and input the resampler could not yet turn into
// output stays inside it for the next call.
Result AudioStream::State::pull(const uint8_t* const* input, int inputSamples, uint8_t* destination,
                                uint32_t destinationLength, uint32_t& destinationUsed)
{
    static const uint8_t* const noInput[AV_NUM_DATA_POINTERS] = {};
    const size_t frameBytes = size_t(channels) * 2;
    for (bool first = true;; first = false) {
        const size_t room = (destinationLength - destinationUsed) / frameBytes;
        const int piece = int(std::clamp<size_t>(room, MinResampleChunk, INT32_MAX / frameBytes));
        scratch.resize(size_t(piece) * frameBytes);
        uint8_t* out[1] = {scratch.data()};
        // A null input would end the stream (the resampler pads its tail
        // with silence); an empty one only takes what it holds.
        const bool feeds = first && input;
        const int produced = swr_convert(resampler, out, piece, const_cast<const uint8_t**>(feeds ? input : noInput),
                                         feeds ? inputSamples : 0);
        if (produced < 0) {
            resamplerHolds = false;
            return produced;
        }
        resamplerHolds = produced == piece;
        const size_t bytes = size_t(produced) * frameBytes;
        const size_t fits = std::min<size_t>(bytes, destinationLength - destinationUsed);
        if (fits > 0)
            std::memcpy(destination + destinationUsed, scratch.data(), fits);
        destinationUsed += uint32_t(fits);
        if (fits < bytes) {
            if (waitingPosition > 0) {
                waiting.erase(waiting.begin(), waiting.begin() + ptrdiff_t(waitingPosition));
                waitingPosition = 0;
            }
            waiting.insert(waiting.end(), scratch.begin() + ptrdiff_t(fits), scratch.begin() + ptrdiff_t(bytes));
        }
        largestOutput = std::max(largestOutput, scratch.size() + waiting.size());
        if (!resamplerHolds || hasWaitingBytes() || destinationUsed >= destinationLength)
            return Ok;
    }
}

Result AudioStream::State::receive(uint8_t* destination, uint32_t destinationLength, uint32_t& destinationUsed)
{
    for (;;) {
        int error = avcodec_receive_frame(context, frame);
        if (error == AVERROR(EAGAIN) || error == AVERROR_EOF)
            return Ok;
        if (error < 0)
            return isDataError(error) ? Ok : error;
        Result result = resample(destination, destinationLength, destinationUsed);
        av_frame_unref(frame);
        if (failed(result))
            return result;
    }
}

Result AudioStream::State::send(const uint8_t* data, int size, uint8_t* destination, uint32_t destinationLength,
                                uint32_t& destinationUsed)
{
    int error = av_new_packet(packet, size);
    if (error < 0)
        return error;
    std::memcpy(packet->data, data, size_t(size));
    error = avcodec_send_packet(context, packet);
    if (error == AVERROR(EAGAIN)) {
        // Frames were left behind; take them and try once more.
        Result result = receive(destination, destinationLength, destinationUsed);
        if (failed(result)) {
            av_packet_unref(packet);
            return result;
        }
        error = avcodec_send_packet(context, packet);
    }
    av_packet_unref(packet);
    if (error < 0)
        return isDataError(error) ? Ok : error;
    return receive(destination, destinationLength, destinationUsed);
}

Result AudioStream::convert(const uint8_t* source, uint32_t sourceLength, uint32_t& sourceUsed, uint8_t* destination,
                            uint32_t destinationLength, uint32_t& destinationUsed)
{
    State& s = *state_;
    sourceUsed = 0;
    destinationUsed = 0;
    if (!destination)
        destinationLength = 0;
    if (!source)
        sourceLength = 0;

    if (s.hasWaitingBytes()) {
        size_t take = std::min<size_t>(s.waiting.size() - s.waitingPosition, destinationLength);
        if (take > 0)
            std::memcpy(destination, s.waiting.data() + s.waitingPosition, take);
        s.waitingPosition += take;
        destinationUsed = uint32_t(take);
        if (s.hasWaitingBytes())
            return Ok;
        s.waiting.clear();
        s.waitingPosition = 0;
    }
    // Output the resampler still holds comes before any new source.
    if (s.resamplerHolds && destinationUsed < destinationLength) {
        Result result = s.pull(nullptr, 0, destination, destinationLength, destinationUsed);
        if (failed(result))
            return result;
    }
    if (sourceLength == 0 || destinationUsed >= destinationLength || s.hasWaiting())
        return Ok;

    // FFmpeg reads a little past the end of its input, so the source is
    // copied in front of zero padding.
    s.staging.resize(size_t(sourceLength) + AV_INPUT_BUFFER_PADDING_SIZE);
    std::memcpy(s.staging.data(), source, sourceLength);
    std::memset(s.staging.data() + sourceLength, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    const uint8_t* data = s.staging.data();

    int idle = 0; // parser calls in a row that took nothing
    while (sourceUsed < sourceLength && destinationUsed < destinationLength && !s.hasWaiting()) {
        const uint32_t remaining = sourceLength - sourceUsed;
        if (s.parser) {
            uint8_t* packetData = nullptr;
            int packetSize = 0;
            int consumed = av_parser_parse2(s.parser, s.context, &packetData, &packetSize, data + sourceUsed,
                                            int(std::min<uint32_t>(remaining, INT32_MAX / 2)), AV_NOPTS_VALUE,
                                            AV_NOPTS_VALUE, 0);
            if (consumed < 0)
                consumed = int(remaining);
            sourceUsed += uint32_t(consumed);
            if (packetSize > 0) {
                Result result = s.send(packetData, packetSize, destination, destinationLength, destinationUsed);
                if (failed(result))
                    return result;
            }
            idle = consumed == 0 ? idle + 1 : 0;
            if (idle > 2)
                break;
            continue;
        }
        uint32_t size = remaining;
        if (s.packetSize > 0) {
            // Plain sample codecs take any whole number of blocks up to the
            // packet size; the others exactly one block.
            size = s.packetSize;
            if (s.blockAlign > 0 && s.packetSize > s.blockAlign && remaining < size)
                size = remaining / s.blockAlign * s.blockAlign;
            if (size == 0 || size > remaining)
                break;
        }
        sourceUsed += size;
        Result result = s.send(data + sourceUsed - size, int(size), destination, destinationLength, destinationUsed);
        if (failed(result))
            return result;
    }
    return Ok;
}

} // namespace Platform::Codec
