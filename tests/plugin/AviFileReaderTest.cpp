/*
 * Makes AVI files in memory from an AviLayout, writes them to a temporary folder and reads them
 * back, through AviFileReader directly or through InputService where the notices to the user
 * matter. Expected pixels and samples are worked out again from the layout, so a check needs the
 * same layout that went into makeAvi. Compressed streams come from the test encoder instead:
 * pictures are compared with an earlier pass over the same file, sound with the source samples.
 * Files damaged at random or cut short need only be declined or be read without a crash.
 */
#include "media/AudioBlockBuffer.h"
#include "media/ImageBuffer.h"
#include "platform/codec/TestEncoder.h"
#include "plugin/AviFileReader.h"
#include "plugin/InputService.h"
#include "support/EnglishWords.h"
#include "support/LogLines.h"
#include "support/TempDir.h"
#include "plugin/RiffWriter.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <cmath>
#include <functional>
#include <random>

using namespace RiffTest;

namespace {

// The start of the notice of a file read only in part.
constexpr const char* partlyReadNotice = "WARN|Edit::postError|メディアファイルは一部しか読み込めませんでした（";

// A null result means the reader declined the file. Calls without a name share movie.avi, so
// finish with one opened file before writing the next into the same folder.
std::shared_ptr<Plugin::InputFile> openAvi(Plugin::AviFileReader& reader, const ::Test::TempDir& dir,
                                           const std::string& bytes, const std::string& name = "movie.avi")
{
    ::Test::writeFile(dir / name, bytes);
    return reader.open((dir / name).wstring(), 0);
}

// The picture of an uncompressed 24-bit frame as the image buffer holds it:
// top row first, four bytes a pixel.
void expectFrame(const Media::ImageBuffer& image, const AviLayout& layout, int frame)
{
    // Works for 24-bit layouts only, since three bytes a pixel are assumed below.
    const std::string dib = frameBytes(frame, frameSize(layout));
    const int height = std::abs(layout.height);
    // Rows in the file are padded to a multiple of four bytes: a width of 5 gives 15 bytes of
    // pixels and (15 + 3) / 4 * 4 = 16 bytes a row.
    const int stride = (layout.width * 3 + 3) / 4 * 4;
    for (int r = 0; r < height; ++r) {
        // A positive height stores the bottom row first, so with height 4 file row 0 belongs in
        // image row 3. A negative height keeps the order.
        const int imageRow = layout.height > 0 ? height - 1 - r : r;
        // Pixel 2 is compared at image bytes 8 to 10 and file bytes 6 to 8; the fourth image byte
        // is left unchecked.
        for (int x = 0; x < layout.width; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(image.row(uint32_t(imageRow))[x * 4 + c], uint8_t(dib[size_t(r * stride + x * 3 + c)]))
                    << "frame " << frame << " row " << r << " x " << x;
    }
}

void expectBlock(const Media::AudioBlockBuffer& block, const AviLayout& layout, int index)
{
    // Each block holds one second of sound. A failed ASSERT leaves only this helper, and the
    // calling test carries on.
    ASSERT_EQ(block.samples, layout.sampleRate);
    for (uint32_t i = 0; i < block.samples; i += 97) {
        const int64_t sample = int64_t(index) * layout.sampleRate + i;
        // Beyond the last sample a block must be filled with silence. The index may not be
        // negative: sample numbers below zero would pass as inside, which is why block -1 is
        // checked separately by the caller.
        const bool inside = sample < layout.audioSamples;
        for (int c = 0; c < 2; ++c) {
            const float expected = inside ? float(sampleValue(sample, c)) / 32768.0f : 0.0f;
            ASSERT_FLOAT_EQ(block.getChannel(c == 1)[i], expected) << "block " << index << " sample " << i;
        }
    }
}

// Reads everything a damaged file offers: each read either works or
// reports an error, never more.
void readEverything(Plugin::InputFile& file)
{
    // With five frames this reads 0, 1, 4, 8 and -2, so both ends are overstepped. Each read has
    // its own try, as one that throws must not keep the others from running.
    for (int f : {0, 1, file.frameCount - 1, file.frameCount + 3, -2}) {
        try {
            if (file.hasVideo())
                file.readVideo(f);
        } catch (const std::exception&) {
        }
    }
    for (int b : {0, 1, 2, 5, -1}) {
        try {
            if (file.hasAudio())
                file.readAudio(b);
        } catch (const std::exception&) {
        }
    }
}

} // namespace

TEST(AviFileReader, UncompressedVideoAndSoundThroughEveryIndexKind)
{
    struct Case {
        AviLayout::Index index;
        bool secondRiff;
        const char* name;
    } cases[] = {
        {AviLayout::Idx1Relative, false, "idx1 relative to movi"},
        {AviLayout::Idx1Absolute, false, "idx1 with file positions"},
        {AviLayout::None, false, "no index: movi scanned"},
        {AviLayout::OpenDml, false, "OpenDML indexes"},
        {AviLayout::OpenDml, true, "OpenDML with an AVIX part"},
    };
    ::Test::TempDir dir;
    Plugin::AviFileReader reader;
    // The same layout goes through each index kind, so the values expected below do not depend on
    // how the chunks are found.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AviLayout layout;
        layout.index = c.index;
        layout.secondRiff = c.secondRiff;
        auto file = openAvi(reader, dir, makeAvi(layout));
        ASSERT_TRUE(file);
        EXPECT_EQ(file->flags, Plugin::InputFile::FlagVideo | Plugin::InputFile::FlagAudio);
        EXPECT_EQ(file->frameCount, layout.frames);
        EXPECT_EQ(file->imageFormat, 88);
        EXPECT_EQ(file->width, layout.width);
        EXPECT_EQ(file->height, layout.height);
        EXPECT_EQ(file->rate, 25u);
        EXPECT_EQ(file->scale, 1u);
        EXPECT_EQ(file->audioSampleCount, layout.audioSamples);
        EXPECT_EQ(file->sampleFormat, 1);
        EXPECT_EQ(file->bitsPerSample, 16);
        EXPECT_EQ(file->channels, 2);
        EXPECT_EQ(file->sampleRate, 8000);

        // Ending with frame 2 after frame 4 makes the reader go back as well as forward.
        for (int f : {0, 1, 2, 3, 4, 2})
            expectFrame(*file->readVideo(f), layout, f);
        expectFrame(*file->readVideo(99), layout, 4); // past the end: the last frame
        expectFrame(*file->readVideo(-3), layout, 0); // before the start: the first

        for (int b : {0, 1, 2, 3, 1})
            expectBlock(*file->readAudio(b), layout, b);
        // A block before the start is still a full second long, 8000 samples, and silent.
        const auto before = file->readAudio(-1);
        ASSERT_EQ(before->samples, 8000u);
        EXPECT_FLOAT_EQ(before->getChannel(false)[100], 0.0f);
    }
}

TEST(AviFileReader, TopDownPicturesAndDibHandlerAreUncompressed)
{
    ::Test::TempDir dir;
    Plugin::AviFileReader reader;
    AviLayout layout;
    // The minus sign marks rows stored top first. The reader has to report the height as 4, while
    // expectFrame takes the row order from the sign.
    layout.height = -4;
    layout.handler = "DIB ";
    layout.audio = false;
    auto file = openAvi(reader, dir, makeAvi(layout));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->height, 4);
    EXPECT_FALSE(file->hasAudio());
    expectFrame(*file->readVideo(3), layout, 3);

    AviLayout rgb32;
    rgb32.bits = 32;
    rgb32.audio = false;
    file = openAvi(reader, dir, makeAvi(rgb32));
    ASSERT_TRUE(file);
    // 32 bits a pixel are handed on as format 87, where the 24-bit frames above gave 88.
    EXPECT_EQ(file->imageFormat, 87);
}

TEST(AviFileReader, DroppedPicturesLendTheirMemoryToTheNext)
{
    ::Test::TempDir dir;
    Plugin::AviFileReader reader;
    AviLayout layout;
    layout.audio = false;
    auto file = openAvi(reader, dir, makeAvi(layout));
    ASSERT_TRUE(file);
    // The picture is released at the end of this statement, so the pointer serves only as an
    // address to compare and must not be read through.
    const uint8_t* dropped = file->readVideo(1)->data();
    // Holding this picture is what forces the next read to use other memory.
    auto next = file->readVideo(2);
    EXPECT_EQ(dropped, next->data());
    // A picture still held keeps its pixels.
    auto other = file->readVideo(3);
    EXPECT_NE(next->data(), other->data());
    expectFrame(*next, layout, 2);
    expectFrame(*other, layout, 3);
}

TEST(AviFileReader, HeaderLengthsBeyondTheIndexFollowTheIndex)
{
    ::Test::TempDir dir;
    Plugin::AviFileReader reader;
    AviLayout layout;
    // The header claims 40 frames while the file holds five. The count has to come from the index,
    // or frames 5 to 39 would be offered without data.
    layout.videoLength = 40;
    ::Test::LogLines log;
    auto file = openAvi(reader, dir, makeAvi(layout));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->frameCount, 5);
    EXPECT_TRUE(log.has("INFO|Plugin::AviFileInput::FileParse::open|invalid video frame num info."));
}

TEST(AviFileReader, UnusableStreamsAreDroppedAndAFileWithoutAnyDeclined)
{
    ::Test::TempDir dir;
    Plugin::AviFileReader reader;
    AviLayout noSound;
    // A sample size of zero makes the sound stream unusable; the video beside it must survive.
    noSound.sampleSize = 0;
    auto file = openAvi(reader, dir, makeAvi(noSound));
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->hasVideo());
    EXPECT_FALSE(file->hasAudio());

    AviLayout palette;
    // Here it is the other way round: 8-bit pictures are not taken, and the sound stays.
    palette.bits = 8;
    file = openAvi(reader, dir, makeAvi(palette));
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->hasVideo());
    EXPECT_TRUE(file->hasAudio());

    // The layout still has its 8-bit pictures, so now neither stream is usable and the file as a
    // whole is declined.
    palette.sampleSize = 0;
    EXPECT_FALSE(openAvi(reader, dir, makeAvi(palette)));

    // The length of 12 is given because the literal holds zero bytes; without it the string would
    // end after the fifth character.
    EXPECT_FALSE(openAvi(reader, dir, std::string("RIFF\x04\0\0\0WAVE", 12)));
    EXPECT_FALSE(openAvi(reader, dir, "not a riff file at all"));
    EXPECT_FALSE(openAvi(reader, dir, ""));
    EXPECT_FALSE(reader.open(L"/no/such/folder/movie.avi", 0));
}

TEST(AviFileReader, TruncatedFilesOpenWhatTheyHoldOrAreDeclined)
{
    ::Test::TempDir dir;
    Plugin::AviFileReader reader;
    for (auto index : {AviLayout::Idx1Relative, AviLayout::None, AviLayout::OpenDml}) {
        AviLayout layout;
        layout.index = index;
        // Only the OpenDML file has a second RIFF part, so some of its cuts fall inside that part
        // or remove it altogether.
        layout.secondRiff = index == AviLayout::OpenDml;
        const std::string whole = makeAvi(layout);
        std::vector<size_t> cuts;
        // The first 700 bytes are cut at every fourth position, starting with an empty file, so
        // that headers break off between and inside their fields.
        for (size_t n = 0; n < 700; n += 4)
            cuts.push_back(n);
        // The odd step lets the later cuts fall on even and odd offsets in turn: 700, 1713, 2726
        // and so on.
        for (size_t n = 700; n < whole.size(); n += 1013)
            cuts.push_back(n);
        for (size_t n : cuts) {
            SCOPED_TRACE(n);
            auto file = openAvi(reader, dir, whole.substr(0, n));
            // A declined file is as good a result as an opened one; what counts is that reading
            // gets through without a crash.
            if (file)
                readEverything(*file);
        }
    }
    // Cut in the middle of the sound, with the index gone: the frames and
    // the sound before the cut play.
    AviLayout layout;
    layout.index = AviLayout::None;
    const std::string whole = makeAvi(layout);
    auto file = openAvi(reader, dir, whole.substr(0, whole.size() * 2 / 3));
    ASSERT_TRUE(file);
    expectFrame(*file->readVideo(0), layout, 0);
    const auto block = file->readAudio(0);
    EXPECT_FLOAT_EQ(block->getChannel(false)[10], float(sampleValue(10, 0)) / 32768.0f);
}

TEST(AviFileReader, AFileCutShortOpensWithWhatItHoldsAndSaysSoOnce)
{
    ::Test::TempDir dir;
    ::Test::LogLines log;
    Plugin::InputService service;
    AviLayout layout;
    layout.index = AviLayout::Idx1Relative;
    layout.frames = 20;
    const std::string whole = makeAvi(layout);
    ::Test::writeFile(dir / "whole.avi", whole);
    // An interrupted copy: the index at the end and most frames are gone.
    ::Test::writeFile(dir / "cut.avi", whole.substr(0, whole.size() / 3));

    auto wholeFile = service.getInputFile((dir / "whole.avi").wstring(), Plugin::InputService::TypeVideo);
    ASSERT_TRUE(wholeFile);
    // An empty partlyRead is how a file read in full is told from one read in part.
    EXPECT_TRUE(wholeFile->partlyRead.empty());
    // Opened anew for each request: the file is told of once all the same.
    service.setFileHandleMax(0);
    for (int request = 0; request < 3; ++request) {
        auto cut = service.getInputFile((dir / "cut.avi").wstring(), Plugin::InputService::TypeVideo);
        ASSERT_TRUE(cut);
        EXPECT_GT(cut->frameCount, 0);
        EXPECT_LT(cut->frameCount, layout.frames);
        expectFrame(*cut->readVideo(0), layout, 0);
    }
    size_t notices = 0;
    // Searching backwards from position 0 can only match at the start of the line, so rfind works
    // as a prefix test here and in the tests below.
    for (const std::string& line : log.lines)
        if (line.rfind(partlyReadNotice, 0) == 0) {
            ++notices;
            // The total is the 20 frames the file was made with, not the smaller number that can
            // still be read.
            EXPECT_NE(line.find("/ 20フレーム"), std::string::npos) << line;
            EXPECT_NE(line.find((dir / "cut.avi").string()), std::string::npos) << line;
        }
    EXPECT_EQ(notices, 1u) << log.text();
}

// An index that points past the end of the file leaves those frames
// without pictures: the file opens with what it holds and the user is told
// it was only partly read, as for a file cut short.
TEST(AviFileReader, AnIndexPointingOutsideTheFileSaysTheFileWasPartlyRead)
{
    constexpr int frames = 20;
    // This is 256 bytes short of 4 GiB, far past the end of the files made here, yet it fits the
    // 32-bit offset of an idx1 entry.
    constexpr uint32_t outside = 0xFFFFFF00u;
    struct Case {
        const char* name;
        AviLayout::Index index;
        // Points index entries outside; gives how many frames stay inside.
        std::function<int(std::string& bytes)> damage;
    };
    const Case cases[] = {
        {"idx1, the second half of the frames", AviLayout::Idx1Absolute,
         [](std::string& bytes) {
             // The index follows the media data, so the last match is taken rather than the first.
             const size_t idx1 = bytes.rfind("idx1");
             // The chunk size is stored low byte first: 40 01 00 00 in hex is 320, room for 20
             // entries. Going through uint8_t keeps bytes from 0x80 up from being widened as
             // negative numbers.
             const uint32_t size = uint32_t(uint8_t(bytes[idx1 + 4])) | uint32_t(uint8_t(bytes[idx1 + 5])) << 8 |
                                   uint32_t(uint8_t(bytes[idx1 + 6])) << 16 | uint32_t(uint8_t(bytes[idx1 + 7])) << 24;
             int video = 0;
             // Entries are 16 bytes long and start after the chunk's 8-byte head: code, flags,
             // offset, size.
             for (size_t at = idx1 + 8; at + 16 <= idx1 + 8 + size; at += 16) {
                 // The counter moves only for video entries, because the left side of the ||
                 // already skips the others. The first ten see 0 to 9 and are left alone; from the
                 // eleventh on the offset is overwritten.
                 if (bytes.compare(at, 4, "00db") != 0 || video++ < frames / 2)
                     continue;
                 // The offset sits at byte 8 of the entry, low byte first.
                 for (int b = 0; b < 4; ++b)
                     bytes[at + 8 + size_t(b)] = char(outside >> (8 * b));
             }
             return frames / 2;
         }},
        {"OpenDML, a base offset past the end", AviLayout::OpenDml,
         [](std::string& bytes) {
             // The 64-bit base offset starts 20 bytes into the chunk: 8 for code and size, 8 for
             // the index header's first fields, 4 for the stream's chunk code. Frame positions are
             // counted from it, so this one field moves them all outside.
             const size_t ix = bytes.find("ix00");
             // The upper four bytes are set to zero apart from the shift, since shifting a 32-bit
             // value by 32 or more is undefined.
             for (int b = 0; b < 8; ++b)
                 bytes[ix + 20 + size_t(b)] = char(b < 4 ? outside >> (8 * b) : 0);
             return 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::Test::TempDir dir;
        ::Test::LogLines log;
        // Folder, log and service are new for each case, so a notice given once cannot hide or add
        // to that of the next.
        Plugin::InputService service;
        AviLayout layout;
        layout.index = c.index;
        layout.frames = frames;
        std::string bytes = makeAvi(layout);
        const int inside = c.damage(bytes);
        ::Test::writeFile(dir / "damaged.avi", bytes);

        auto file = service.getInputFile((dir / "damaged.avi").wstring(), Plugin::InputService::TypeVideo);
        ASSERT_TRUE(file);
        // The first case gives "10 / 20" and the second "0 / 20", each followed by the word for
        // frames. Even with no picture left the file has to open.
        EXPECT_EQ(file->partlyRead, std::to_wstring(inside) + L" / " + std::to_wstring(frames) + L"フレーム");
        if (inside > 0)
            expectFrame(*file->readVideo(0), layout, 0);
        size_t notices = 0;
        for (const std::string& line : log.lines)
            if (line.rfind(partlyReadNotice, 0) == 0) {
                ++notices;
                EXPECT_NE(line.find((dir / "damaged.avi").string()), std::string::npos) << line;
            }
        EXPECT_EQ(notices, 1u) << log.text();
    }
}

// What the user is told of a media file that failed, as posted to the
// error box: Japanese, with the file's path.
TEST(AviFileReader, MediaMessagesAreJapanese)
{
    ::Test::TempDir dir;
    AviLayout layout;
    layout.index = AviLayout::Idx1Relative;
    layout.frames = 20;
    const std::string whole = makeAvi(layout);
    ::Test::writeFile(dir / "cut.avi", whole.substr(0, whole.size() / 3));
    // A pipe is no file a reader may wait at.
    ASSERT_EQ(::mkfifo((dir / "pipe.avi").c_str(), 0600), 0);
    struct Case {
        const char* file;
        const char* notice;
    };
    const Case cases[] = {
        {"gone.avi", "WARN|Edit::postError|メディアファイルが見つかりません"},
        {"pipe.avi", "WARN|Edit::postError|メディアファイルを読み込めませんでした"},
        {"cut.avi", partlyReadNotice},
    };
    ::Test::LogLines log;
    Plugin::InputService service;
    // The returned files are ignored; only the notices they leave in the log are looked at below.
    for (const Case& c : cases)
        service.getInputFile((dir / c.file).wstring(), Plugin::InputService::TypeVideo);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = (dir / c.file).string();
        // Stays empty if no notice names the path, and the prefix check then fails. If several do,
        // the last one is kept.
        std::string notice;
        for (const std::string& line : log.lines)
            if (line.rfind("WARN|Edit::postError|", 0) == 0 && line.find(path) != std::string::npos)
                notice = line;
        // This has to be an ASSERT: cutting the prefix off an empty notice in the next step would
        // throw.
        ASSERT_EQ(notice.rfind(c.notice, 0), 0u) << log.text();
        QString text = QString::fromStdString(notice.substr(std::string("WARN|Edit::postError|").size()));
        // The path is taken out first because its folder and file names could themselves be found
        // as English words.
        text.remove(QString::fromStdString(path));
        EXPECT_TRUE(::Test::englishWords(text).isEmpty()) << notice;
    }
}

TEST(AviFileReader, DamagedHeadersAndIndexesNeverOverrun)
{
    ::Test::TempDir dir;
    Plugin::AviFileReader reader;
    // The fixed seed gives the same damage on each run, so a failure can be repeated.
    std::mt19937 random(1234);
    for (auto index : {AviLayout::Idx1Absolute, AviLayout::OpenDml}) {
        AviLayout layout;
        layout.index = index;
        layout.audioSamples = 3000;
        const std::string whole = makeAvi(layout);
        for (int round = 0; round < 200; ++round) {
            // Each round starts from the undamaged bytes; otherwise the damage would pile up until
            // hardly any file opened.
            std::string damaged = whole;
            for (int k = 0; k < 4; ++k) {
                // Mostly the headers and the index, where sizes and offsets live.
                const size_t at = random() % 3 ? random() % std::min<size_t>(700, damaged.size())
                                               : damaged.size() - 1 - random() % 400;
                // About a third of the hits write 0xFF, which turns the high byte of a size or
                // offset into a huge or negative value.
                damaged[at] = char(random() % 3 == 0 ? 0xFF : random());
            }
            auto file = openAvi(reader, dir, damaged);
            if (file)
                readEverything(*file);
        }
    }
}

TEST(AviFileReader, CompressedFramesDecodeFromTheirKeyFrame)
{
    if (!CodecTest::hasEncoder("mpeg4"))
        GTEST_SKIP() << "no mpeg4 encoder";
    ::Test::TempDir dir;
    Plugin::AviFileReader reader;
    std::vector<std::vector<uint8_t>> pictures;
    for (int f = 0; f < 8; ++f)
        pictures.push_back(CodecTest::picture(64, 48, 4 + f * 5, 8 + f * 2));
    const auto encoded = CodecTest::encodeVideo("mpeg4", CodecTest::fourCC("FMP4"), 64, 48, pictures, 4);
    // One packet for each picture is needed, as the packet's position below becomes its frame
    // number in the file.
    ASSERT_EQ(encoded.frames.size(), 8u);
    for (auto index : {AviLayout::Idx1Relative, AviLayout::None, AviLayout::OpenDml}) {
        SCOPED_TRACE(int(index));
        AviLayout layout;
        layout.index = index;
        layout.width = 64;
        layout.height = 48;
        layout.frames = 8;
        layout.audio = false;
        layout.handler = "FMP4";
        layout.compression = CodecTest::fourCC("FMP4");
        for (size_t f = 0; f < encoded.frames.size(); ++f) {
            layout.frameData.emplace_back(encoded.frames[f].begin(), encoded.frames[f].end());
            // Without an index every compressed frame counts as not a key
            // frame, so decoding starts at frame 0.
            layout.keyFrames.push_back(encoded.keyFrames[f]);
        }
        // The encoder's format starts with the 40-byte bitmap header, whose values the layout
        // carries in its own fields; only the codec's data after it is passed on.
        layout.videoFormatExtra.assign(encoded.format.begin() + 40, encoded.format.end());
        auto file = openAvi(reader, dir, makeAvi(layout));
        ASSERT_TRUE(file);
        ASSERT_EQ(file->frameCount, 8);
        const int32_t format = file->imageFormat;
        EXPECT_TRUE(format == 107 || format == 87 || format == 88) << format;

        // Keeping all eight pictures alive matters: memory of a released picture goes to the next
        // read, which would overwrite the reference.
        std::vector<std::shared_ptr<Media::ImageBuffer>> forward;
        for (int f = 0; f < 8; ++f)
            forward.push_back(file->readVideo(f));
        // Backwards, repeated and jumping reads give the pictures of playing on.
        for (int f : {6, 6, 2, 7, 0, 5}) {
            const auto image = file->readVideo(f);
            // The sizes must agree before memcmp runs over both buffers with the length of one.
            ASSERT_EQ(image->size(), forward[size_t(f)]->size());
            EXPECT_EQ(std::memcmp(image->data(), forward[size_t(f)]->data(), image->size()), 0) << f;
        }
        // The moving square makes every frame differ from the one before.
        EXPECT_NE(std::memcmp(forward[5]->data(), forward[6]->data(), forward[5]->size()), 0);
    }
}

TEST(AviFileReader, CompressedSoundInChunksLargeAndSmall)
{
    if (!CodecTest::hasEncoder("adpcm_ms"))
        GTEST_SKIP() << "no adpcm_ms encoder";
    ::Test::TempDir dir;
    Plugin::AviFileReader reader;
    const int rate = 22050;
    const auto pcm = CodecTest::sine(rate, 2, rate * 10);
    const auto encoded = CodecTest::encodeAudio("adpcm_ms", 0x2, rate, 2, pcm);
    // Counts whole codec blocks, so it can exceed the ten seconds put in when the last block is
    // padded.
    const int64_t samples = int64_t(encoded.packetSizes.size()) * encoded.frameSize;
    // One chunk per codec block, and all of ten seconds in one chunk: more
    // than the decoder's source room takes at once.
    for (bool oneChunk : {false, true}) {
        SCOPED_TRACE(oneChunk);
        AviLayout layout;
        layout.audioFormat.assign(encoded.format.begin(), encoded.format.end());
        layout.sampleRate = rate;
        // The stream counts in codec blocks: scale is the bytes in a block and rate the bytes in a
        // second. Blocks of 1024 bytes with 1012 samples per channel give 1024 * 22050 / 1012 =
        // 22311, rounded down, so a length worked out from it can be slightly off.
        layout.audioScale = uint32_t(encoded.blockAlign);
        layout.audioRate = uint32_t(int64_t(encoded.blockAlign) * rate / encoded.frameSize);
        layout.audioLength = uint32_t(encoded.data.size() / encoded.blockAlign);
        layout.audioSamples = samples;
        size_t at = 0;
        for (uint32_t size : encoded.packetSizes) {
            // In the one-chunk run the first packet opens the chunk and later ones are appended to
            // it; otherwise each packet becomes a chunk.
            if (oneChunk && !layout.audioChunks.empty())
                layout.audioChunks.back().append(reinterpret_cast<const char*>(&encoded.data[at]), size);
            else
                layout.audioChunks.emplace_back(reinterpret_cast<const char*>(&encoded.data[at]), size);
            at += size;
        }
        auto file = openAvi(reader, dir, makeAvi(layout));
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->hasAudio());
        EXPECT_EQ(file->sampleFormat, 1);
        // The tolerance is a hundredth of a second, about 220 samples.
        EXPECT_NEAR(double(file->audioSampleCount), double(samples), rate * 0.01);
        // Block 9, the last second, is left out, so the comparison stays clear of the end of the
        // stream.
        for (int b = 0; b < 9; ++b) {
            const auto block = file->readAudio(b);
            ASSERT_EQ(block->samples, uint32_t(rate));
            // Source samples are interleaved, so the left channel of block 1 at 499 is at (22050 +
            // 499) * 2 = 45098. The codec is lossy, hence a tolerance instead of equality.
            for (uint32_t i = 0; i < uint32_t(rate); i += 499)
                ASSERT_NEAR(block->getChannel(false)[i], float(pcm[(size_t(b) * rate + i) * 2]) / 32768.0f, 0.05f)
                    << b << " " << i;
        }
        // A jump lands on the same sound, within a sample of timing.
        const auto jumped = file->readAudio(2);
        for (uint32_t i = 1; i + 1 < uint32_t(rate); i += 777) {
            // Starts above the limit, so the check passes only if the sample or one of its two
            // neighbours in the source comes close enough.
            float nearest = 1.0f;
            for (int shift : {-1, 0, 1})
                nearest = std::min(nearest, std::fabs(jumped->getChannel(false)[i] -
                                                      float(pcm[(size_t(2) * rate + i + shift) * 2]) / 32768.0f));
            ASSERT_LT(nearest, 0.05f) << i;
        }
    }
}

TEST(AviFileReader, AByteRateThatSplitsASampleFrameStillStartsBlocksOnWholeFrames)
{
    // The sound stream's byte rate is one byte more than its sample frames
    // fill: the second second begins on the frame holding its first byte.
    ::Test::TempDir dir;
    Plugin::AviFileReader reader;
    AviLayout layout;
    // At 32001 bytes a second block 1 begins at byte 32001, inside sample frame 8000 (bytes 32000
    // to 32003), and block 2 at byte 64002, inside frame 16000. So expectBlock's whole seconds
    // still hold; from block 4 on, byte 128004 is frame 32001 and they would not.
    layout.pcmByteRate = layout.sampleRate * 4 + 1;
    auto file = openAvi(reader, dir, makeAvi(layout));
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->hasAudio());
    // Reading block 1 again after block 2 checks that a jump back finds the same starting frame as
    // playing on.
    for (int block : {0, 1, 2, 1})
        expectBlock(*file->readAudio(block), layout, block);
}
