// AVI exports through the output service on the software device: the
// written files are walked chunk by chunk, read back by our own AVI reader
// and by ffprobe/ffmpeg, and their frames and sound compared with direct
// renders of the same frames. The OpenDML layout is reached with a lowered
// RIFF size limit.
#include "plugin/ExportFixture.h"

#include "media/AudioBlockBuffer.h"
#include "media/RawAudioBuffer.h"
#include "plugin/AviFileReader.h"
#include "plugin/AviFileSave.h"
#include "render/SoundTestEffects.h"
#include "support/CommandOutput.h"

#include "support/FileFaults.h"
#include "support/HeldFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace ExportTest;

constexpr int VideoRate = 30;
constexpr int AudioRate = 48000;

// A job that only renders: the frames and frame sounds an export receives,
// fetched directly.
class DirectRender : public Plugin::OutputFile {
public:
    explicit DirectRender(Plugin::OutputService& service)
        : OutputFile(L"", false, service.videoCache(), service.audioCache())
    {
    }
    bool save() override { return true; }
};

uint32_t read32(const std::string& bytes, size_t at)
{
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

std::string code(const std::string& bytes, size_t at)
{
    return bytes.substr(at, 4);
}

// The layout of a written file: its RIFF parts in order, and for each the
// codes inside 'movi' that are not media chunks, whether 'idx1' follows,
// and where the first media chunk starts.
struct RiffPart {
    std::string type;
    std::vector<std::string> indexes;
    bool idx1 = false;
    uint64_t firstChunk = 0;
};

std::vector<RiffPart> walk(const std::string& bytes)
{
    std::vector<RiffPart> parts;
    size_t at = 0;
    while (at + 12 <= bytes.size()) {
        EXPECT_EQ("RIFF", code(bytes, at));
        const size_t end = at + 8 + read32(bytes, at + 4);
        RiffPart part;
        part.type = code(bytes, at + 8);
        for (size_t child = at + 12; child + 8 <= end;) {
            const uint32_t size = read32(bytes, child + 4);
            if (code(bytes, child) == "LIST" && code(bytes, child + 8) == "movi") {
                part.firstChunk = child + 12;
                for (size_t c = child + 12; c + 8 <= child + 8 + size;) {
                    const std::string id = code(bytes, c);
                    if (id != "00db" && id != "01wb")
                        part.indexes.push_back(id);
                    c += 8 + read32(bytes, c + 4) + (read32(bytes, c + 4) & 1);
                }
            }
            if (code(bytes, child) == "idx1")
                part.idx1 = true;
            child += 8 + size + (size & 1);
        }
        parts.push_back(part);
        at = end;
    }
    EXPECT_EQ(bytes.size(), at);
    return parts;
}

using ::Test::haveFfmpeg;
using ::Test::runCommand;

// Bytes per pixel as the DIB and ffmpeg's raw output carry them, and the
// raw pixel format name.
struct PixelLayout {
    uint32_t imageFormat;
    size_t bytes;        // per pixel in the file
    size_t imageBytes;   // per pixel in the image buffer
    const char* ffmpegFormat;
};

PixelLayout pixelLayout(uint32_t format)
{
    switch (format) {
    case 87:
        return {87, 4, 4, "bgra"};
    case 107:
        return {107, 2, 2, "yuyv422"};
    default:
        return {88, 3, 4, "bgr24"};
    }
}

// The top-down rows of an image as the file's pixels, without padding.
std::string packedRows(const Media::ImageBuffer& image, const PixelLayout& layout, bool pairs)
{
    std::string rows;
    for (uint32_t y = 0; y < image.height; ++y) {
        const uint8_t* row = image.row(y);
        if (pairs) {
            rows.append(reinterpret_cast<const char*>(row), image.width * layout.bytes);
            continue;
        }
        for (uint32_t x = 0; x < image.width; ++x)
            rows.append(reinterpret_cast<const char*>(row + x * layout.imageBytes), layout.bytes);
    }
    return rows;
}

class AviExport : public ExportFixture {
protected:
    void SetUp() override
    {
        ExportFixture::SetUp();
        plugin().videoType = L"RGB24bit";
        plugin().audioType = L"PCM16bit";
        scene->videoRate = VideoRate;
        scene->videoScale = 1;
        scene->audioRate = AudioRate;
        auto sound = scene->createObject(1, 0, 199);
        sound->effects = {std::make_shared<RenderTest::SineInput>(), std::make_shared<RenderTest::SoundOutput>()};
        scene->updateLayers();
    }
    Plugin::AviFileSave& plugin() { return dynamic_cast<Plugin::AviFileSave&>(*service().plugins()[0]); }
    void exportAvi(const fs::path& file)
    {
        window.names = {wide(file)};
        exportWith(0);
    }
};

TEST_F(AviExport, ReadBackMatchesDirectRendersBelowAndAboveTheOpenDmlSwitch)
{
    struct Case {
        const wchar_t* videoType;
        const wchar_t* audioType;
        uint64_t riffLimit;
        int selectionStart, selectionEnd;
        std::vector<std::string> parts;
    };
    const std::vector<Case> cases{
        {L"RGB24bit", L"PCM16bit", Plugin::AviRiffLimit, -1, -1, {"AVI "}},
        {L"an unknown type", L"PCM16bit", Plugin::AviRiffLimit, 3, 40, {"AVI "}},
        {L"RGBA32bit", L"PCM(float)32bit", 30000, -1, -1, {"AVI ", "AVIX", "AVIX", "AVIX"}},
        {L"YUY2", L"PCM16bit", 9000, 2, 8, {"AVI ", "AVIX", "AVIX", "AVIX", "AVIX"}},
    };
    const bool ffmpeg = haveFfmpeg();
    scene->lastFrame = 9;
    int caseNumber = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(caseNumber);
        const fs::path file = dir / ("case" + std::to_string(caseNumber++) + ".avi");
        plugin().videoType = c.videoType;
        plugin().audioType = c.audioType;
        plugin().riffLimit = c.riffLimit;
        scene->frameSelectionStart = c.selectionStart;
        scene->frameSelectionEnd = c.selectionEnd;
        exportAvi(file);
        ASSERT_TRUE(window.failures.empty()) << System::toUtf8(window.failures.front());

        const int first = c.selectionStart < 0 ? 0 : c.selectionStart;
        const int count = c.selectionStart < 0 ? 10 : std::min(c.selectionEnd, 9) - first + 1;
        const Plugin::AviVideoFormat video = Plugin::aviVideoFormat(c.videoType);
        const uint32_t tag = Plugin::aviAudioFormatTag(c.audioType);
        const PixelLayout layout = pixelLayout(video.imageFormat);

        // What the export received: the same frames and sounds rendered directly.
        std::vector<std::shared_ptr<Media::ImageBuffer>> frames;
        std::string sound;
        {
            DirectRender direct(service());
            for (int f = first; f < first + count; ++f) {
                frames.push_back(direct.getVideoFrame(f, video.imageFormat, 1));
                ASSERT_TRUE(frames.back());
                auto raw = direct.getFrameAudio(f, int(tag));
                ASSERT_TRUE(raw);
                sound.append(reinterpret_cast<const char*>(raw->bytes.data()), raw->bytes.size());
            }
        }
        const size_t blockAlign = tag == 3 ? 8 : 4;
        const int64_t samples = int64_t(sound.size() / blockAlign);
        EXPECT_EQ(int64_t(count) * AudioRate / VideoRate, samples);

        // The layout: RIFF parts, indexes, alignment and header counts.
        const std::string bytes = ::Test::readFile(file);
        const std::vector<RiffPart> parts = walk(bytes);
        std::vector<std::string> types;
        for (const RiffPart& part : parts)
            types.push_back(part.type);
        EXPECT_EQ(c.parts, types);
        const bool openDml = parts.size() > 1;
        for (size_t i = 0; i < parts.size(); ++i) {
            EXPECT_EQ(0u, parts[i].firstChunk % 2048) << "part " << i;
            EXPECT_EQ(i == 0, parts[i].idx1) << "part " << i;
            EXPECT_EQ(openDml ? std::vector<std::string>({"ix00", "ix01"}) : std::vector<std::string>(),
                      parts[i].indexes)
                << "part " << i;
        }
        EXPECT_EQ(openDml ? "indx" : "JUNK", code(bytes, 220));
        EXPECT_EQ(openDml ? "indx" : "JUNK", code(bytes, 1962));
        EXPECT_EQ(openDml ? "LIST" : "JUNK", code(bytes, 3594));
        EXPECT_EQ(video.compression, read32(bytes, 108 + 4)); // video strh handler
        EXPECT_EQ(tag, read32(bytes, 1872 + 4));              // audio strh handler
        EXPECT_EQ(uint32_t(count), read32(bytes, 108 + 32));  // video strh length
        EXPECT_EQ(uint32_t(samples), read32(bytes, 1872 + 32));
        if (openDml) {
            EXPECT_GT(uint32_t(count), read32(bytes, 48)); // main header: the first part only
            EXPECT_EQ(uint32_t(count), read32(bytes, 3594 + 20));
        } else {
            EXPECT_EQ(uint32_t(count), read32(bytes, 48));
        }

        // Our own reader.
        Plugin::AviFileReader reader;
        auto input = reader.open(wide(file), 0);
        ASSERT_TRUE(input);
        EXPECT_EQ(count, input->frameCount);
        EXPECT_EQ(W, input->width);
        EXPECT_EQ(H, input->height);
        EXPECT_EQ(uint32_t(VideoRate), input->rate);
        EXPECT_EQ(1u, input->scale);
        EXPECT_EQ(samples, input->audioSampleCount);
        EXPECT_EQ(AudioRate, input->sampleRate);
        for (int f = 0; f < count; ++f) {
            auto image = input->readVideo(f);
            ASSERT_TRUE(image);
            ASSERT_EQ(frames[size_t(f)]->format, image->format);
            EXPECT_EQ(packedRows(*frames[size_t(f)], layout, video.imageFormat == 107),
                      packedRows(*image, layout, video.imageFormat == 107))
                << "frame " << f;
        }
        auto block = input->readAudio(0);
        ASSERT_TRUE(block);
        for (int64_t i = 0; i < samples; i += 7) {
            for (int channel = 0; channel < 2; ++channel) {
                float expected = 0;
                if (tag == 3) {
                    std::memcpy(&expected, sound.data() + size_t(i) * 8 + size_t(channel) * 4, 4);
                } else {
                    int16_t value = 0;
                    std::memcpy(&value, sound.data() + size_t(i) * 4 + size_t(channel) * 2, 2);
                    expected = float(value) / 32768.0f;
                }
                ASSERT_FLOAT_EQ(expected, block->getChannel(channel == 1)[i]) << "sample " << i;
            }
        }

        // ffprobe and ffmpeg.
        if (!ffmpeg)
            continue;
        const std::string path = "'" + file.string() + "'";
        std::string probe;
        ASSERT_TRUE(runCommand("ffprobe -v error -show_entries stream=codec_type,width,height,r_frame_rate,"
                               "sample_rate,channels -of default=noprint_wrappers=1 " +
                                   path,
                               probe));
        for (const std::string& line :
             {std::string("width=") + std::to_string(W), std::string("height=") + std::to_string(H),
              std::string("r_frame_rate=30/1"), std::string("sample_rate=48000"), std::string("channels=2")})
            EXPECT_NE(std::string::npos, probe.find(line + "\n")) << line << " in\n" << probe;
        std::string decoded;
        ASSERT_TRUE(runCommand(
            "ffmpeg -v error -i " + path + " -map 0:v -f rawvideo -pix_fmt " + layout.ffmpegFormat + " -", decoded));
        std::string expectedVideo;
        for (const auto& frame : frames)
            expectedVideo += packedRows(*frame, layout, video.imageFormat == 107);
        EXPECT_EQ(expectedVideo.size(), decoded.size()) << "frames: " << decoded.size() / (W * H * layout.bytes);
        EXPECT_TRUE(expectedVideo == decoded);
        ASSERT_TRUE(runCommand(
            "ffmpeg -v error -i " + path + " -map 0:a -f " + (tag == 3 ? "f32le" : "s16le") + " -", decoded));
        EXPECT_EQ(sound.size(), decoded.size());
        EXPECT_TRUE(sound == decoded);
    }
    EXPECT_EQ(int(cases.size()), window.completed);
}

// Rendering ahead renders every frame once, in frame order, and never past
// the scene's end: the first load renders its frame alone, each later load
// also asks for the frame after it; without a look-ahead nothing more is
// rendered than what was asked for.
TEST_F(AviExport, FramesAskedForAheadRenderOnceInOrderAndWithinTheScene)
{
    std::mutex mutex;
    std::vector<int> rendered;
    fill->onFrame = [&](int frame) {
        std::lock_guard lock(mutex);
        rendered.push_back(frame);
    };
    scene->lastFrame = 9;
    struct Case {
        int prefetch;
        std::vector<int> asked;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {1, {3, 4, 6}, {3, 4, 6}},
        {2, {0, 1, 2}, {0, 1, 2, 3, 4}},
        {2, {8, 9}, {8, 9}},
        {4, {5, 6}, {5, 6, 7, 8, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefetch);
        {
            DirectRender job(service());
            job.setVideoPrefetch(c.prefetch);
            for (int frame : c.asked) {
                auto image = job.getVideoFrame(frame, 88, 1);
                ASSERT_TRUE(image);
                EXPECT_NEAR(frameColor(frame)[0] * 255.0f, float(image->row(0)[2]), 1.0f) << "frame " << frame;
            }
            // The loads queued ahead run out before the job goes.
            service().videoCache().thread().waitAllTasks();
        }
        std::lock_guard lock(mutex);
        EXPECT_EQ(c.expected, rendered);
        rendered.clear();
    }
    fill->onFrame = nullptr;
}

TEST_F(AviExport, AFrameThatCannotRenderStopsTheExportWithItsReason)
{
    struct Case {
        const char* what;
        int FrameFill::*failing;
        const wchar_t* reason;
    };
    const Case cases[] = {
        {"a failure while the frame is built", &FrameFill::failingFrame, L"test frame failure"},
        {"a failure while an object is drawn", &FrameFill::failingDrawFrame, L"test draw failure"},
    };
    for (const Case& c : cases) {
        scene->lastFrame = 4;
        fill->failingFrame = fill->failingDrawFrame = -1;
        (*fill).*c.failing = 2;
        window.failures.clear();
        window.completed = 0;
        const fs::path file = dir / "gap.avi";
        ::Test::writeFile(file, "the earlier export");
        exportAvi(file);

        // No black frame in a file that passes for finished: the export
        // stops, names the frame and why, and the earlier file stays.
        EXPECT_EQ(0, window.completed) << c.what;
        ASSERT_EQ(1u, window.failures.size()) << c.what;
        EXPECT_NE(std::wstring::npos, window.failures[0].find(c.reason)) << c.what;
        EXPECT_NE(std::wstring::npos, window.failures[0].find(L"frame 2")) << c.what;
        EXPECT_EQ("the earlier export", ::Test::readFile(file)) << c.what;
    }
}

TEST_F(AviExport, AnExportThatFailsMidwayKeepsTheEarlierFileAndReportsTheError)
{
    // Every frame ends a RIFF part: the hundredth part cannot be indexed.
    scene->lastFrame = 119;
    plugin().riffLimit = 1;
    const fs::path file = dir / "keep.avi";
    ::Test::writeFile(file, "the earlier export");
    exportAvi(file);

    EXPECT_EQ("the earlier export", ::Test::readFile(file));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(std::vector<std::string>{"keep.avi"}, names);
    EXPECT_EQ(0, window.completed);
    ASSERT_EQ(1u, window.failures.size());
    EXPECT_NE(std::wstring::npos, window.failures[0].find(L"exceeded super index entry max."));
    EXPECT_NE(std::wstring::npos, window.failures[0].find(wide(file)));
    EXPECT_FALSE(service().isExporting());
    EXPECT_TRUE(window.inputEnabled);
}

TEST_F(AviExport, ADiskThatRefusesTheExportIsReportedWithTheSystemsReason)
{
    using Platform::File::Call;
    struct Case {
        Call call;
        int error;
    };
    // A disk that fills up part way, a quota, a folder the user may not
    // write to, a disk mounted read-only: the bytes go to a temporary file
    // beside the target first.
    const Case cases[] = {{Call::Write, ENOSPC}, {Call::Write, EDQUOT}, {Call::Open, EACCES}, {Call::Open, EROFS}};
    scene->lastFrame = 9;
    const fs::path file = dir / "full.avi";
    ::Test::writeFile(file, "the earlier export");
    for (const Case& c : cases) {
        SCOPED_TRACE(strerrordesc_np(c.error));
        window.failures.clear();
        {
            ::Test::FileFaults faults({{c.call, ".full.avi.", c.error, 1000}});
            exportAvi(file);
            EXPECT_GE(faults.hits(), 1);
        }
        ASSERT_EQ(1u, window.failures.size());
        EXPECT_NE(std::wstring::npos, window.failures[0].find(System::fromUtf8(strerrordesc_np(c.error))))
            << System::toUtf8(window.failures[0]);
        EXPECT_EQ(std::wstring::npos, window.failures[0].find(L"Input/output error"));
        EXPECT_EQ("the earlier export", ::Test::readFile(file));
        EXPECT_EQ(1, std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()));
    }
}

TEST_F(AviExport, AnAbortedExportReplacesTheFileWithAValidShorterOne)
{
    scene->lastFrame = 9;
    const fs::path file = dir / "short.avi";
    ::Test::writeFile(file, "the earlier export");
    {
        Plugin::AviFileSaveFile job(wide(file), service(), plugin());
        // The abort arrives while frame 3 renders, at most two frames ahead
        // of the one being written.
        fill->onFrame = [&job](int frame) {
            if (frame == 3)
                job.abort = true;
        };
        EXPECT_TRUE(job.save());
        // Frames asked for ahead may still render until the job has gone.
    }
    fill->onFrame = nullptr;
    Plugin::AviFileReader reader;
    auto input = reader.open(wide(file), 0);
    ASSERT_TRUE(input);
    EXPECT_GE(input->frameCount, 1);
    EXPECT_LE(input->frameCount, 4);
    EXPECT_EQ(int64_t(input->frameCount) * AudioRate / VideoRate, input->audioSampleCount);
}

// The scene dialog's size changes while the scene is being exported: no
// frame of another size than the header's may go into the file. The export
// stops with the reason and the earlier file stays.
TEST_F(AviExport, ASceneResizedWhileItIsExportedStopsTheExportWithTheReason)
{
    scene->lastFrame = 9;
    const fs::path file = dir / "resized.avi";
    ::Test::writeFile(file, "the earlier export");
    Render::RenderVideoWorker& video = render.instance()->video;
    std::promise<void> reached;
    std::promise<void> changed;
    std::shared_future<void> sceneChanged = changed.get_future().share();
    std::atomic<bool> once{false};
    // Once frame 2 has rendered, the video worker waits, holding no lock,
    // until the scene has changed: the frames rendered later have the new
    // size.
    fill->onFrame = [&](int frame) {
        if (frame != 2 || once.exchange(true))
            return;
        video.sectionThread().addTask(3, [sceneChanged] { sceneChanged.wait(); });
        reached.set_value();
    };
    window.names = {wide(file)};
    service().outputFile(0);
    ASSERT_EQ(std::future_status::ready, reached.get_future().wait_for(std::chrono::seconds(60)));
    // What the scene dialog's OK does.
    edit.instance()->settingScene(scene->id, scene->name, scene->videoRate, scene->videoScale, 2 * W, 2 * H,
                                  scene->background, scene->audioRate);
    changed.set_value();
    service().worker().waitAllTasks();
    service().outputFileEnd();
    fill->onFrame = nullptr;

    EXPECT_EQ(2 * W, scene->width);
    EXPECT_EQ(0, window.completed);
    ASSERT_EQ(1u, window.failures.size());
    EXPECT_NE(std::wstring::npos, window.failures[0].find(L"the scene's size or rate changed during the export."))
        << System::toUtf8(window.failures[0]);
    EXPECT_EQ("the earlier export", ::Test::readFile(file));
    EXPECT_EQ(1, std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()));
}

// Exports killed while writing leave their temporary files beside their
// targets, as large as the export. The next export into the folder removes
// those nobody holds, whatever file they were for, and leaves alone those
// whose writer holds them: an export under way on another machine or in
// another PID namespace names a process this one cannot see.
TEST_F(AviExport, AnExportRemovesWhatKilledExportsLeftInItsFolder)
{
    scene->lastFrame = 2;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(0);
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    const std::string gone = std::to_string(child);
    const std::vector<std::string> dead{".out.avi." + gone + "-0-0badf00d.tmp",
                                        ".earlier take.avi." + gone + "-3-12345678.tmp"};
    const std::vector<std::string> running{".other.avi." + gone + "-1-0badf00d.tmp",
                                           ".out.avi." + std::to_string(getpid()) + "-9-0badf00d.tmp"};
    const std::vector<std::string> unrelated{".notes.txt.tmp", "take." + gone + "-0-0badf00d.tmp"};
    for (const auto* names : {&dead, &unrelated})
        for (const std::string& name : *names)
            ::Test::writeFile(dir / name, std::string(4096, 'x'));
    const ::Test::HeldFile elsewhere(dir / running[0], std::string(4096, 'x'));
    ::Test::writeFile(dir / running[1], std::string(4096, 'x'));

    exportAvi(dir / "out.avi");
    EXPECT_EQ(1, window.completed);

    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    std::vector<std::string> expected = running;
    expected.insert(expected.end(), unrelated.begin(), unrelated.end());
    expected.push_back("out.avi");
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, names);
}

TEST_F(AviExport, SettingsTextDialogAndInformationLine)
{
    Plugin::AviFileSave& avi = plugin();
    EXPECT_EQ("Output.AVIファイル出力", avi.sectionName);
    EXPECT_EQ(Plugin::OutputPlugin::FlagVideo | Plugin::OutputPlugin::FlagAudio | Plugin::OutputPlugin::FlagSetting,
              avi.flags);
    EXPECT_EQ(L"映像:RGB24bit / 音声:PCM16bit", avi.getSettingText());

    // Cancelled, then confirmed: the panel label shows the settings alone.
    EXPECT_EQ(L"映像:RGB24bit / 音声:PCM16bit", avi.pressSettingButton(service()));
    EXPECT_EQ((std::vector<std::wstring>{L"RGB24bit", L"RGBA32bit", L"YUY2"}), window.offeredVideo);
    EXPECT_EQ((std::vector<std::wstring>{L"PCM16bit", L"PCM(float)32bit"}), window.offeredAudio);
    window.aviChoice = {L"YUY2", L"PCM(float)32bit"};
    EXPECT_EQ(L"映像:YUY2 / 音声:PCM(float)32bit", avi.pressSettingButton(service()));
    EXPECT_EQ(L"YUY2", avi.videoType);

    struct Case {
        int width, height, rate, scale, audioRate, lastFrame, selectionStart, selectionEnd;
        const wchar_t* info;
    };
    const Case cases[] = {
        {1920, 1080, 30, 1, 44100, 299, -1, -1, L"1920x1080 / 30fps / 44.1khz / 00:10.00 / "},
        {640, 480, 30000, 1001, 48000, 299, 30, 59, L"640x480 / 29.97fps / 48khz / 00:01.00(選択範囲) / "},
        {640, 480, 30, 1, 48000, 99, 90, 500, L"640x480 / 30fps / 48khz / 00:00.33(選択範囲) / "},
    };
    for (const Case& c : cases) {
        scene->width = c.width;
        scene->height = c.height;
        scene->videoRate = c.rate;
        scene->videoScale = c.scale;
        scene->audioRate = c.audioRate;
        scene->lastFrame = c.lastFrame;
        scene->frameSelectionStart = c.selectionStart;
        scene->frameSelectionEnd = c.selectionEnd;
        EXPECT_EQ(c.info, avi.getInfoText());
        EXPECT_EQ(std::wstring(c.info) + L"映像:YUY2 / 音声:PCM(float)32bit", avi.getPanelText());
    }
    // A single-image writer shows only the size.
    EXPECT_EQ(L"640x480 / ", service().plugins()[1]->getInfoText());
}

TEST_F(AviExport, PrefetchCountsBelowTwoGiveOneAndLargeOnesStopAtTheMaximum)
{
    const std::map<int, int> cases{{INT_MIN, 1}, {-1, 1}, {0, 1}, {1, 1}, {2, 2}, {16, 16}, {17, 16}, {INT_MAX, 16}};
    DirectRender job(service());
    for (const auto& [n, expected] : cases) {
        job.setVideoPrefetch(n);
        job.setAudioPrefetch(n);
        EXPECT_EQ(expected, job.videoPrefetch) << n;
        EXPECT_EQ(expected, job.audioPrefetch) << n;
    }
}

TEST_F(AviExport, SingleImagesThatWriteNothingReportAnErrorInsteadOfCompleting)
{
    fill->failingFrame = 0;
    scene->cursorFrame = 0;
    window.names = {wide(dir / "none.png")};
    exportWith(1);
    EXPECT_FALSE(fs::exists(dir / "none.png"));
    EXPECT_EQ(0, window.completed);
    EXPECT_EQ(1u, window.failures.size());
}

} // namespace

// The sound split off a movie keeps the movie's input (video and sound)
// with an output that only plays: the export plays its sound and draws
// nothing of it, the frames show what the other layers draw.
TEST_F(AviExport, ASoundSplitOffAMovieExportsItsSoundAndDrawsNothing)
{
    // The input would throw if its picture were asked for.
    const Edit::ObjectPtr sound = scene->getLayer(1).objects.at(0);
    sound->effects[0]->media = Effect::MediaVideoAudio;
    scene->lastFrame = 3;
    const fs::path file = dir / "split.avi";
    exportAvi(file);
    EXPECT_TRUE(window.failures.empty()) << System::toUtf8(window.failures.empty() ? L"" : window.failures[0]);
    EXPECT_EQ(1, window.completed);

    Plugin::AviFileReader reader;
    auto input = reader.open(wide(file), 0);
    ASSERT_TRUE(input);
    EXPECT_EQ(4, input->frameCount);
    auto block = input->readAudio(0);
    ASSERT_TRUE(block);
    float loudest = 0;
    for (uint32_t i = 0; i < 1600; ++i)
        loudest = std::max(loudest, std::abs(block->getChannel(false)[i]));
    EXPECT_GT(loudest, 0.99f);
    for (int f = 0; f < 4; ++f) {
        auto image = input->readVideo(f);
        ASSERT_TRUE(image);
        const Pixel color = frameColor(f);
        // Blue, green, red as the file holds them.
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(color[size_t(2 - c)] * 255.0f, float(image->row(0)[c]), 1.0f) << "frame " << f;
    }
}
