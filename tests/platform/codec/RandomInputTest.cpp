/*
 * Feeds seeded pseudo-random formats and bytes to the audio and video decoders and checks that
 * they survive. Both tests draw a format, skip the round if no decoder is found or it refuses the
 * format, then push buffers of noise through the opened decoder. Decoding errors are accepted, but
 * the byte counts an audio stream reports are asserted. A count of opened decoders keeps a test
 * from passing when too many rounds were skipped.
 */
#include "platform/codec/AudioDriver.h"
#include "platform/codec/AudioStream.h"
#include "platform/codec/VideoCodec.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace Platform::Codec;

// Formats and data from files are outside input: random headers and random
// bytes through many decoders must neither crash nor write past the output.
TEST(RandomInput, AudioDecodersSurviveRandomFormatsAndData)
{
    const uint16_t tags[] = {0x0002, 0x0006, 0x0007, 0x0011, 0x0031, 0x0050, 0x0055, 0x00FF, 0x0160,
                             0x0161, 0x0162, 0x1610, 0x2000, 0x2001, 0x0022, 0x0040, 0x0045, 0x0064};
    // The fixed seed makes a failing round repeat on the next run. Each draw shifts the later
    // ones, so adding or moving one changes the formats that follow and how many of them open.
    std::mt19937 random(1234);
    std::vector<uint8_t> destination(1 << 16);
    int opened = 0;
    for (int round = 0; round < 1000; ++round) {
        AudioFormat format;
        format.formatTag = tags[random() % std::size(tags)];
        format.channels = uint16_t(1 + random() % 8);
        const uint32_t rates[] = {8000, 11025, 22050, 44100, 48000, 96000};
        format.samplesPerSec = rates[random() % std::size(rates)];
        format.avgBytesPerSec = random() % 200000;
        format.blockAlign = uint16_t(random() % 3 == 0 ? 0 : random() % 4096);
        format.bitsPerSample = uint16_t(random() % 33);
        std::vector<uint8_t> extra(random() % 48);
        for (auto& b : extra)
            b = uint8_t(random());
        format.extra = extra.empty() ? nullptr : extra.data();
        format.extraSize = uint32_t(extra.size());
        auto drivers = findAudioDrivers(format);
        if (drivers.empty())
            continue;
        std::unique_ptr<AudioStream> stream;
        if (failed(AudioStream::open(drivers.begin()->second, format, uint16_t(1 + random() % 2), 44100, stream)))
            continue;
        ++opened;
        std::vector<uint8_t> data(random() % 20000);
        for (auto& b : data)
            b = uint8_t(random());
        size_t position = 0;
        // With position equal to the size, convert still runs with zero input bytes, so a stream
        // can hand out what it holds. The loop ends when nothing is used or produced, or after 50
        // steps.
        for (int step = 0; step < 50 && position <= data.size(); ++step) {
            uint32_t used = 0, produced = 0;
            const uint32_t room = uint32_t(1 + random() % destination.size());
            stream->convert(data.data() + position, uint32_t(data.size() - position), used, destination.data(), room,
                            produced);
            ASSERT_LE(produced, room);
            // Keeps position within data, so the unsigned subtraction above cannot wrap on the
            // next step.
            ASSERT_LE(used, data.size() - position);
            position += used;
            if (used == 0 && produced == 0)
                break;
        }
    }
    EXPECT_GT(opened, 150);
}

TEST(RandomInput, VideoDecodersSurviveRandomFrames)
{
    const char* codes[] = {"MJPG", "XVID", "DIVX", "H264", "HFYU", "MPNG", "CRAM", "cvid", "mrle", "FFV1",
                           "ULRG", "ULY2", "tscc", "ZMBV", "VP80", "MPG2", "dvsd", "WMV2", "MSVC", "IV50"};
    std::mt19937 random(99);
    int begun = 0;
    for (int round = 0; round < 300; ++round) {
        const char* code = codes[random() % std::size(codes)];
        const uint32_t fourcc = uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 |
                                uint32_t(uint8_t(code[2])) << 16 | uint32_t(uint8_t(code[3])) << 24;
        auto codec = VideoCodec::open(fourcc);
        if (!codec)
            continue;
        VideoFormat source;
        source.width = int32_t(1 + random() % 200);
        source.height = int32_t(1 + random() % 120);
        const uint16_t bitCounts[] = {0, 4, 8, 16, 24, 32};
        source.bitCount = bitCounts[random() % std::size(bitCounts)];
        source.compression = fourcc;
        std::vector<uint8_t> extra(random() % 3 == 0 ? 0 : random() % 1100);
        for (auto& b : extra)
            b = uint8_t(random());
        source.extra = extra.empty() ? nullptr : extra.data();
        source.extraSize = uint32_t(extra.size());
        VideoFormat output = source;
        output.bitCount = random() % 2 ? 32 : 24;
        output.compression = CompressionRgb;
        output.extra = nullptr;
        output.extraSize = 0;
        if (failed(codec->begin(source, output)))
            continue;
        ++begun;
        // Sized from the accepted output format: 5 pixels at 24 bits take 15 bytes, padded to 16
        // per row.
        std::vector<uint8_t> frame(size_t(dibRowBytes(source.width, output.bitCount) * source.height));
        for (int f = 0; f < 4; ++f) {
            std::vector<uint8_t> data(random() % 6000);
            for (auto& b : data)
                b = uint8_t(random());
            // The third argument marks a frame that is not a key frame, so the first of the four
            // claims to be one. The result is ignored because noise may be refused.
            codec->decompress(data.data(), uint32_t(data.size()), f > 0, frame.data(), uint32_t(frame.size()));
        }
    }
    EXPECT_GT(begun, 75);
}
