// What an input plug-in hands back about a file goes through the host's
// checks before the host sizes any buffer from it.
#include "plomer2/input.h"
#include "plugin/ExternalInputPlugin.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The sound format the table below describes, and the bytes its reads
// wrote into the host's buffer (a plug-in writes whole samples of every
// channel).
WAVEFORMATEX describedSound{};
// Every open returns the address of this variable, so a handle is never null and carries no data
// of its own. What a "file" contains comes from describedSound, describedFrames and
// describedFrameCount, which a test must set before it opens one.
int handle = 0;

INPUT_FILE_HANDLE openFile(const wchar_t*) { return &handle; }
bool closeFile(INPUT_FILE_HANDLE) { return true; }

// Declares exactly one second of sound, because the sample count is the sample rate. The format is
// passed as a pointer to the file-level variable, which stays valid after the call returns.
bool describe(INPUT_FILE_HANDLE, INPUT_INFO* info)
{
    info->flag = INPUT_INFO_FLAG_AUDIO;
    info->audio_sample_count = int32_t(describedSound.nSamplesPerSec);
    info->audio_format = &describedSound;
    info->audio_format_size = sizeof describedSound;
    return true;
}

int32_t readSound(INPUT_FILE_HANDLE, int32_t, int32_t length, void* buffer)
{
    // Bits are rounded up to whole bytes: 12 bits give (12 + 7) / 8 = 2 bytes a sample, and a
    // second of 16-bit stereo at 48000 gives 192000 bytes. Nothing here knows the buffer's size,
    // so the host must have reserved at least this much.
    const size_t bytes = size_t(length) * describedSound.nChannels * ((describedSound.wBitsPerSample + 7u) / 8u);
    std::memset(buffer, 0x11, bytes);
    return length;
}

// The frames the video table describes; its reads write rows of whole
// 32-bit words at the declared bit count, as a bitmap's rows are stored.
BITMAPINFOHEADER describedFrames{};
int32_t describedFrameCount = 2;

bool describeFrames(INPUT_FILE_HANDLE, INPUT_INFO* info)
{
    info->flag = INPUT_INFO_FLAG_VIDEO;
    info->rate = 30;
    info->scale = 1;
    info->frame_count = describedFrameCount;
    info->video_format = &describedFrames;
    info->video_format_size = sizeof describedFrames;
    return true;
}

int32_t readFrame(INPUT_FILE_HANDLE, int32_t, void* buffer)
{
    // Each row is padded to a multiple of four bytes. At 37 pixels of 24 bits, 888 bits plus 31,
    // divided by 32, is 28 words or 112 bytes, one more than the 111 bytes of pixels; five rows
    // make 560.
    const size_t rowBytes = (size_t(describedFrames.biWidth) * describedFrames.biBitCount + 31) / 32 * 4;
    const size_t bytes = rowBytes * size_t(describedFrames.biHeight);
    std::memset(buffer, 0x22, bytes);
    return int32_t(bytes);
}

INPUT_PLUGIN_TABLE soundTable()
{
    INPUT_PLUGIN_TABLE table{};
    table.flag = INPUT_PLUGIN_FLAG_AUDIO;
    table.name = L"Sound";
    table.func_open = &openFile;
    table.func_close = &closeFile;
    table.func_info_get = &describe;
    table.func_read_audio = &readSound;
    return table;
}

struct SoundCase {
    const char* what;
    uint16_t tag, channels;
    uint32_t rate;
    uint16_t bits;
    bool taken;
};

TEST(ExternalInputPlugin, SoundFormatsTheHostCannotHoldAreRefusedBeforeAnyRead)
{
    // A second of the largest refused ones would not fit a 32-bit size,
    // and 12-bit samples take more bytes than the host would reserve.
    const SoundCase cases[] = {
        {"16-bit stereo", 1, 2, 48000, 16, true},
        {"float 8 channels at the highest rate", 3, 8, 768000, 32, true},
        {"too many channels", 1, 96, 48000, 16, false},
        {"too high a rate", 1, 2, 1694519814, 16, false},
        {"huge samples", 1, 2, 48000, 24832, false},
        {"samples of no whole bytes", 1, 2, 48000, 12, false},
        {"no channels", 1, 0, 48000, 16, false},
    };
    const INPUT_PLUGIN_TABLE table = soundTable();
    Plugin::ExternalInputPlugin plugin(&table);
    for (const SoundCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing the whole struct keeps one case's values out of the next. The block align and
        // byte rate stay zero in every case, so the accepted formats must be taken without them.
        describedSound = {};
        describedSound.wFormatTag = c.tag;
        describedSound.nChannels = c.channels;
        describedSound.nSamplesPerSec = c.rate;
        describedSound.wBitsPerSample = c.bits;
        std::shared_ptr<Plugin::InputFile> file = plugin.open(L"sound.bin", 0);
        // Refusal shows as a null file. A mismatch ends the whole test here, so readSound never
        // writes for a format that was wrongly accepted.
        ASSERT_EQ(file != nullptr, c.taken);
        if (!file)
            continue;
        EXPECT_EQ(file->sampleRate, int32_t(c.rate));
        EXPECT_EQ(file->channels, int32_t(c.channels));
        EXPECT_NE(file->readAudio(0), nullptr);
    }
}

TEST(ExternalInputPlugin, FramesWhoseBitCountTheFormatDoesNotHaveAreRefused)
{
    // Compression 0 is plain RGB, and the others are four-character codes. The refused rows pair a
    // known code with a bit count that does not belong to it, so code and bit count have to be
    // checked together.
    struct FrameCase {
        const char* what;
        uint32_t compression;
        uint16_t bits;
        bool taken;
    } const cases[] = {
        {"24-bit RGB", 0, 24, true},
        {"YUY2", PLOMER2_FOURCC('Y', 'U', 'Y', '2'), 16, true},
        {"16-bit RGBA", PLOMER2_FOURCC('P', 'A', '6', '4'), 64, true},
        {"YUY2 of 64 bits", PLOMER2_FOURCC('Y', 'U', 'Y', '2'), 64, false},
        {"half floats of 114 bits", PLOMER2_FOURCC('H', 'F', '6', '4'), 114, false},
    };
    INPUT_PLUGIN_TABLE table{};
    table.flag = INPUT_PLUGIN_FLAG_VIDEO;
    table.name = L"Frames";
    table.func_open = &openFile;
    table.func_close = &closeFile;
    table.func_info_get = &describeFrames;
    table.func_read_video = &readFrame;
    Plugin::ExternalInputPlugin plugin(&table);
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.what);
        describedFrames = {};
        describedFrames.biSize = sizeof describedFrames;
        // An odd width makes the row padding count: 24-bit and YUY2 rows end off a four-byte
        // boundary, so a host buffer sized without padding would be too small for readFrame.
        describedFrames.biWidth = 37;
        describedFrames.biHeight = 5;
        describedFrames.biPlanes = 1;
        describedFrames.biBitCount = c.bits;
        describedFrames.biCompression = c.compression;
        std::shared_ptr<Plugin::InputFile> file = plugin.open(L"frames.bin", 0);
        ASSERT_EQ(file != nullptr, c.taken);
        if (file) {
            EXPECT_NE(file->readVideo(0), nullptr);
        }
    }
}

TEST(ExternalInputPlugin, ANegativeFrameCountIsAFileWithoutFrames)
{
    INPUT_PLUGIN_TABLE table{};
    table.flag = INPUT_PLUGIN_FLAG_VIDEO;
    table.func_open = &openFile;
    table.func_close = &closeFile;
    table.func_info_get = &describeFrames;
    table.func_read_video = &readFrame;
    Plugin::ExternalInputPlugin plugin(&table);
    describedFrames = {};
    describedFrames.biWidth = 4;
    describedFrames.biHeight = 2;
    describedFrames.biBitCount = 32;
    // The most negative value is the hardest case, since negating it overflows a 32-bit integer.
    describedFrameCount = INT32_MIN;
    std::shared_ptr<Plugin::InputFile> file = plugin.open(L"frames.bin", 0);
    // Restored before the assertions, because a failing ASSERT leaves the function and the later
    // tests would inherit the negative count.
    describedFrameCount = 2;
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->frameCount, 0);
    EXPECT_FALSE(file->isMovie());
}

} // namespace
