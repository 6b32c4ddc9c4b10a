/*
 * Drives the audio decompressor with streams encoded during the test and compares its 16-bit PCM
 * with the original. The source format has to be set before initialize(); after that, source bytes
 * are inserted and decode() is called in turn, with the PCM taken out after each call. Source
 * bytes and PCM that one call cannot handle wait inside for the next, so a caller must go on
 * decoding after its input has ended. Refused formats, full buffers, jumps in the stream and
 * damaged data are covered too.
 */
#include "media/AudioDecompressor.h"
#include "platform/codec/TestEncoder.h"

#include <gtest/gtest.h>

#include <random>

using namespace Media;

namespace {

// Must run before initialize(), which judges these raw bytes. The copy is skipped for an empty
// format, whose data() may be null.
void setFormat(AudioDecompressor& decompressor, const std::vector<uint8_t>& format)
{
    decompressor.sourceFormat.allocMemory(uint32_t(format.size()));
    if (!format.empty())
        std::memcpy(decompressor.sourceFormat.data(), format.data(), format.size());
}

// Writes the 18 bytes of a WAVEFORMATEX field by field; the final zero is cbSize, meaning that no
// extra bytes follow. The byte rate is simply rate times block size, which is right for PCM but
// not for compressed tags.
std::vector<uint8_t> waveFormat(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t blockAlign = 0,
                                uint16_t bits = 16)
{
    std::vector<uint8_t> format;
    CodecTest::put16(format, tag);
    CodecTest::put16(format, channels);
    CodecTest::put32(format, rate);
    CodecTest::put32(format, rate * blockAlign);
    CodecTest::put16(format, blockAlign);
    CodecTest::put16(format, bits);
    CodecTest::put16(format, 0);
    return format;
}

// Feeds the stream as the WAV reader does, one second of source at a time,
// and collects the PCM.
std::vector<int16_t> decodeLikeTheReader(AudioDecompressor& decompressor, const std::vector<uint8_t>& data,
                                         uint32_t piece)
{
    std::vector<int16_t> pcm;
    size_t position = 0;
    // The limit on rounds keeps a decoder that never runs dry from hanging the test.
    for (int guard = 0; guard < 10000; ++guard) {
        const uint32_t count = uint32_t(std::min<size_t>(piece, data.size() - position));
        if (count > 0)
            decompressor.insertSourceData(data.data() + position, count);
        position += count;
        decompressor.decode();
        const int16_t* out = reinterpret_cast<const int16_t*>(decompressor.decodedData());
        // decodedBytes covers the latest call alone, so the samples are collected every round;
        // halving it turns bytes into 16-bit samples.
        pcm.insert(pcm.end(), out, out + decompressor.decodedBytes / 2);
        // An empty result ends the loop only once the input is used up. Before that, the codec may
        // just need more bytes, and after it further calls still fetch PCM held back earlier.
        if (count == 0 && decompressor.decodedBytes == 0)
            break;
    }
    return pcm;
}

// Signal-to-noise ratio in decibels of `decoded` against `original`, after
// finding the codec's delay within `maxDelay` frames.
double snr(const std::vector<int16_t>& original, const std::vector<int16_t>& decoded, int channels, int maxDelay,
           size_t frames)
{
    // This floor is returned when nothing could be compared, so an empty result fails every
    // threshold.
    double best = -100.0;
    for (int delay = 0; delay <= maxDelay; ++delay) {
        double signal = 0, noise = 0;
        for (size_t i = 0; i < frames * channels; ++i) {
            if (i + size_t(delay) * channels >= decoded.size() || i >= original.size())
                break;
            // The delay is counted in frames and multiplied by the channel count, so left is never
            // compared with right.
            double s = original[i], d = decoded[i + size_t(delay) * channels];
            signal += s * s;
            noise += (s - d) * (s - d);
        }
        // Noise at a hundredth of the signal's power gives 20 dB. The lower limit of 1 avoids a
        // division by zero when the decoded samples match exactly.
        if (signal > 0)
            best = std::max(best, 10.0 * std::log10(signal / std::max(noise, 1.0)));
    }
    return best;
}

} // namespace

TEST(AudioDecompressor, InitializeRefusesWhatNoDecoderTakes)
{
    // Twelve bytes fall short of the 14 of a WAVEFORMAT. Tag 0x2 is decoded by later tests, so the
    // last four rows turn on the channel count or the rate.
    struct Case {
        std::vector<uint8_t> format;
        const char* why;
    } cases[] = {
        {{}, "no format"},
        {std::vector<uint8_t>(12, 0), "shorter than a WAVEFORMAT"},
        {waveFormat(1, 2, 44100, 4), "PCM needs no decoder"},
        {waveFormat(3, 2, 44100, 8, 32), "float needs no decoder"},
        {waveFormat(0x4321, 2, 44100, 4), "no decoder for the tag"},
        {waveFormat(0x2, 0, 44100, 1024, 4), "no channels"},
        {waveFormat(0x2, 9, 44100, 1024, 4), "too many channels"},
        {waveFormat(0x2, 2, 0, 1024, 4), "no rate"},
        {waveFormat(0x2, 2, 5000000, 1024, 4), "rate out of range"},
    };
    for (const Case& c : cases) {
        AudioDecompressor decompressor;
        setFormat(decompressor, c.format);
        EXPECT_FALSE(decompressor.initialize()) << c.why;
        EXPECT_FALSE(decompressor.isPrepared());
        decompressor.decode(); // nothing happens unprepared
        EXPECT_EQ(decompressor.decodedBytes, 0u);
    }
}

TEST(AudioDecompressor, OutputIsSixteenBitPcmWithTwoSecondBuffers)
{
    auto pcm = CodecTest::sine(44100, 2, 4410);
    auto encoded = CodecTest::encodeAudio("adpcm_ms", 0x2, 44100, 2, pcm);
    AudioDecompressor decompressor;
    setFormat(decompressor, encoded.format);
    ASSERT_TRUE(decompressor.initialize());
    EXPECT_EQ(decompressor.outputFormat.wFormatTag, 1);
    EXPECT_EQ(decompressor.outputFormat.nChannels, 2);
    EXPECT_EQ(decompressor.outputFormat.nSamplesPerSec, 44100u);
    EXPECT_EQ(decompressor.outputFormat.wBitsPerSample, 16);
    EXPECT_EQ(decompressor.outputFormat.nBlockAlign, 4);
    // Two channels of 2 bytes make 4 per frame, times 44100 is 176400 a second. Both buffers hold
    // two seconds of that, 352800 bytes, even though the source side stores compressed data.
    EXPECT_EQ(decompressor.outputFormat.nAvgBytesPerSec, 176400u);
    EXPECT_EQ(decompressor.sourceBuffer.size(), 352800u);
    EXPECT_EQ(decompressor.destinationBuffer.size(), 352800u);
    EXPECT_EQ(decompressor.header.sourceLength, 0u);
    EXPECT_EQ(decompressor.sourceSpaceSize(), 352800u);
}

TEST(AudioDecompressor, RoundTripsThroughRealCodecs)
{
    // `maxDelay` is in frames: the ADPCM, A-law and mu-law rows must line up at once, while the
    // MPEG codecs may start later. `minSnr` is in decibels.
    struct Case {
        const char* encoder;
        uint16_t tag;
        int rate, channels;
        int64_t bitRate;
        double minSnr;
        int maxDelay;
    } cases[] = {
        {"adpcm_ms", 0x2, 44100, 2, 0, 20.0, 0},
        {"adpcm_ima_wav", 0x11, 22050, 1, 0, 20.0, 0},
        {"pcm_alaw", 0x6, 8000, 1, 0, 30.0, 0},
        {"pcm_mulaw", 0x7, 48000, 2, 0, 30.0, 0},
        {"mp2", 0x50, 48000, 2, 256000, 15.0, 1200},
        {"libmp3lame", 0x55, 44100, 2, 192000, 15.0, 2400},
    };
    for (const Case& c : cases) {
        if (!CodecTest::hasEncoder(c.encoder))
            continue;
        // One and a half seconds, so that feeding a second at a time takes more than one piece.
        const int frames = c.rate * 3 / 2;
        auto pcm = CodecTest::sine(c.rate, c.channels, frames);
        auto encoded = CodecTest::encodeAudio(c.encoder, c.tag, c.rate, c.channels, pcm, c.bitRate);
        AudioDecompressor decompressor;
        setFormat(decompressor, encoded.format);
        ASSERT_TRUE(decompressor.initialize()) << c.encoder;
        uint32_t second = 0;
        // Offset 8 of the format holds the average bytes per second. The minimum of 1 matters
        // because a piece of zero would feed nothing and end the loop early.
        std::memcpy(&second, &encoded.format[8], 4);
        std::vector<int16_t> decoded = decodeLikeTheReader(decompressor, encoded.data, std::max(second, 1u));
        // Everything but the tail the codec keeps for its next frame.
        EXPECT_GE(decoded.size(), size_t(frames - 2 * std::max(encoded.frameSize, 1152)) * c.channels) << c.encoder;
        // Comparing the first half alone keeps the delay and the missing tail out of the ratio.
        EXPECT_GT(snr(pcm, decoded, c.channels, c.maxDelay, size_t(frames) / 2), c.minSnr) << c.encoder;
    }
}

TEST(AudioDecompressor, SourceBufferOverflowAppendsNothing)
{
    auto pcm = CodecTest::sine(8000, 1, 800);
    auto encoded = CodecTest::encodeAudio("pcm_alaw", 0x6, 8000, 1, pcm);
    AudioDecompressor decompressor;
    setFormat(decompressor, encoded.format);
    ASSERT_TRUE(decompressor.initialize());
    const uint32_t capacity = decompressor.sourceBuffer.size(); // 2 s of 16-bit PCM: 32000
    ASSERT_EQ(capacity, 32000u);
    // In A-law each byte becomes one 16-bit sample, so a full source buffer of 32000 bytes yields
    // 64000 bytes of PCM, twice what the destination takes.
    std::vector<uint8_t> bytes(capacity, 0xD5);
    decompressor.insertSourceData(bytes.data(), capacity - 10);
    std::string error;
    try {
        // Ten bytes are free, so eleven must be refused as a whole; the unchanged sourceLength
        // below shows that not even the ten that fit were taken.
        decompressor.insertSourceData(bytes.data(), 11);
    } catch (const std::exception& e) {
        error = e.what();
    }
    EXPECT_NE(error.find("not enough source buffer."), std::string::npos);
    EXPECT_NE(error.find("Media::AudioDecompressor::insertSourceData"), std::string::npos);
    EXPECT_EQ(decompressor.header.sourceLength, capacity - 10);
    EXPECT_THROW(decompressor.addSourceData(11), std::runtime_error);
    // The other way to add data: write straight into the free space, then report how much was
    // written. Reporting is held to the same limit as inserting.
    std::memset(decompressor.sourceSpace(), 0xD5, 10);
    decompressor.addSourceData(10);
    EXPECT_EQ(decompressor.sourceSpaceSize(), 0u);

    // The destination takes two seconds; the rest comes with later calls,
    // and nothing is lost on the way.
    decompressor.decode();
    EXPECT_EQ(decompressor.decodedBytes, capacity);
    EXPECT_LE(decompressor.header.sourceLength, capacity / 2);
    uint64_t total = decompressor.decodedBytes;
    // The total has to be exact, so rounds after the last PCM must report zero bytes instead of
    // repeating the previous block.
    for (int round = 0; round < 4; ++round) {
        decompressor.decode();
        total += decompressor.decodedBytes;
    }
    EXPECT_EQ(total, uint64_t(capacity) * 2);
    EXPECT_EQ(decompressor.header.sourceLength, 0u);
}

TEST(AudioDecompressor, PcmThatDoesNotFitComesWithTheNextDecode)
{
    // 1.5 s of stereo 48 kHz mp2 is far less than two seconds of PCM bytes,
    // so all of it fits the source buffer while its PCM overflows the
    // destination.
    auto pcm = CodecTest::sine(48000, 2, 48000 * 3);
    // Three seconds of stereo are 576000 bytes of PCM against a destination of 384000, while at 64
    // kbit/s the stream itself is only around 24000 bytes.
    auto encoded = CodecTest::encodeAudio("mp2", 0x50, 48000, 2, pcm, 64000);
    AudioDecompressor decompressor;
    setFormat(decompressor, encoded.format);
    ASSERT_TRUE(decompressor.initialize());
    ASSERT_LT(encoded.data.size(), decompressor.sourceBuffer.size());
    decompressor.insertSourceData(encoded.data.data(), uint32_t(encoded.data.size()));
    std::vector<int16_t> decoded;
    // Nothing is inserted in this loop, so whatever follows the first round comes from data kept
    // inside.
    for (int round = 0; round < 10; ++round) {
        decompressor.decode();
        ASSERT_LE(decompressor.decodedBytes, decompressor.destinationBuffer.size());
        const int16_t* out = reinterpret_cast<const int16_t*>(decompressor.decodedData());
        decoded.insert(decoded.end(), out, out + decompressor.decodedBytes / 2);
    }
    // Up to two MPEG frames of 1152 samples per channel may remain in the codec.
    EXPECT_GE(decoded.size(), size_t(48000 * 3 - 2 * 1152) * 2);
    EXPECT_GT(snr(pcm, decoded, 2, 1200, 48000 * 2), 15.0);
}

TEST(AudioDecompressor, DiscardStartsCleanAtAnotherBlock)
{
    auto pcm = CodecTest::sine(44100, 2, 44100);
    auto encoded = CodecTest::encodeAudio("adpcm_ms", 0x2, 44100, 2, pcm);
    const uint32_t block = uint32_t(encoded.blockAlign);
    AudioDecompressor a, b;
    setFormat(a, encoded.format);
    setFormat(b, encoded.format);
    ASSERT_TRUE(a.initialize());
    ASSERT_TRUE(b.initialize());
    // a: some blocks, a half block waiting, then a jump to block 10.
    a.insertSourceData(encoded.data.data(), block * 3 + block / 2);
    a.decode();
    // Only whole blocks are decoded; the half block waits for its other half.
    EXPECT_EQ(a.header.sourceLength, block / 2);
    // Without this, block 10 would be appended to the waiting half block and every later block
    // border would be shifted.
    a.discardSourceData();
    EXPECT_EQ(a.header.sourceLength, 0u);
    a.insertSourceData(encoded.data.data() + block * 10, block * 2);
    a.decode();
    b.insertSourceData(encoded.data.data() + block * 10, block * 2);
    b.decode();
    // `b` is a fresh decoder given the same two blocks. Equal output shows that nothing from the
    // first blocks lingers in `a`; ADPCM allows the jump because each block carries its own
    // starting state.
    ASSERT_EQ(a.decodedBytes, b.decodedBytes);
    EXPECT_EQ(0, std::memcmp(a.decodedData(), b.decodedData(), a.decodedBytes));
}

TEST(AudioDecompressor, DamagedAndTruncatedStreamsDecodeWithoutFailing)
{
    auto pcm = CodecTest::sine(44100, 2, 44100);
    std::mt19937 random(21);
    for (auto [encoder, tag] : {std::pair{"mp2", uint16_t(0x50)}, std::pair{"adpcm_ms", uint16_t(0x2)}}) {
        auto encoded = CodecTest::encodeAudio(encoder, tag, 44100, 2, pcm, tag == 0x50 ? 128000 : 0);
        // Keeps the first third, which may end inside a frame, and then disturbs every fifth byte.
        std::vector<uint8_t> damaged(encoded.data.begin(), encoded.data.begin() + encoded.data.size() / 3);
        for (size_t i = 0; i < damaged.size(); i += 5)
            damaged[i] ^= uint8_t(random());
        AudioDecompressor decompressor;
        setFormat(decompressor, encoded.format);
        ASSERT_TRUE(decompressor.initialize());
        std::vector<int16_t> decoded = decodeLikeTheReader(decompressor, damaged, 8000);
        // A third of the stream must not yield more PCM than the whole original, however badly it
        // is damaged.
        EXPECT_LE(decoded.size(), pcm.size()) << encoder;
    }
    // Extra bytes claimed by cbSize but missing from the stored format are
    // not read.
    auto encoded = CodecTest::encodeAudio("adpcm_ms", 0x2, 44100, 2, pcm);
    // 20 bytes are the 18-byte header and two extra ones, while the two bytes changed below make
    // cbSize claim 65535.
    std::vector<uint8_t> cut(encoded.format.begin(), encoded.format.begin() + 20);
    cut[16] = 0xFF;
    cut[17] = 0xFF;
    AudioDecompressor decompressor;
    setFormat(decompressor, cut);
    // Either result is accepted here; the call just has to return.
    decompressor.initialize();
}
