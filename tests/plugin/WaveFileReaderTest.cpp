/*
 * Checks a WAV reader against files built in memory, where the expected value of a sample frame
 * can be computed from its index. A test fills a layout or assembles chunks itself, writes the
 * bytes to a temporary folder, opens them through one reader and compares the returned blocks with
 * the formula. Sound is read in blocks of one second, numbered from 0, and a block keeps its full
 * length where the sound has run out. Blocks are also asked for out of order, since a jump and a
 * continued read must agree.
 */
#include "media/AudioBlockBuffer.h"
#include "platform/codec/TestEncoder.h"
#include "plugin/RiffWriter.h"
#include "plugin/WaveFileReader.h"
#include "support/LogLines.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace RiffTest;

namespace {

// Each call overwrites the same sound.wav, so a file opened by an earlier call in the same folder
// should not be read once the next call has written its bytes.
std::shared_ptr<Plugin::InputFile> openWav(Plugin::WaveFileReader& reader, const ::Test::TempDir& dir,
                                           const std::string& bytes)
{
    ::Test::writeFile(dir / "sound.wav", bytes);
    return reader.open((dir / "sound.wav").wstring(), 0);
}

// Builds interleaved little-endian 24-bit frames. The added s % 200 stays below 256, so it fills
// just the lowest byte and a reader that dropped that byte would be noticed. A sample value of 1
// at frame 5 gives 261, stored as 05 01 00.
std::string pcm24(int64_t first, int64_t count, int channels)
{
    std::string out;
    for (int64_t s = first; s < first + count; ++s)
        for (int c = 0; c < channels; ++c) {
            const int32_t v = int32_t(sampleValue(s, c)) * 256 + int32_t(s % 200);
            out.push_back(char(v & 0xFF));
            out.push_back(char((v >> 8) & 0xFF));
            out.push_back(char((v >> 16) & 0xFF));
        }
    return out;
}

} // namespace

TEST(WaveFileReader, SampleFormatsTakenAndRefused)
{
    // In the rows that open, sampleFormat equals the tag. The 0 in the refused rows is not
    // compared, because the loop moves on before reaching it.
    struct Case {
        uint16_t tag, bits;
        int channels;
        bool opens;
        int32_t sampleFormat;
    } cases[] = {
        {1, 16, 2, true, 1}, {1, 24, 2, true, 1}, {3, 32, 1, true, 3}, {1, 16, 1, true, 1},
        {1, 8, 2, false, 0}, {1, 32, 2, false, 0}, {3, 64, 2, false, 0},
    };
    ::Test::TempDir dir;
    Plugin::WaveFileReader reader;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.tag) + "/" + std::to_string(c.bits));
        WavLayout layout;
        layout.tag = c.tag;
        layout.bits = c.bits;
        layout.channels = c.channels;
        // One second of silence at 8000 frames: 24-bit stereo needs 8000 * 2 * 24 / 8 = 48000
        // bytes, which must come back as 8000 sample frames whatever the format.
        layout.data = std::string(size_t(8000) * c.channels * c.bits / 8, '\0');
        auto file = openWav(reader, dir, makeWav(layout));
        ASSERT_EQ(bool(file), c.opens);
        if (!file)
            continue;
        EXPECT_EQ(file->flags, Plugin::InputFile::FlagAudio);
        EXPECT_EQ(file->sampleFormat, c.sampleFormat);
        EXPECT_EQ(file->bitsPerSample, c.bits);
        EXPECT_EQ(file->channels, c.channels);
        EXPECT_EQ(file->sampleRate, 8000);
        EXPECT_EQ(file->audioSampleCount, 8000);
        EXPECT_FALSE(file->hasVideo());
    }
}

TEST(WaveFileReader, BlocksStartAtWholeSecondsAndEndInSilence)
{
    ::Test::TempDir dir;
    Plugin::WaveFileReader reader;
    WavLayout layout;
    layout.sampleRate = 48000;
    layout.bits = 24;
    layout.data = pcm24(0, 72000, 2); // one and a half seconds
    auto file = openWav(reader, dir, makeWav(layout));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->audioSampleCount, 72000);
    // Block 1 is read first as a jump and again right after block 0 as a continuation. Blocks 2
    // and -1 lie wholly past the end and before the start.
    for (int block : {1, 0, 1, 2, -1}) {
        SCOPED_TRACE(block);
        const auto buffer = file->readAudio(block);
        ASSERT_EQ(buffer->samples, 48000u);
        for (uint32_t i = 0; i < 48000; i += 101) {
            const int64_t s = int64_t(block) * 48000 + i;
            // Block 1 covers frames 48000 to 95999, so its first 24000 samples carry sound and the
            // rest must be zero. For frames outside, v is computed but not used.
            const bool inside = s >= 0 && s < 72000;
            const int32_t v = int32_t(sampleValue(s, 1)) * 256 + int32_t(s % 200);
            const float expected = inside ? float(v) / 8388608.0f : 0.0f;
            ASSERT_NEAR(buffer->getChannel(true)[i], expected, 1e-6f) << i;
        }
    }
}

TEST(WaveFileReader, LayoutVariantsOpen)
{
    ::Test::TempDir dir;
    Plugin::WaveFileReader reader;
    WavLayout layout;
    layout.data = pcm16(0, 12000, 2);
    layout.dataFirst = true;
    auto file = openWav(reader, dir, makeWav(layout));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->audioSampleCount, 12000);
    // Block 1 starts at frame 8000, so index 5 is frame 8005. The block is only half filled, as
    // 12000 frames end at index 4000.
    EXPECT_FLOAT_EQ(file->readAudio(1)->getChannel(false)[5], float(sampleValue(8005, 0)) / 32768.0f);

    layout.dataFirst = false;
    // With both fields set to 0, the length and the start of block 1 must come out as before.
    layout.blockAlign = 0;
    layout.bytesPerSecond = 0;
    file = openWav(reader, dir, makeWav(layout));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->audioSampleCount, 12000);
    EXPECT_FLOAT_EQ(file->readAudio(1)->getChannel(true)[7], float(sampleValue(8007, 1)) / 32768.0f);
}

TEST(WaveFileReader, StructuralErrorsAreDeclined)
{
    ::Test::TempDir dir;
    Plugin::WaveFileReader reader;
    WavLayout layout;
    layout.data = pcm16(0, 100, 2);
    const std::string good = makeWav(layout);
    std::string notWave = good;
    // The replacements keep the length, so chunk sizes and offsets stay valid and only the
    // identifier is wrong.
    notWave.replace(8, 4, "AVI ");
    std::string noFormat = good;
    noFormat.replace(noFormat.find("fmt "), 4, "fmx ");
    std::string noData = good;
    noData.replace(noData.find("data"), 4, "dada");
    ::Test::LogLines log;
    for (const std::string& bytes : {notWave, noFormat, noData, std::string("RIFX"), std::string()})
        EXPECT_FALSE(openWav(reader, dir, bytes));
    // The log gathers the lines of the five opens above, so this shows that each message appeared,
    // not which input caused it.
    for (const char* text : {"WAVE chunk not found. in Plugin::WaveFileReader::WavFileInput::FileParse::open()",
                             "fmt chunk not found. in Plugin::WaveFileReader::WavFileInput::FileParse::open()",
                             "data chunk not found. in Plugin::WaveFileReader::WavFileInput::FileParse::open()",
                             "invalid RIFF file. in Media::RiffFile::getRiffChunk()"}) {
        const auto errors = log.withLevel("ERROR");
        EXPECT_TRUE(std::any_of(errors.begin(), errors.end(),
                                [&](const std::string& line) { return line.ends_with(text); }))
            << text;
    }
}

TEST(WaveFileReader, TruncatedDataPlaysWhatTheFileHolds)
{
    ::Test::TempDir dir;
    Plugin::WaveFileReader reader;
    WavLayout layout;
    layout.data = pcm16(0, 16000, 2);
    const std::string whole = makeWav(layout);
    ::Test::LogLines log;
    // A stereo 16-bit frame takes 4 bytes, so 6000 of the 16000 frames are cut off while the
    // header still announces the full size. Index 1999 of block 1 is then frame 9999, the last one
    // held.
    auto file = openWav(reader, dir, whole.substr(0, whole.size() - 4 * 6000));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->audioSampleCount, 10000);
    const auto block = file->readAudio(1);
    EXPECT_FLOAT_EQ(block->getChannel(false)[1999], float(sampleValue(9999, 0)) / 32768.0f);
    EXPECT_FLOAT_EQ(block->getChannel(false)[2000], 0.0f);
    // Must be counted before the loop below, whose opens may log into the same collector.
    EXPECT_EQ(log.withLevel("INFO").size(), 1u);

    // Cuts at every length below 200 to hit the headers byte by byte, then in steps of 997, which
    // is no multiple of 4 and so also lands inside frames. Whether a cut file opens is left open;
    // one that does must still give full blocks.
    for (size_t n = 0; n < whole.size(); n += n < 200 ? 1 : 997) {
        SCOPED_TRACE(n);
        auto cut = openWav(reader, dir, whole.substr(0, n));
        if (cut) {
            for (int b : {0, 1, 2})
                EXPECT_EQ(cut->readAudio(b)->samples, 8000u);
        }
    }
}

TEST(WaveFileReader, CompressedSoundContinuesAndJumpsToTheSameSamples)
{
    if (!CodecTest::hasEncoder("adpcm_ms"))
        GTEST_SKIP() << "no adpcm_ms encoder";
    ::Test::TempDir dir;
    Plugin::WaveFileReader reader;
    const auto pcm = CodecTest::sine(22050, 2, 22050 * 3 + 500);
    const auto encoded = CodecTest::encodeAudio("adpcm_ms", 0x2, 22050, 2, pcm);
    std::string bytes = "RIFF";
    put32(bytes, 0);
    bytes += "WAVE";
    bytes += chunk("fmt ", std::string(encoded.format.begin(), encoded.format.end()));
    bytes += chunk("data", std::string(encoded.data.begin(), encoded.data.end()));
    // The size was written as 0 because the total was not yet known. It excludes the 8 bytes of
    // the RIFF identifier and the size field itself.
    patch32(bytes, 4, uint32_t(bytes.size() - 8));
    auto file = openWav(reader, dir, bytes);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->sampleFormat, 1);
    EXPECT_EQ(file->bitsPerSample, 16);
    EXPECT_NEAR(double(file->audioSampleCount), 22050.0 * 3 + 500, 2048.0);

    std::vector<std::shared_ptr<Media::AudioBlockBuffer>> sequential;
    for (int b = 0; b < 4; ++b)
        sequential.push_back(file->readAudio(b));
    // Each block holds the sine from its own second on.
    // (The encoder leaves out the short last codec block.)
    for (int b = 0; b < 3; ++b)
        for (uint32_t i = 0; i < 22050 && b * 22050 + i < 65000; i += 501) {
            // The source is interleaved stereo, hence the factor 2 for the first channel. The wide
            // tolerance allows for the lossy codec.
            const float expected = float(pcm[(size_t(b) * 22050 + i) * 2]) / 32768.0f;
            ASSERT_NEAR(sequential[size_t(b)]->getChannel(false)[i], expected, 0.05f) << b << " " << i;
        }
    // A jump decodes from the codec block holding the second's start and
    // gives the same sound as playing on, to within a sample of timing (the
    // header's byte rate is rounded).
    for (int b : {2, 1}) {
        // The last block read was 3, so asking for 2 and then 1 goes backwards both times and
        // cannot continue the previous read.
        const auto jumped = file->readAudio(b);
        const float* played = sequential[size_t(b)]->getChannel(true);
        for (uint32_t i = 1; i + 1 < 21000; i += 333) {
            // Starts above the limit tested below, so a sample passes only if one of the three
            // neighbours really matches. The loop bounds keep the shifted index inside the block.
            float nearest = 1.0f;
            for (int shift : {-1, 0, 1})
                nearest = std::min(nearest, std::fabs(jumped->getChannel(true)[i] - played[int(i) + shift]));
            ASSERT_LT(nearest, 0.02f) << b << " " << i;
        }
    }
}

TEST(WaveFileReader, ByteRatesThatSplitASampleFrameStillStartBlocksOnWholeFrames)
{
    // Headers whose byte rate is no whole number of sample frames: each
    // later second must still begin on a frame, never one byte into it.
    struct Case {
        int channels;
        uint32_t bytesPerSecond;
    } cases[] = {{2, 8000 * 4 + 1}, {2, 8000 * 4 + 3}, {1, 8000 * 2 + 1}};
    ::Test::TempDir dir;
    Plugin::WaveFileReader reader;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels, " + std::to_string(c.bytesPerSecond) + " bytes/s");
        WavLayout layout;
        layout.channels = c.channels;
        layout.bytesPerSecond = c.bytesPerSecond;
        layout.data = pcm16(0, 8000 * 3, c.channels);
        auto file = openWav(reader, dir, makeWav(layout));
        ASSERT_TRUE(file);
        const int64_t align = c.channels * 2;
        for (int block : {1, 2, 1}) {
            const auto buffer = file->readAudio(block);
            ASSERT_EQ(buffer->samples, 8000u);
            // Multiplies before dividing, so the fraction builds up over the blocks: 32003 bytes/s
            // in stereo puts block 2 at 64006 / 4 = frame 16001, where doubling the rounded start
            // of block 1 would give 16000.
            const int64_t first = int64_t(c.bytesPerSecond) * block / align;
            for (uint32_t i = 0; i < 8000 && first + i < 8000 * 3; i += 89)
                ASSERT_FLOAT_EQ(buffer->getChannel(false)[i], float(sampleValue(first + i, 0)) / 32768.0f)
                    << "block " << block << " sample " << i;
        }
    }
}
