#include "platform/codec/AudioDriver.h"
#include "platform/codec/AudioStream.h"
#include "platform/codec/TestEncoder.h"

#include <gtest/gtest.h>

#include <random>

using namespace Platform::Codec;

namespace {

AudioFormat formatOf(const CodecTest::EncodedAudio& encoded)
{
    const std::vector<uint8_t>& f = encoded.format;
    AudioFormat format;
    format.formatTag = uint16_t(f[0] | f[1] << 8);
    format.channels = uint16_t(f[2] | f[3] << 8);
    std::memcpy(&format.samplesPerSec, &f[4], 4);
    std::memcpy(&format.avgBytesPerSec, &f[8], 4);
    format.blockAlign = uint16_t(f[12] | f[13] << 8);
    format.bitsPerSample = uint16_t(f[14] | f[15] << 8);
    format.extra = f.size() > 18 ? &f[18] : nullptr;
    format.extraSize = uint32_t(f.size() - 18);
    return format;
}

std::vector<uint8_t> extensible(uint16_t subTag, uint16_t bits, bool goodGuid = true)
{
    std::vector<uint8_t> extra;
    CodecTest::put16(extra, bits);  // valid bits
    CodecTest::put32(extra, 3);     // channel mask
    CodecTest::put16(extra, subTag);
    const uint8_t tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    extra.insert(extra.end(), tail, tail + 14);
    if (!goodGuid)
        extra.back() ^= 1;
    return extra;
}

std::vector<uint8_t> decodeAll(AudioStream& stream, const std::vector<uint8_t>& source, uint32_t room)
{
    std::vector<uint8_t> pcm;
    std::vector<uint8_t> destination(room);
    size_t position = 0;
    for (int rounds = 0; rounds < 100000; ++rounds) {
        uint32_t used = 0, produced = 0;
        Result result = stream.convert(source.data() + position, uint32_t(source.size() - position), used,
                                       destination.data(), room, produced);
        EXPECT_EQ(result, Ok);
        EXPECT_LE(produced, room);
        position += used;
        pcm.insert(pcm.end(), destination.begin(), destination.begin() + produced);
        if (used == 0 && produced == 0)
            break;
    }
    return pcm;
}

} // namespace

TEST(AudioDriver, FindsDecodersByTagAndByExtensibleSubFormat)
{
    struct Case {
        uint16_t tag;
        uint16_t bits;
        std::vector<uint8_t> extra;
        const char* first; // nullptr: none
    } cases[] = {
        {1, 16, {}, nullptr},
        {3, 32, {}, nullptr},
        {0x1234, 16, {}, nullptr},
        {0x0002, 4, {}, "adpcm_ms"},
        {0x0055, 0, {}, "mp3float"},
        {0x0006, 8, {}, "pcm_alaw"},
        {0xFFFE, 24, extensible(1, 24), "pcm_s24le"},
        {0xFFFE, 32, extensible(3, 32), "pcm_f32le"},
        {0xFFFE, 12, extensible(1, 12), nullptr},
        {0xFFFE, 16, extensible(0x55, 16), "mp3float"},
        {0xFFFE, 16, extensible(1, 16, false), nullptr},
        {0xFFFE, 16, std::vector<uint8_t>(10, 0), nullptr},
        {0xFFFE, 16, {}, nullptr},
    };
    for (const Case& c : cases) {
        AudioFormat format;
        format.formatTag = c.tag;
        format.channels = 2;
        format.samplesPerSec = 44100;
        format.bitsPerSample = c.bits;
        format.extra = c.extra.empty() ? nullptr : c.extra.data();
        format.extraSize = uint32_t(c.extra.size());
        auto drivers = findAudioDrivers(format);
        if (!c.first) {
            EXPECT_TRUE(drivers.empty()) << std::hex << c.tag;
            continue;
        }
        ASSERT_FALSE(drivers.empty()) << std::hex << c.tag;
        EXPECT_EQ(drivers.begin()->first, 1u);
        EXPECT_STREQ(audioDriverName(drivers.begin()->second), c.first);
    }
    // Several decoders for one codec come in priority order.
    AudioFormat mp3;
    mp3.formatTag = 0x55;
    auto drivers = findAudioDrivers(mp3);
    ASSERT_GE(drivers.size(), 2u);
    EXPECT_STREQ(audioDriverName(std::next(drivers.begin())->second), "mp3");
}

TEST(AudioStream, OutputThatDoesNotFitWaitsAndNothingIsLost)
{
    auto pcm = CodecTest::sine(44100, 2, 44100);
    auto encoded = CodecTest::encodeAudio("mp2", 0x50, 44100, 2, pcm, 192000);
    AudioFormat format = formatOf(encoded);
    auto drivers = findAudioDrivers(format);
    ASSERT_FALSE(drivers.empty());

    std::unique_ptr<AudioStream> roomy, tight;
    ASSERT_EQ(AudioStream::open(drivers.begin()->second, format, 2, 44100, roomy), Ok);
    ASSERT_EQ(AudioStream::open(drivers.begin()->second, format, 2, 44100, tight), Ok);
    std::vector<uint8_t> whole = decodeAll(*roomy, encoded.data, 1 << 22);
    // 1000 bytes is less than one frame of 1152 stereo samples.
    std::vector<uint8_t> pieces = decodeAll(*tight, encoded.data, 1000);
    EXPECT_EQ(whole, pieces);
    // The parser keeps the last frame until it sees the next one.
    EXPECT_GE(whole.size(), (encoded.packetSizes.size() - 1) * 1152 * 4);
    EXPECT_LE(whole.size(), encoded.packetSizes.size() * 1152 * 4);
}

TEST(AudioStream, BlockCodecsTakeWholeBlocksOnly)
{
    auto pcm = CodecTest::sine(22050, 1, 22050);
    auto encoded = CodecTest::encodeAudio("adpcm_ima_wav", 0x11, 22050, 1, pcm);
    AudioFormat format = formatOf(encoded);
    ASSERT_GT(format.blockAlign, 0);
    auto drivers = findAudioDrivers(format);
    ASSERT_FALSE(drivers.empty());
    std::unique_ptr<AudioStream> stream;
    ASSERT_EQ(AudioStream::open(drivers.begin()->second, format, 1, 22050, stream), Ok);

    std::vector<uint8_t> destination(1 << 20);
    uint32_t used = 0, produced = 0;
    const uint32_t offered = format.blockAlign * 3 + 17;
    ASSERT_EQ(stream->convert(encoded.data.data(), offered, used, destination.data(), uint32_t(destination.size()),
                              produced),
              Ok);
    EXPECT_EQ(used, format.blockAlign * 3u);
    EXPECT_EQ(produced, 3u * uint32_t(encoded.frameSize) * 2);

    // After a reset the stream starts clean at any block.
    stream->reset();
    ASSERT_EQ(stream->convert(encoded.data.data() + format.blockAlign * 5, format.blockAlign, used,
                              destination.data(), uint32_t(destination.size()), produced),
              Ok);
    EXPECT_EQ(used, format.blockAlign);
    EXPECT_EQ(produced, uint32_t(encoded.frameSize) * 2);
}

TEST(AudioStream, DamagedDataIsSkippedWithoutFailing)
{
    auto pcm = CodecTest::sine(44100, 2, 22050);
    for (auto [encoder, tag] : {std::pair{"mp2", uint16_t(0x50)}, std::pair{"adpcm_ms", uint16_t(0x2)},
                                std::pair{"pcm_mulaw", uint16_t(0x7)}}) {
        auto encoded = CodecTest::encodeAudio(encoder, tag, 44100, 2, pcm, tag == 0x50 ? 128000 : 0);
        AudioFormat format = formatOf(encoded);
        auto drivers = findAudioDrivers(format);
        ASSERT_FALSE(drivers.empty()) << encoder;
        std::mt19937 random(1);
        std::vector<uint8_t> damaged = encoded.data;
        for (size_t i = 0; i < damaged.size(); i += 7)
            damaged[i] = uint8_t(random());
        std::vector<uint8_t> garbage(50000);
        for (auto& b : garbage)
            b = uint8_t(random());
        for (const auto* data : {&damaged, &garbage}) {
            std::unique_ptr<AudioStream> stream;
            ASSERT_EQ(AudioStream::open(drivers.begin()->second, format, 2, 44100, stream), Ok) << encoder;
            std::vector<uint8_t> out = decodeAll(*stream, *data, 65536);
            EXPECT_EQ(out.size() % 4, 0u) << encoder;
        }
    }
}

// FLAC keeps its rate in every frame, so the frames may say a far lower
// rate than the container: a 4096-sample frame at 1 Hz is 196 million
// samples at 48 kHz. The output is made in pieces the size of the
// destination, however far apart the rates are.
TEST(AudioStream, FramesAtAFarLowerRateComeOutInPiecesOfTheDestinationsSize)
{
    constexpr int FrameSize = 4096;
    struct Case {
        int inside;      // the rate the frames say
        uint32_t output; // the container's, asked for
        int channels;
    } cases[] = {{1, 48000, 2}, {1, 192000, 8}, {3, 44100, 1}, {7, 96000, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.inside << " Hz -> " << c.output << " Hz, " << c.channels << " channels");
        // FLAC's parser hands a frame on once it has read well ahead of it:
        // noise keeps the frames large.
        std::mt19937 random(7);
        std::vector<int16_t> pcm(size_t(FrameSize) * 16 * size_t(c.channels));
        for (int16_t& sample : pcm)
            sample = int16_t(random());
        auto encoded = CodecTest::encodeAudio("flac", 0xF1AC, c.inside, c.channels, pcm, 0, FrameSize);
        AudioFormat format = formatOf(encoded);
        format.samplesPerSec = c.output;
        auto drivers = findAudioDrivers(format);
        ASSERT_FALSE(drivers.empty());
        std::unique_ptr<AudioStream> stream;
        ASSERT_EQ(AudioStream::open(drivers.begin()->second, format, uint16_t(c.channels), c.output, stream), Ok);

        // A tenth of a second at a time: every call fills it, from what
        // the first frame gives.
        const uint32_t room = c.output / 10 * uint32_t(c.channels) * 2;
        std::vector<uint8_t> destination(room);
        size_t position = 0;
        for (int call = 0; call < 4; ++call) {
            uint32_t used = 0, produced = 0;
            ASSERT_EQ(stream->convert(encoded.data.data() + position, uint32_t(encoded.data.size() - position), used,
                                      destination.data(), room, produced),
                      Ok);
            position += used;
            EXPECT_EQ(produced, room) << "call " << call;
        }
        EXPECT_LE(stream->largestOutputHeld(), size_t(room) * 2);
    }
}

TEST(AudioStream, ResampledOutputKeepsItsLengthWhenTakenInSmallPieces)
{
    // Frames of 4096 samples at 441 Hz inside, each 445,823 samples at
    // 48 kHz, give or take the resampler's delay.
    constexpr int Inside = 441;
    constexpr uint32_t Output = 48000;
    std::mt19937 random(3);
    std::vector<int16_t> pcm(4096 * 16 * 2);
    for (int16_t& sample : pcm)
        sample = int16_t(random());
    auto encoded = CodecTest::encodeAudio("flac", 0xF1AC, Inside, 2, pcm, 0, 4096);
    AudioFormat format = formatOf(encoded);
    format.samplesPerSec = Output;
    auto drivers = findAudioDrivers(format);
    ASSERT_FALSE(drivers.empty());
    std::unique_ptr<AudioStream> roomy, tight;
    ASSERT_EQ(AudioStream::open(drivers.begin()->second, format, 2, Output, roomy), Ok);
    ASSERT_EQ(AudioStream::open(drivers.begin()->second, format, 2, Output, tight), Ok);
    const std::vector<uint8_t> whole = decodeAll(*roomy, encoded.data, Output * 4);
    const std::vector<uint8_t> pieces = decodeAll(*tight, encoded.data, 1000);
    EXPECT_EQ(whole, pieces);
    // FLAC's parser keeps the last frames until it sees what follows them.
    const double perFrame = 4096.0 * Output / Inside;
    const double frames = std::round(double(whole.size() / 4) / perFrame);
    EXPECT_GE(frames, 1.0);
    EXPECT_NEAR(double(whole.size() / 4), frames * perFrame, perFrame * 0.01);
    EXPECT_LE(tight->largestOutputHeld(), 4096u * 4 * 2);
}

// Speex keeps its rate and frame size in its header, outside what the
// stream declares: a header that says 2 GHz would have the resampler build
// a filter of billions of taps, one that says 134 million samples a frame
// would have the decoder and the resampler fill gigabytes. A header with a
// rate no stream may declare (above 768 kHz) is refused at the open;
// frames longer than any codec makes give no sound.
TEST(AudioStream, AHeaderThatSaysARateOrFrameSizeNoStreamCanHaveGivesNoSound)
{
    if (!CodecTest::hasEncoder("libspeex"))
        GTEST_SKIP() << "no Speex encoder";
    // The places of the rate and the frame size in the Speex header.
    constexpr size_t HeaderRate = 36;
    constexpr size_t HeaderFrameSize = 56;
    auto pcm = CodecTest::sine(8000, 1, 8000);
    auto encoded = CodecTest::encodeAudio("libspeex", 0xA109, 8000, 1, pcm);
    AudioFormat format = formatOf(encoded);
    ASSERT_GE(format.extraSize, HeaderFrameSize + 4);
    const std::vector<uint8_t> original(format.extra, format.extra + format.extraSize);
    struct Case {
        size_t field;
        uint32_t value;
        bool opens;
        bool sounds;
    } cases[] = {
        {HeaderRate, 8000, true, true},
        {HeaderRate, 768001, false, false},
        {HeaderRate, 2000000000, false, false},
        {HeaderFrameSize, (1u << 20) + 160, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "field " << c.field << " = " << c.value);
        std::vector<uint8_t> header = original;
        std::memcpy(header.data() + c.field, &c.value, 4);
        format.extra = header.data();
        auto drivers = findAudioDrivers(format);
        ASSERT_FALSE(drivers.empty());
        std::unique_ptr<AudioStream> stream;
        const Result opened = AudioStream::open(drivers.begin()->second, format, 1, 8000, stream);
        if (!c.opens) {
            EXPECT_NE(opened, Ok);
            EXPECT_EQ(stream, nullptr);
            continue;
        }
        ASSERT_EQ(opened, Ok);
        // Speex packets have no block size: one at a time.
        size_t produced = 0;
        size_t at = 0;
        std::vector<uint8_t> destination(16000);
        for (uint32_t size : encoded.packetSizes) {
            uint32_t used = 0, made = 0;
            const Result result = stream->convert(encoded.data.data() + at, size, used, destination.data(),
                                                  uint32_t(destination.size()), made);
            // The decoder may refuse a frame it would not allocate.
            if (c.sounds) {
                ASSERT_EQ(result, Ok);
            }
            at += size;
            produced += made;
        }
        EXPECT_EQ(produced, c.sounds ? encoded.packetSizes.size() * size_t(encoded.frameSize) * 2 : 0u);
    }
}

TEST(AudioStream, OpenRefusesImpossibleFormats)
{
    auto pcm = CodecTest::sine(44100, 2, 4410);
    auto encoded = CodecTest::encodeAudio("adpcm_ms", 0x2, 44100, 2, pcm);
    AudioFormat format = formatOf(encoded);
    auto drivers = findAudioDrivers(format);
    ASSERT_FALSE(drivers.empty());
    const AudioDriver driver = drivers.begin()->second;
    std::unique_ptr<AudioStream> stream;
    EXPECT_NE(AudioStream::open(driver, format, 0, 44100, stream), Ok);
    EXPECT_NE(AudioStream::open(driver, format, 2, 0, stream), Ok);
    EXPECT_NE(AudioStream::open(driver, format, 9, 44100, stream), Ok);
    EXPECT_NE(AudioStream::open(AudioDriver{}, format, 2, 44100, stream), Ok);
    EXPECT_EQ(stream, nullptr);
    EXPECT_NE(resultText(invalidArgument()), nullptr);
}
