/*
 * Turns generated samples and pictures into compressed streams, together with the Windows format
 * header that describes them. Each encode function opens an FFmpeg encoder by name, converts the
 * input to the encoder's own sample or pixel format, sends it frame by frame and collects packets
 * after each send. A final null frame flushes what the encoder still holds, and only then is the
 * header written from the encoder's context. Setup and conversion errors are thrown as
 * std::runtime_error, and a cleanup object frees the FFmpeg objects on each way out.
 */
#pragma once

// Test helper: compresses sound and pictures with FFmpeg's encoders so that
// the decoders can be checked on real streams made inside the test.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

namespace CodecTest {

struct EncodedAudio {
    std::vector<uint8_t> format; // WAVEFORMATEX and its extra bytes
    std::vector<uint8_t> data;   // the packets one after another
    // The sizes add up to data.size(), so a running sum of them gives where each packet starts.
    std::vector<uint32_t> packetSizes;
    int frameSize = 0;
    int blockAlign = 0;
};

struct EncodedVideo {
    std::vector<uint8_t> format; // BITMAPINFOHEADER and its extra bytes
    std::vector<std::vector<uint8_t>> frames;
    std::vector<bool> keyFrames;
};

// Appends the low 16 bits, low byte first, whatever the byte order of the host; higher bits are
// dropped.
inline void put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// Low half first, so 0x12345678 is stored as 78 56 34 12.
inline void put32(std::vector<uint8_t>& out, uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Runs its step when it goes.
struct Cleanup {
    // Must hold a callable: an empty std::function would throw out of the destructor and end the
    // program. A copy of the object would run the step a second time.
    std::function<void()> step;
    ~Cleanup() { step(); }
};

inline bool hasEncoder(const char* name)
{
    return avcodec_find_encoder_by_name(name) != nullptr;
}

// A sine per channel (different pitch each) as interleaved 16-bit samples.
inline std::vector<int16_t> sine(int rate, int channels, int frames, double amplitude = 0.5)
{
    // Channel 0 sounds at 440 Hz, channel 1 at 660 Hz and so on, so swapped channels can be told
    // apart. The amplitude must stay within 1 for the samples to fit 16 bits; 0.5 peaks near
    // 16384.
    std::vector<int16_t> out(size_t(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            out[size_t(i) * channels + c] =
                int16_t(std::lround(amplitude * 32767.0 * std::sin(2.0 * std::numbers::pi * (440.0 + 220.0 * c) * i / rate)));
    return out;
}

inline void check(int error, const char* what)
{
    // Only negative values are errors in FFmpeg; swr_convert, for one, returns a sample count that
    // must pass.
    if (error < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE];
        av_strerror(error, text, sizeof text);
        throw std::runtime_error(std::string(what) + ": " + text);
    }
}

inline void drainAudio(AVCodecContext* context, AVPacket* packet, EncodedAudio& out)
{
    // A nonzero result ends the loop, which is the normal case when the encoder wants more input
    // or has been flushed to its end.
    while (avcodec_receive_packet(context, packet) == 0) {
        out.data.insert(out.data.end(), packet->data, packet->data + packet->size);
        out.packetSizes.push_back(uint32_t(packet->size));
        av_packet_unref(packet);
    }
}

// `frameSize` asks encoders of any frame size (FLAC) for that one.
inline EncodedAudio encodeAudio(const char* encoder, uint16_t formatTag, int rate, int channels,
                                const std::vector<int16_t>& samples, int64_t bitRate = 0, int frameSize = 0)
{
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder);
    if (!codec)
        throw std::runtime_error(std::string("no encoder ") + encoder);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    SwrContext* swr = nullptr;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    // Freed however the encoding ends: an encoder refusing the input throws.
    const Cleanup cleanup{[&] {
        // The pointers are captured by reference, so the step sees the values they have at the
        // end, and a converter that was not yet created is still null, which its free function
        // accepts.
        av_packet_free(&packet);
        av_frame_free(&frame);
        swr_free(&swr);
        avcodec_free_context(&context);
    }};
    context->sample_rate = rate;
    av_channel_layout_default(&context->ch_layout, channels);
    // The first listed format is taken, often a planar or float one, which is why the 16-bit input
    // goes through swr below.
    context->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    if (bitRate)
        context->bit_rate = bitRate;
    if (frameSize)
        context->frame_size = frameSize;
    check(avcodec_open2(context, codec, nullptr), "avcodec_open2");

    AVChannelLayout layout{};
    av_channel_layout_default(&layout, channels);
    // Rate and layout are the same on both sides, so only the sample format changes and count
    // samples in give count samples out.
    check(swr_alloc_set_opts2(&swr, &layout, context->sample_fmt, rate, &layout, AV_SAMPLE_FMT_S16, rate, 0, nullptr),
          "swr");
    check(swr_init(swr), "swr_init");

    EncodedAudio out;
    // Known only after avcodec_open2, which sets the frame size. Encoders that take any length
    // leave it at 0 and are fed 1024 samples at a time.
    out.frameSize = context->frame_size > 0 ? context->frame_size : 1024;
    const int total = int(samples.size() / channels);
    for (int start = 0; start < total; start += out.frameSize) {
        const int count = std::min(out.frameSize, total - start);
        // With 2500 samples and a fixed frame size of 1024, the frames start at 0 and 1024; the
        // last 452 samples are left out.
        if (context->frame_size > 0 && count < context->frame_size &&
            !(codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE))
            break; // a short last frame is dropped by encoders that cannot take it
        // av_frame_unref below resets these fields along with the buffer, so they are set again
        // for each frame, before av_frame_get_buffer computes the size from them.
        frame->nb_samples = count;
        frame->format = context->sample_fmt;
        av_channel_layout_copy(&frame->ch_layout, &context->ch_layout);
        frame->sample_rate = rate;
        check(av_frame_get_buffer(frame, 0), "av_frame_get_buffer");
        const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(samples.data() + size_t(start) * channels)};
        check(swr_convert(swr, frame->data, count, in, count), "swr_convert");
        check(avcodec_send_frame(context, frame), "avcodec_send_frame");
        av_frame_unref(frame);
        drainAudio(context, packet, out);
    }
    avcodec_send_frame(context, nullptr);
    drainAudio(context, packet, out);

    out.blockAlign = context->block_align;
    uint32_t avgBytes = context->bit_rate > 0 ? uint32_t(context->bit_rate / 8) : uint32_t(rate * channels);
    // For block codecs the rate follows from the block: 512 bytes per 1000 samples at 8000 Hz
    // gives 4096 bytes per second. The product is taken in 64 bits so that it cannot overflow.
    if (context->block_align > 0 && context->frame_size > 0)
        avgBytes = uint32_t(int64_t(context->block_align) * rate / context->frame_size);
    // The fields are written in WAVEFORMATEX order, 18 bytes in all, so the extra bytes start at
    // offset 18.
    put16(out.format, formatTag);
    put16(out.format, uint32_t(channels));
    put32(out.format, uint32_t(rate));
    put32(out.format, avgBytes);
    put16(out.format, uint32_t(context->block_align));
    put16(out.format, uint32_t(context->bits_per_coded_sample));
    put16(out.format, uint32_t(context->extradata_size));
    out.format.insert(out.format.end(), context->extradata, context->extradata + context->extradata_size);
    return out;
}

// RGBA pictures (top row first) compressed as a video stream.
inline EncodedVideo encodeVideo(const char* encoder, uint32_t fourcc, int width, int height,
                                const std::vector<std::vector<uint8_t>>& pictures, int gop = 1,
                                AVPixelFormat pixelFormat = AV_PIX_FMT_NONE, uint16_t bitCount = 24)
{
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder);
    if (!codec)
        throw std::runtime_error(std::string("no encoder ") + encoder);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    SwsContext* sws = nullptr;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    // Freed however the encoding ends: an encoder refusing the input throws.
    const Cleanup cleanup{[&] {
        av_packet_free(&packet);
        av_frame_free(&frame);
        sws_freeContext(sws);
        avcodec_free_context(&context);
    }};
    context->width = width;
    context->height = height;
    context->time_base = AVRational{1, 25};
    // pix_fmts is read only when the caller names no format, so an encoder without such a list
    // needs pixelFormat.
    context->pix_fmt = pixelFormat != AV_PIX_FMT_NONE ? pixelFormat : codec->pix_fmts[0];
    context->gop_size = gop;
    // Without B-frames packets come out in the order of the pictures, so a test can match
    // frames[i] to picture i.
    context->max_b_frames = 0;
    context->codec_tag = fourcc;
    // Together with the QSCALE flag this asks for a constant quantiser of 2 instead of a bit rate,
    // which keeps lossy pictures near the source.
    context->global_quality = FF_QP2LAMBDA * 2;
    context->flags |= AV_CODEC_FLAG_QSCALE;
    if (context->pix_fmt == AV_PIX_FMT_YUVJ420P || context->pix_fmt == AV_PIX_FMT_YUVJ422P)
        context->color_range = AVCOL_RANGE_JPEG;
    check(avcodec_open2(context, codec, nullptr), "avcodec_open2");

    sws = sws_getContext(width, height, AV_PIX_FMT_RGBA, width, height, context->pix_fmt,
                         SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    if (!sws) // palette and other formats the scaler cannot write
        throw std::runtime_error(std::string("no conversion to the pixel format of ") + encoder);
    EncodedVideo out;
    auto drain = [&] {
        while (avcodec_receive_packet(context, packet) == 0) {
            out.frames.emplace_back(packet->data, packet->data + packet->size);
            out.keyFrames.push_back((packet->flags & AV_PKT_FLAG_KEY) != 0);
            av_packet_unref(packet);
        }
    };
    int64_t pts = 0;
    for (const auto& picture : pictures) {
        frame->format = context->pix_fmt;
        frame->width = width;
        frame->height = height;
        check(av_frame_get_buffer(frame, 0), "av_frame_get_buffer");
        const uint8_t* src[1] = {picture.data()};
        // Rows of RGBA are expected without padding, so each picture must hold width * height * 4
        // bytes.
        int srcStride[1] = {width * 4};
        sws_scale(sws, src, srcStride, 0, height, frame->data, frame->linesize);
        frame->pts = pts++;
        check(avcodec_send_frame(context, frame), "avcodec_send_frame");
        av_frame_unref(frame);
        drain();
    }
    avcodec_send_frame(context, nullptr);
    drain();

    // A 40-byte BITMAPINFOHEADER: width lies at offset 4, height at 8, bit count at 14 and
    // compression at 16. The extra bytes follow at 40.
    put32(out.format, 40);
    put32(out.format, uint32_t(width));
    put32(out.format, uint32_t(height));
    put16(out.format, 1);
    put16(out.format, bitCount);
    put32(out.format, fourcc);
    put32(out.format, 0);
    put32(out.format, 0);
    put32(out.format, 0);
    put32(out.format, 0);
    put32(out.format, 0);
    out.format.insert(out.format.end(), context->extradata, context->extradata + context->extradata_size);
    return out;
}

// Takes exactly four characters and the terminator. The first character lands in the low byte, so
// "MJPG" becomes 0x47504A4D; the casts to uint8_t keep a negative char from spreading its sign.
constexpr uint32_t fourCC(const char (&code)[5])
{
    return uint32_t(uint8_t(code[0])) | (uint32_t(uint8_t(code[1])) << 8) | (uint32_t(uint8_t(code[2])) << 16) |
           (uint32_t(uint8_t(code[3])) << 24);
}

// A test picture: a horizontal gradient with a coloured square at (x, y)
// and alpha rising from the top row to the bottom row.
inline std::vector<uint8_t> picture(int width, int height, int squareX, int squareY, bool alpha = false)
{
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
            bool inSquare = x >= squareX && x < squareX + 16 && y >= squareY && y < squareY + 16;
            // Runs from 0 at the left edge to 255 at the right: at width 40, x = 20 gives 130. The
            // max keeps a picture one pixel wide from dividing by zero.
            p[0] = inSquare ? 230 : uint8_t(x * 255 / std::max(1, width - 1));
            p[1] = inSquare ? 40 : 120;
            p[2] = inSquare ? 40 : uint8_t(255 - x * 255 / std::max(1, width - 1));
            p[3] = alpha ? uint8_t(y * 255 / std::max(1, height - 1)) : 255;
        }
    return rgba;
}

} // namespace CodecTest
