/*
 * Decodes compressed video packets into packed YUV or RGB pictures of the source's size. Opening
 * only finds the decoder for a fourcc; a query tries a format pair on a short-lived context, and
 * begin runs the same query before it builds the lasting one. Each packet then goes to the
 * decoder, and every picture that comes back is converted straight into the caller's buffer. The
 * state keeps the context, scaler and palette between packets, so packets must arrive in stream
 * order, after begin and before end.
 */
#include "platform/codec/VideoCodec.h"

#include "platform/codec/Logging.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace Platform::Codec {

namespace {

constexpr int64_t MaxSide = 16384;

enum class Output { None, Yuy2, Bgra, Bgr };

Output outputKind(const VideoFormat& output)
{
    if (output.compression == CompressionYuy2 && output.bitCount == 16)
        return Output::Yuy2;
    if (output.compression == CompressionRgb && output.bitCount == 32)
        return Output::Bgra;
    if (output.compression == CompressionRgb && output.bitCount == 24)
        return Output::Bgr;
    return Output::None;
}

AVPixelFormat pixelFormat(Output kind)
{
    switch (kind) {
    case Output::Yuy2: return AV_PIX_FMT_YUYV422;
    case Output::Bgra: return AV_PIX_FMT_BGRA;
    case Output::Bgr: return AV_PIX_FMT_BGR24;
    default: return AV_PIX_FMT_NONE;
    }
}

// A height may be negative, so its size alone is checked. It is widened first because the absolute
// value of the lowest 32-bit integer does not fit in 32 bits.
bool validSize(const VideoFormat& format)
{
    int64_t height = std::llabs(int64_t(format.height));
    return format.width >= 1 && format.width <= MaxSide && height >= 1 && height <= MaxSide;
}

// Packed YUV loses nothing only for pictures that are YUV already and not
// transparent; RGB pictures and alpha go out as BI_RGB.
bool suitsYuy2(const AVCodecContext* context, const VideoFormat& source)
{
    // Two neighbouring YUY2 pixels share one pair of chroma values, so an odd width would leave
    // half a pair at the end of the row.
    if (source.bitCount == 32 || (source.width & 1) != 0)
        return false;
    if (context->codec_id == AV_CODEC_ID_PNG || context->codec_id == AV_CODEC_ID_APNG)
        return false;
    // Some decoders learn their pixel format only from the first packet; an open context that
    // names none yet is accepted.
    if (context->pix_fmt == AV_PIX_FMT_NONE)
        return true;
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(context->pix_fmt);
    if (!descriptor)
        return false;
    // Fewer than three components means grey, which has no chroma to pack.
    return !(descriptor->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_ALPHA | AV_PIX_FMT_FLAG_PAL)) &&
           descriptor->nb_components >= 3;
}

} // namespace

// Rows are padded to a multiple of four bytes. Five pixels of 24 bits take 15 bytes; adding 3
// gives 18, and clearing the low two bits leaves 16.
uint64_t dibRowBytes(int64_t width, uint32_t bitCount)
{
    if (width < 0)
        width = 0;
    return (uint64_t(width) * bitCount / 8 + 3) & ~uint64_t(3);
}

struct VideoCodec::State {
    const AVCodec* codec = nullptr;
    AVCodecContext* context = nullptr;
    SwsContext* scaler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* picture = nullptr;
    Output output = Output::None;
    int width = 0;
    int height = 0;
    uint64_t rowBytes = 0;
    bool hasPalette = false;
    bool paletteSent = false;
    uint8_t palette[AVPALETTE_SIZE] = {};

    ~State() { close(); }

    // The codec pointer survives, so begin can build a new context afterwards. The other FFmpeg
    // calls null the pointers they are given, but sws_freeContext takes a copy, so the scaler is
    // nulled by hand to keep a second close harmless.
    void close()
    {
        sws_freeContext(scaler);
        scaler = nullptr;
        av_frame_free(&picture);
        av_packet_free(&packet);
        avcodec_free_context(&context);
        output = Output::None;
        hasPalette = false;
        paletteSent = false;
    }

    // `decodes`: the context will decode pictures (else it only answers a
    // query, and takes no threads).
    Result openContext(const VideoFormat& source, bool decodes, AVCodecContext*& out) const;
    Result convert(const AVFrame* frame, uint8_t* target, uint32_t targetSize);
    Result receive(uint8_t* frame, uint32_t frameSize);
};

// On failure the context is freed and `out` is null again, which is what makes begun report false
// after a begin that failed here.
Result VideoCodec::State::openContext(const VideoFormat& source, bool decodes, AVCodecContext*& out) const
{
    out = avcodec_alloc_context3(codec);
    if (!out)
        return outOfMemory();
    out->width = source.width;
    out->height = int(std::llabs(int64_t(source.height)));
    out->coded_width = out->width;
    out->coded_height = out->height;
    out->codec_tag = source.compression;
    out->bits_per_coded_sample = source.bitCount;
    // Frame threads hold pictures back; slices keep one picture out per
    // packet in.
    out->thread_type = FF_THREAD_SLICE;
    // Zero lets FFmpeg choose the number of threads.
    out->thread_count = decodes ? 0 : 1;
    if (source.extra && source.extraSize > 0) {
        // FFmpeg may read past the end of the extra data, so zeroed padding follows it. The
        // context owns this copy and frees it with itself.
        out->extradata = static_cast<uint8_t*>(av_mallocz(size_t(source.extraSize) + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!out->extradata) {
            avcodec_free_context(&out);
            return outOfMemory();
        }
        std::memcpy(out->extradata, source.extra, source.extraSize);
        out->extradata_size = int(source.extraSize);
    }
    int error = avcodec_open2(out, codec, nullptr);
    if (error < 0) {
        avcodec_free_context(&out);
        return error;
    }
    return Ok;
}

VideoCodec::VideoCodec(std::unique_ptr<State> state) : state_(std::move(state)) {}

VideoCodec::~VideoCodec() = default;

std::unique_ptr<VideoCodec> VideoCodec::open(uint32_t fourcc)
{
    installLogging();
    const AVCodecTag* const tables[] = {avformat_get_riff_video_tags(), nullptr};
    AVCodecID id = av_codec_get_id(tables, fourcc);
    if (id == AV_CODEC_ID_NONE)
        return nullptr;
    const AVCodec* codec = avcodec_find_decoder(id);
    if (!codec || codec->type != AVMEDIA_TYPE_VIDEO)
        return nullptr;
    auto state = std::make_unique<State>();
    state->codec = codec;
    return std::unique_ptr<VideoCodec>(new VideoCodec(std::move(state)));
}

Result VideoCodec::query(const VideoFormat& source, const VideoFormat* output)
{
    if (!validSize(source))
        return invalidArgument();
    AVCodecContext* probe = nullptr;
    // The probe is separate from the state's own context, so a query in the middle of decoding
    // does not disturb it.
    Result result = state_->openContext(source, false, probe);
    if (failed(result))
        return result;
    if (output) {
        Output kind = outputKind(*output);
        if (kind == Output::None || output->width != source.width ||
            std::llabs(int64_t(output->height)) != std::llabs(int64_t(source.height)))
            result = notSupported();
        else if (kind == Output::Yuy2 && !suitsYuy2(probe, source))
            result = notSupported();
    }
    avcodec_free_context(&probe);
    return result;
}

Result VideoCodec::begin(const VideoFormat& source, const VideoFormat& output)
{
    // The query comes before the close: a refused format pair leaves the decoding already under
    // way untouched.
    Result result = query(source, &output);
    if (failed(result))
        return result;
    State& s = *state_;
    s.close();
    result = s.openContext(source, true, s.context);
    if (failed(result))
        return result;
    s.packet = av_packet_alloc();
    s.picture = av_frame_alloc();
    if (!s.packet || !s.picture) {
        s.close();
        return outOfMemory();
    }
    s.output = outputKind(output);
    s.width = source.width;
    s.height = int(std::llabs(int64_t(source.height)));
    s.rowBytes = dibRowBytes(s.width, output.bitCount);

    // A palette format carries its colour table at the end of the extra
    // bytes, blue, green, red, unused per entry.
    if (source.bitCount >= 1 && source.bitCount <= 8 && source.extra && source.extraSize >= 4) {
        // An 8-bit format has 4 << 8 = 1024 bytes of colours, exactly the palette's size, and a
        // 4-bit one has 64. A shorter table is taken as far as it goes, in whole entries.
        uint32_t size = std::min<uint32_t>(4u << source.bitCount, source.extraSize) & ~3u;
        const uint8_t* table = source.extra + source.extraSize - size;
        // Closing does not wipe the colours, so entries a short table leaves out would otherwise
        // keep those of the previous format.
        std::memset(s.palette, 0, sizeof s.palette);
        for (uint32_t i = 0; i < size / 4; ++i) {
            // FFmpeg wants each colour as a native 32-bit number with alpha on top: blue 10, green
            // 20, red 30 becomes 0xFF1E140A, fully opaque.
            uint32_t entry = 0xFF000000u | uint32_t(table[i * 4]) | (uint32_t(table[i * 4 + 1]) << 8) |
                             (uint32_t(table[i * 4 + 2]) << 16);
            std::memcpy(s.palette + i * 4, &entry, 4);
        }
        s.hasPalette = true;
    }
    return Ok;
}

Result VideoCodec::State::convert(const AVFrame* frame, uint8_t* target, uint32_t targetSize)
{
    // A picture of impossible size is skipped as a success, and the target keeps what it held.
    if (frame->width < 1 || frame->height < 1 || frame->width > MaxSide || frame->height > MaxSide)
        return Ok;
    // The check uses the output's size, not the decoded picture's, since the scaler fits any
    // picture to it. For 640x480 at 24 bits the target needs 1920 * 480 = 921600 bytes.
    if (uint64_t(height) * rowBytes > targetSize)
        return invalidArgument();
    AVPixelFormat from = AVPixelFormat(frame->format);
    AVPixelFormat to = pixelFormat(output);
    // The scaler is reused while sizes and formats stay the same, and rebuilt when the stream
    // changes them.
    scaler = sws_getCachedContext(scaler, frame->width, frame->height, from, width, height, to,
                                  SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
    if (!scaler)
        return notSupported();
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(from);
    // The yuvj formats mean full range by their very name, even when the frame does not say so.
    const bool fullRange = frame->color_range == AVCOL_RANGE_JPEG ||
                           (descriptor && std::strncmp(descriptor->name, "yuvj", 4) == 0);
    const int colorspace = frame->colorspace != AVCOL_SPC_UNSPECIFIED ? int(frame->colorspace) : SWS_CS_DEFAULT;
    const int* coefficients = sws_getCoefficients(colorspace);
    // Output is limited range with neutral picture settings: brightness 0, and contrast and
    // saturation of 1.0 in 16.16 fixed point.
    sws_setColorspaceDetails(scaler, coefficients, fullRange ? 1 : 0, sws_getCoefficients(SWS_CS_DEFAULT), 0, 0,
                             1 << 16, 1 << 16);

    uint8_t* planes[4] = {target, nullptr, nullptr, nullptr};
    int strides[4] = {int(rowBytes), 0, 0, 0};
    if (output != Output::Yuy2) {
        // BI_RGB rows run from the bottom up.
        planes[0] = target + size_t(height - 1) * rowBytes;
        strides[0] = -int(rowBytes);
    }
    int rows = sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
    return rows > 0 ? Ok : invalidArgument();
}

Result VideoCodec::decompress(const uint8_t* data, uint32_t size, bool notKeyFrame, uint8_t* frame, uint32_t frameSize)
{
    State& s = *state_;
    if (!s.context)
        return invalidArgument();
    // The packet's size is an int and FFmpeg adds its padding to it, so the sum must not overflow.
    if (size > INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE)
        return invalidArgument();
    int error = av_new_packet(s.packet, int(size));
    if (error < 0)
        return error;
    if (size > 0)
        std::memcpy(s.packet->data, data, size);
    s.packet->flags = notKeyFrame ? 0 : AV_PKT_FLAG_KEY;
    // The palette goes with the first packet and again with each key frame. If the side data
    // cannot be allocated, the sent mark is not set, so a first attempt is repeated with the next
    // packet.
    if (s.hasPalette && (!s.paletteSent || !notKeyFrame)) {
        uint8_t* side = av_packet_new_side_data(s.packet, AV_PKT_DATA_PALETTE, AVPALETTE_SIZE);
        if (side) {
            std::memcpy(side, s.palette, AVPALETTE_SIZE);
            s.paletteSent = true;
        }
    }
    error = avcodec_send_packet(s.context, s.packet);
    Result result = Ok;
    if (error == AVERROR(EAGAIN)) {
        // Pictures were left in the decoder: take them, then hand the
        // packet in again.
        result = s.receive(frame, frameSize);
        // A packet refused with EAGAIN was not consumed, so the same one can be sent again.
        if (!failed(result))
            error = avcodec_send_packet(s.context, s.packet);
    }
    av_packet_unref(s.packet);
    if (failed(result))
        return result;
    if (error < 0 && error != AVERROR(EAGAIN))
        return error;
    return s.receive(frame, frameSize);
}

// Converts every picture the decoder has ready; the last one stays in the
// frame.
Result VideoCodec::State::receive(uint8_t* frame, uint32_t frameSize)
{
    for (;;) {
        int received = avcodec_receive_frame(context, picture);
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            return Ok;
        if (received < 0)
            return received;
        Result result = convert(picture, frame, frameSize);
        // The picture is released before the result is looked at, so a failed conversion does not
        // hold on to the decoder's buffer.
        av_frame_unref(picture);
        if (failed(result))
            return result;
    }
}

void VideoCodec::end()
{
    state_->close();
}

bool VideoCodec::begun() const
{
    return state_->context != nullptr;
}

const char* VideoCodec::name() const
{
    return state_->codec->name;
}

} // namespace Platform::Codec
