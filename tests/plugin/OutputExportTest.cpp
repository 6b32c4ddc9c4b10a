// Exports through the output service on the software device: a short scene
// of test effects written as numbered PNG files and read back against the
// colours the effects drew (tolerance one 8-bit step), failing writes, and
// names that must stay inside the chosen folder.
#include "plugin/ExportFixture.h"

#include "cache/CacheService.h"
#include "cache/ServiceBindings.h"
#include "effect/EffectItemFile.h"
#include "system/FileName.h"
#include "plugin/ImageFileSave.h"
#include "plugin/AviFileSave.h"
#include "plugin/ExternalOutputPlugin.h"
#include "plugin/InputService.h"
#include "support/Pipe.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <sys/resource.h>
#include <sstream>

namespace {

using namespace ExportTest;
class OutputExport : public ExportFixture {};

TEST_F(OutputExport, BuiltInWritersRegisterInOrderAndABadIndexIsRefused)
{
    // The position in this list is the number outputFile takes, and later tests rely on 0 for AVI
    // and 1 for PNG, so the order of registration matters.
    const auto& list = service().plugins();
    ASSERT_EQ(4u, list.size());
    EXPECT_EQ(L"AVIファイル出力", list[0]->name);
    EXPECT_EQ(L"PNGファイル出力", list[1]->name);
    EXPECT_EQ(L"JPEGファイル出力", list[2]->name);
    EXPECT_EQ(L"連番ファイル出力", list[3]->name);
    EXPECT_EQ("Output.連番ファイル出力", list[3]->sectionName);
    EXPECT_EQ(3, list[3]->order);
    // The two indices just outside the valid range of 0 to 3.
    EXPECT_THROW(service().outputFile(-1), std::runtime_error);
    EXPECT_THROW(service().outputFile(4), std::runtime_error);
    // A cancelled dialog leaves the service idle.
    service().outputFile(sequenceIndex());
    EXPECT_FALSE(service().isExporting());
    // No name was scripted, so the one dialog shown counts as cancelled.
    EXPECT_EQ(1, window.dialogs);
}

TEST_F(OutputExport, SequenceWritesEveryFrameOfTheRangeNumberedFromZero)
{
    struct Case {
        int selectionStart, selectionEnd;
        std::string name;
        std::vector<std::string> files;
        int firstFrame;
    };
    // In the first case -1 means no selection, and all four frames of the scene are written. In
    // the second the selection 2 to 9 reaches past the last frame and is cut to 2 and 3: two
    // files, numbered 0 and 1 although they show frames 2 and 3. The extension keeps its capitals.
    const std::vector<Case> cases{
        {-1, -1, "shot.png", {"shot0.png", "shot1.png", "shot2.png", "shot3.png"}, 0},
        {2, 9, "sel.PNG", {"sel0.PNG", "sel1.PNG"}, 2},
    };
    for (const Case& c : cases) {
        scene->frameSelectionStart = c.selectionStart;
        scene->frameSelectionEnd = c.selectionEnd;
        window.names = {wide(dir / c.name)};
        exportWith(sequenceIndex());
        EXPECT_FALSE(service().isExporting());
        EXPECT_TRUE(window.inputEnabled);
        EXPECT_EQ(0, window.waitObjects);
        for (size_t i = 0; i < c.files.size(); ++i)
            expectImage(dir / c.files[i], frameColor(c.firstFrame + int(i)));
        // Puts the file count before the extension, giving shot4.png or sel2.PNG, the next name in
        // the row. Its absence shows that nothing was written beyond the range.
        EXPECT_FALSE(fs::exists(dir / (c.name.substr(0, c.name.find('.')) + std::to_string(c.files.size()) +
                                       c.name.substr(c.name.find('.')))));
    }
    EXPECT_EQ(2, window.completed);
    EXPECT_TRUE(window.warnings.empty());
}

// Three names are refused one after the other, and the fourth dialog finds no name left and is
// cancelled. That makes four dialogs but three warnings.
TEST_F(OutputExport, UnsupportedExtensionsAndRefusedOverwritesBringTheDialogBack)
{
    ::Test::writeFile(dir / "old2.png", "keep");
    window.confirm = false;
    // There is no old.png. The clash is with old2.png, which the third image would be written to,
    // so the question must come from checking the numbered names and not just the chosen one.
    window.names = {wide(dir / "a.jpeg"), wide(dir / "noextension"), wide(dir / "old.png")};
    service().outputFile(sequenceIndex());
    EXPECT_FALSE(service().isExporting());
    EXPECT_EQ(4, window.dialogs);
    ASSERT_EQ(3u, window.warnings.size());
    EXPECT_EQ(L"対応していないファイル拡張子です", window.warnings[0]);
    EXPECT_EQ(L"対応していないファイル拡張子です", window.warnings[1]);
    EXPECT_EQ(L"同名のファイルが存在しています\n上書きしますか？", window.warnings[2]);
    EXPECT_EQ("keep", ::Test::readFile(dir / "old2.png"));
}

TEST_F(OutputExport, AFailingWriteKeepsTheEarlierFilesAndReportsTheEncoderError)
{
    // A cast to a reference throws when the entry is some other writer, where a cast to a pointer
    // would give null and fail later.
    auto& plugin = dynamic_cast<Plugin::SequentialFileSave&>(*service().plugins()[size_t(sequenceIndex())]);
    // The job is driven directly and not through outputFile, so the exception of save() arrives
    // here instead of ending up in a failure box.
    Plugin::SequentialFileSaveFile job(wide(dir / "f.png"), service(), plugin);
    ASSERT_TRUE(job.prepare(service()));
    // Image 2 cannot be created: a folder stands in its place.
    fs::create_directory(dir / "f2.png");
    try {
        job.save();
        FAIL() << "the write of image 2 succeeded";
    } catch (const std::runtime_error& e) {
        // Only the presence of a message is checked, not its wording.
        EXPECT_NE(std::string(), e.what());
    }
    expectImage(dir / "f0.png", frameColor(0));
    expectImage(dir / "f1.png", frameColor(1));
    EXPECT_TRUE(fs::is_directory(dir / "f2.png"));
    // Saving stops at the first failure: image 3 is not attempted after image 2.
    EXPECT_FALSE(fs::exists(dir / "f3.png"));
    // Counts finished images only, so the failed third one is not included.
    EXPECT_EQ(2u, job.progress.done.load());
}

TEST_F(OutputExport, AnImageTheDiskRefusesIsReportedWithTheSystemsReason)
{
    window.names = {wide(dir / "big.png")};
    // A file-size limit refuses the bytes as a full disk would, with the
    // system's own reason.
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    // Writing past the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored the write fails with EFBIG instead, whose text is the "File too large" looked for
    // below.
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // A PNG's 8-byte signature and 25-byte header chunk already exceed 16 bytes, so even the first
    // image cannot be written.
    small.rlim_cur = 16;
    setrlimit(RLIMIT_FSIZE, &small);
    exportWith(sequenceIndex());
    // Limit and handler apply to the whole process. They are put back before the first ASSERT,
    // which could leave the function and let every later file write fail.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    ASSERT_EQ(1u, window.failures.size());
    EXPECT_NE(std::wstring::npos, window.failures[0].find(L"File too large")) << System::toUtf8(window.failures[0]);
    // No partly written image is left.
    EXPECT_FALSE(fs::exists(dir / "big0.png"));
    // The folder must be completely empty, so a temporary file under some other name would be
    // caught as well.
    EXPECT_EQ(0, std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()));
}

TEST_F(OutputExport, NamesWithSeparatorsStayInTheChosenFolder)
{
    const fs::path folder = dir / "chosen";
    fs::create_directory(folder);
    // The backslash is an ordinary character in file names here. The ".." parts written with it
    // must not climb out of the folder but end up inside one long file name.
    window.names = {wide(folder) + L"/..\\..\\evil.png"};
    exportWith(sequenceIndex());
    std::vector<std::string> outside, inside;
    // Anything beside the chosen folder would have escaped by one level; the four frames have to
    // be inside it.
    for (const auto& entry : fs::directory_iterator(dir.path()))
        if (entry.path() != folder)
            outside.push_back(entry.path().filename().string());
    for (const auto& entry : fs::directory_iterator(folder))
        inside.push_back(entry.path().filename().string());
    EXPECT_TRUE(outside.empty());
    EXPECT_EQ(4u, inside.size());
    EXPECT_TRUE(window.warnings.empty()) << System::toUtf8(window.warnings.empty() ? L"" : window.warnings[0]);
    expectImage(folder / "..\\..\\evil0.png", frameColor(0));
}

TEST_F(OutputExport, ProgressTextSwitchesToTheJapaneseEstimateAfterFifteenSecondsAndFrames)
{
    struct Case {
        uint32_t done, total;
        uint64_t elapsed;
        const wchar_t* text;
    };
    // The estimate needs at least 15 frames and 15000 ms together: 14 frames after a minute, or 50
    // frames after 14999 ms, give only the percentage. 15 frames in 15 seconds are 1 fps, so the
    // other 85 take 85 seconds, 00:01:25. 100 frames in 20 seconds are 5 fps, so the other 300
    // take 60 seconds.
    const Case cases[] = {
        {0, 0, 0, L"0.00% (0/0)"},
        {14, 100, 60000, L"14.00% (14/100)"},
        {50, 100, 14999, L"50.00% (50/100)"},
        {15, 100, 15000, L"15.00% (15/100) | 残り時間 00:01:25 (1.00fps)"},
        {100, 400, 20000, L"25.00% (100/400) | 残り時間 00:01:00 (5.00fps)"},
    };
    for (const Case& c : cases) {
        // Starts outside the range of 0 to 1, so a call that leaves it unset is noticed.
        float fraction = -1;
        EXPECT_EQ(c.text, Plugin::OutputService::formatProgress(c.done, c.total, c.elapsed, fraction));
        // With a total of 0 the fraction must be 0, not the result of dividing by zero.
        EXPECT_FLOAT_EQ(c.total ? float(c.done) / float(c.total) : 0.0f, fraction);
    }
}

TEST_F(OutputExport, OutputPluginReceivesEveryFrameAndSampleOfTheRange)
{
    // A plug-in built from the plug-in interface headers alone.
    const std::wstring module = wide(fs::path(TEST_PLUGIN_FOLDER) / "testoutput.plo2");
    // Plug-ins are appended, so the size before registering is the index the new one gets.
    const size_t index = service().plugins().size();
    service().registerPlugin("Plugin::ExternalOutputPlugin",
                             [&] { return std::make_shared<Plugin::ExternalOutputPlugin>(module); });
    ASSERT_EQ(index + 1, service().plugins().size());
    const auto& plugin = *service().plugins()[index];
    EXPECT_EQ(L"Test Output", plugin.name);
    EXPECT_EQ(Plugin::OutputPlugin::FlagVideo | Plugin::OutputPlugin::FlagAudio, plugin.flags);
    EXPECT_EQ(L"", plugin.getSettingText());

    window.names = {wide(dir / "received.txt")};
    exportWith(int(index));
    EXPECT_FALSE(service().isExporting());
    std::istringstream text(::Test::readFile(dir / "received.txt"));
    std::string line;
    std::getline(text, line);
    const int rate = scene->videoRate, scale = scene->videoScale, audioRate = scene->audioRate;
    // Four frames last 4 * scale / rate seconds, and the audio rate turns that into samples. At
    // 30/1 and 44100 Hz, for example, it would be 44100 * 4 / 30 = 5880.
    const long long samples = std::llround(double(audioRate) * scale * 4 / rate);
    EXPECT_EQ(line, "size=" + std::to_string(W) + "x" + std::to_string(H) + " rate=" + std::to_string(rate) + "/" +
                        std::to_string(scale) + " frames=4 audio=" + std::to_string(audioRate) +
                        "/2 samples=" + std::to_string(samples));
    for (int frame = 0; frame < 4; ++frame) {
        ASSERT_TRUE(std::getline(text, line));
        int number = -1, blue = -1, green = -1, red = -1;
        // All four numbers have to be read, or the comparisons below would run on the -1
        // placeholders.
        ASSERT_EQ(4, std::sscanf(line.c_str(), "frame %d: %d %d %d", &number, &blue, &green, &red)) << line;
        EXPECT_EQ(frame, number);
        const Pixel color = frameColor(frame);
        // The received text lists blue, green, red, while frameColor holds red first as fractions
        // of 1. Hence the indices 2, 1, 0 and the factor 255, with one step allowed for rounding.
        EXPECT_NEAR(color[2] * 255.0f, float(blue), 1.0f) << line;
        EXPECT_NEAR(color[1] * 255.0f, float(green), 1.0f) << line;
        EXPECT_NEAR(color[0] * 255.0f, float(red), 1.0f) << line;
    }
    // Every sample once (silence here); a negative length gets nothing and
    // a run past the end only what is left.
    ASSERT_TRUE(std::getline(text, line));
    EXPECT_EQ(line, "received frames=4 samples=" + std::to_string(samples) + " sum=0 negative=0 beyond=3");
}

TEST_F(OutputExport, OutputPluginCrashingInItsExportIsReportedAndTheNextExportRuns)
{
    const size_t index = service().plugins().size();
    // The crashing plug-in takes position index and the working one index + 1, so both exports run
    // in the same process, one after the other.
    for (const char* file : {"crashoutput.plo2", "testoutput.plo2"}) {
        const std::wstring module = wide(fs::path(TEST_PLUGIN_FOLDER) / file);
        // The factory refers to module, which lives only for this pass of the loop, so it may be
        // called only before registerPlugin returns.
        service().registerPlugin("Plugin::ExternalOutputPlugin",
                                 [&] { return std::make_shared<Plugin::ExternalOutputPlugin>(module); });
    }
    ASSERT_EQ(index + 2, service().plugins().size());

    // The crash ends the export with the guard's report naming the plug-in,
    // never as a completed export.
    window.names = {wide(dir / "crashed.txt")};
    exportWith(int(index));
    EXPECT_FALSE(service().isExporting());
    EXPECT_TRUE(window.inputEnabled);
    EXPECT_EQ(0, window.completed);
    ASSERT_EQ(1u, window.failures.size());
    const std::string failure = System::toUtf8(window.failures[0]);
    // The report must name the function that was running as well as the plug-in, so a user with
    // several plug-ins can tell which one failed.
    EXPECT_NE(failure.find("table.func_output() structured exception"), std::string::npos) << failure;
    EXPECT_NE(failure.find("Test Output 1.0"), std::string::npos) << failure;
    EXPECT_FALSE(fs::exists(dir / "crashed.txt"));

    // The program goes on: the next export runs to its end.
    window.names = {wide(dir / "received.txt")};
    exportWith(int(index + 1));
    // The crashed export added nothing to this count, so 1 stands for the second export alone.
    EXPECT_EQ(1, window.completed);
    EXPECT_NE(::Test::readFile(dir / "received.txt").find("received frames=4"), std::string::npos);
}

// While an export runs, the image cache keeps only a few frames, so that a
// long export does not fill the budget with frames it shows once; the
// budget, and the setting saved with it, come back when it ends.
TEST_F(OutputExport, ImageCacheHeldSmallWhileExporting)
{
    System::Singleton<Cache::CacheService> caches;
    Cache::ImageCache& images = caches.instance()->imageCache();
    const int budget = images.sizeMegabytes();
    // Only a normal budget above the export size lets the test tell the reduced limit from the
    // restored one.
    ASSERT_GT(budget, Cache::ServiceBindings::ExportImageCacheMegabytes);
    // Megabytes to bytes. The value is widened before the shift, since from 2048 MB on the result
    // no longer fits an int.
    const uint64_t budgetBytes = uint64_t(budget) << 20;
    // Joins the cache to the output service. It must live through the export, as the limit follows
    // the start and end of exports through it.
    Cache::ServiceBindings bindings(*caches.instance(), nullptr, nullptr, nullptr, output.instance());
    EXPECT_EQ(budgetBytes, images.cache().limit());

    std::vector<uint64_t> limits;
    // Sampled from inside the drawing of each frame, because the limit is back to normal by the
    // time exportWith returns.
    fill->onFrame = [&](int) { limits.push_back(images.cache().limit()); };
    window.names = {wide(dir / "held.png")};
    exportWith(sequenceIndex());
    // The callback refers to the local limits, so it is taken away before that vector goes out of
    // scope.
    fill->onFrame = nullptr;
    // Without any sample the loop below would pass and prove nothing.
    ASSERT_FALSE(limits.empty());
    for (uint64_t limit : limits)
        EXPECT_EQ(uint64_t(Cache::ServiceBindings::ExportImageCacheMegabytes) << 20, limit);
    EXPECT_EQ(budgetBytes, images.cache().limit());
    // The setting is checked apart from the limit in force: the reduced size must not have
    // replaced the number that gets saved.
    EXPECT_EQ(budget, images.sizeMegabytes());
}

} // namespace


namespace {

// A video input that reads its file through the input service, as the
// movie input does on the render worker.
class FileFill : public Effect::EffectBase {
public:
    explicit FileFill(std::wstring path)
        : EffectBase(L"テストファイル入力", Effect::RoleInput, Effect::MediaVideo, Effect::MediaVideo),
          path_(std::move(path))
    {
    }
    std::shared_ptr<EffectBase> createInstance() const override { return nullptr; }
    Effect::ImagePointer inputVideo(Render::RenderObjectContext&) override
    {
        // Counted before the attempt to open, so a test can tell an input that was never asked
        // from one whose file was refused.
        ++reads;
        if (Plugin::InputService::instance()->getInputFile(path_, Plugin::InputService::TypeVideo))
            ++opened;
        return nullptr;
    }
    // Atomic because the counters are raised on the render worker and read by the test's thread.
    std::atomic<int> reads{0};
    std::atomic<int> opened{0};

private:
    std::wstring path_;
};

} // namespace

// A named pipe as an object's movie: opening it for reading would wait for
// a writer for good, and the export with it. The export ends, the object
// drawing nothing, as with a file that cannot be read.
TEST_F(OutputExport, AMovieThatIsAPipeDoesNotHoldTheExport)
{
    // FileFill looks the service up through instance(), so it has to exist for the whole export.
    System::Singleton<Plugin::InputService> inputs;
    const fs::path pipe = dir / "movie.avi";
    ::Test::makePipe(pipe);
    auto input = std::make_shared<FileFill>(wide(pipe));
    // All objects at frame 0 share one input, so its counters cover every one of them.
    for (const Edit::ObjectPtr& object : scene->getObjectsAtFrame(0))
        object->effects = {input, std::make_shared<Place>()};
    window.names = {wide(dir / "frame.png")};
    ::Test::expectNoWaitAt(pipe, [&] { exportWith(sequenceIndex()); }, "the export");
    EXPECT_FALSE(service().isExporting());
    EXPECT_EQ(1, window.completed);
    // Without this the next check could pass simply because the input was never used.
    EXPECT_GT(input->reads.load(), 0);
    EXPECT_EQ(0, input->opened.load());
    // Opaque black, the picture with nothing drawn on it.
    expectImage(dir / "frame0.png", {0, 0, 0, 1});
}

namespace {

// An input that reads a file, as the media inputs do.
class FileReading : public Effect::EffectBase {
public:
    // The file item is built on the base class's items, which already exist because bases are
    // constructed before members. The stored path can then be found through the effect's items.
    FileReading()
        : EffectBase(L"テストファイル読み込み", Effect::RoleInput, Effect::MediaVideo, Effect::MediaVideo),
          file(items, L"ファイル", L"", L"")
    {
    }
    std::shared_ptr<EffectBase> createInstance() const override { return nullptr; }
    // Draws nothing; for the tests below only the stored path counts.
    Effect::ImagePointer inputVideo(Render::RenderObjectContext&) override { return nullptr; }
    Effect::EffectItemFile file;
};

} // namespace

// No export writes over a file the project reads, whatever name reaches it:
// the user hears which object uses it and the dialog comes back.
TEST_F(OutputExport, AnExportNamedLikeAFileTheProjectReadsIsRefusedNamingItsUser)
{
    const fs::path media = dir / "media";
    fs::create_directory(media);
    ::Test::writeFile(media / "clip.avi", "source clip");
    ::Test::writeFile(media / "still.png", "source still");
    ::Test::writeFile(media / "shot1.png", "source frame");
    ::Test::writeFile(dir / "project.plp2", "project");
    // Both give a source file a second name that a comparison of path texts would miss. A symbolic
    // link can be resolved to its target, but a hard link is an equal name of the same file and
    // shows only by the file's identity.
    fs::create_symlink(media / "clip.avi", dir / "linked.avi");
    fs::create_hard_link(media / "still.png", dir / "hard.png");
    // Adds an object whose effect reads the given path. Layers count from 0 here but from 1 in the
    // messages, so layer 1 is reported as レイヤー 2.
    auto reads = [&](int layer, const std::wstring& path) {
        auto object = scene->createObject(layer, 0, 199);
        auto effect = std::make_shared<FileReading>();
        effect->file.path = path;
        object->effects = {effect, std::make_shared<Place>()};
    };
    // Stored as the user chose them: absolute, or through a path variable.
    reads(1, wide(media / "clip.avi"));
    reads(2, wide(media / "still.png"));
    reads(3, wide(media / "shot1.png"));
    scene->updateLayers();
    // The objects reach to frame 199. Setting the last frame after updateLayers keeps the exports
    // below at four frames.
    scene->lastFrame = 3;
    scene->name = L"Root";
    edit.instance()->project.path = wide(dir / "project.plp2");

    const int avi = 0, png = 1, sequence = sequenceIndex();
    const std::wstring clipUser = L"シーン「Root」 レイヤー 2 の「テストファイル読み込み」";
    struct Case {
        const char* what;
        int plugin;
        std::wstring name;
        std::wstring user;
        fs::path kept;
        std::string bytes;
    };
    // Each case reaches a file in use by a different route. For the sequence the chosen shot.png
    // belongs to nobody; the clash is with shot1.png, the second file it would write. The project
    // file is read by no effect and is therefore reported under its own description.
    const std::vector<Case> cases{
        {"the same path", avi, wide(media / "clip.avi"), clipUser, media / "clip.avi", "source clip"},
        {"a path through ..", avi, wide(dir / "media" / ".." / "media" / "clip.avi"), clipUser,
         media / "clip.avi", "source clip"},
        {"a symbolic link", avi, wide(dir / "linked.avi"), clipUser, media / "clip.avi", "source clip"},
        {"a hard link", png, wide(dir / "hard.png"), L"シーン「Root」 レイヤー 3 の「テストファイル読み込み」",
         media / "still.png", "source still"},
        {"a frame of a sequence", sequence, wide(media / "shot.png"),
         L"シーン「Root」 レイヤー 4 の「テストファイル読み込み」", media / "shot1.png", "source frame"},
        {"the project file", avi, wide(dir / "project.plp2"), L"プロジェクトファイル", dir / "project.plp2",
         "project"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window.warnings.clear();
        window.dialogs = 0;
        // Refused, the dialog comes back; cancelled there, nothing runs.
        window.names = {c.name};
        service().outputFile(c.plugin);
        EXPECT_FALSE(service().isExporting());
        EXPECT_EQ(2, window.dialogs);
        ASSERT_EQ(1u, window.warnings.size());
        EXPECT_NE(window.warnings[0].find(c.user), std::wstring::npos) << System::toUtf8(window.warnings[0]);
        // 上書き is the word used when asking to overwrite. A source file must be refused outright,
        // without an offer to replace it.
        EXPECT_EQ(window.warnings[0].find(L"上書き"), std::wstring::npos) << System::toUtf8(window.warnings[0]);
        // Refused before any question of replacing it.
        EXPECT_EQ(0, window.dialogPrompts);
        EXPECT_EQ(c.bytes, ::Test::readFile(c.kept));
    }

    // A path variable in the stored path names the same file.
    const fs::path data(System::FileName::makeExpandedPath(L"%AppData%"));
    ::Test::writeFile(data / "export-test-input.png", "data still");
    reads(5, L"%AppData%/export-test-input.png");
    scene->updateLayers();
    scene->lastFrame = 3;
    window.warnings.clear();
    window.names = {wide(data / "export-test-input.png")};
    service().outputFile(png);
    // Removed before the ASSERT, so a failed check leaves nothing in the data folder that other
    // tests share.
    fs::remove(data / "export-test-input.png");
    ASSERT_EQ(1u, window.warnings.size());
    EXPECT_NE(window.warnings[0].find(L"レイヤー 6"), std::wstring::npos);

    // Any other name exports as before.
    window.warnings.clear();
    window.names = {wide(dir / "new.png")};
    exportWith(png);
    EXPECT_TRUE(window.warnings.empty());
    expectImage(dir / "new.png", frameColor(0));

    // Another existing file is asked about once: kept on no, the dialog
    // comes back; replaced on yes.
    ::Test::writeFile(dir / "other.png", "other");
    window.warnings.clear();
    window.dialogs = 0;
    window.confirm = false;
    window.names = {wide(dir / "other.png")};
    service().outputFile(png);
    // If an export starts despite the no, its tasks are waited for and it is ended here, so the
    // test reports a failure without leaving a running job to the steps that follow.
    if (service().isExporting()) {
        ADD_FAILURE() << "exported over a file the user kept";
        service().worker().waitAllTasks();
        service().outputFileEnd();
    }
    EXPECT_EQ(2, window.dialogs);
    ASSERT_EQ(1u, window.warnings.size());
    EXPECT_NE(window.warnings[0].find(L"other.png は既に存在します。"), std::wstring::npos)
        << System::toUtf8(window.warnings[0]);
    EXPECT_EQ("other", ::Test::readFile(dir / "other.png"));
    window.confirm = true;
    window.warnings.clear();
    window.names = {wide(dir / "other.png")};
    exportWith(png);
    // The single warning is the question itself, this time answered with yes, so the file is
    // replaced.
    EXPECT_EQ(1u, window.warnings.size());
    expectImage(dir / "other.png", frameColor(0));
}

// Where nobody answers the dialogs (a benchmark, a batch), the save dialog
// gives the same name again whatever was refused: every refusal, by every
// writer, ends the export at once with its message instead of asking for
// good.
TEST_F(OutputExport, ARefusalEndsTheExportWhereNoPersonAnswers)
{
    const fs::path media = dir / "media";
    fs::create_directory(media);
    ::Test::writeFile(media / "clip.avi", "source clip");
    ::Test::writeFile(media / "shot1.png", "source frame");
    ::Test::writeFile(dir / "taken.avi", "taken");
    ::Test::writeFile(dir / "taken.png", "taken");
    ::Test::writeFile(dir / "taken.txt", "taken");
    ::Test::writeFile(dir / "seq0.png", "taken");
    int layer = 1;
    // Both sources are put into the scene as inputs, so the checks below find them in use by the
    // project.
    for (const fs::path& read : {media / "clip.avi", media / "shot1.png"}) {
        auto object = scene->createObject(layer++, 0, 199);
        auto effect = std::make_shared<FileReading>();
        effect->file.path = wide(read);
        object->effects = {effect, std::make_shared<Place>()};
    }
    scene->updateLayers();
    scene->lastFrame = 3;
    const std::wstring module = wide(fs::path(TEST_PLUGIN_FOLDER) / "testoutput.plo2");
    const int external = int(service().plugins().size());
    service().registerPlugin("Plugin::ExternalOutputPlugin",
                             [&] { return std::make_shared<Plugin::ExternalOutputPlugin>(module); });
    ASSERT_EQ(external + 1, int(service().plugins().size()));

    const int avi = 0, png = 1, sequence = sequenceIndex();
    const std::wstring readText = L"このファイルはプロジェクトが読み込んでいるため出力先にできません";
    struct Case {
        const char* what;
        int plugin;
        fs::path name;
        std::wstring message;
    };
    // Every writer meets both kinds of refusal: a file the project reads, and an existing file
    // that is to be kept. For the sequence writer the clashes are with the numbered shot1.png and
    // seq0.png, not with the names given.
    const std::vector<Case> cases{
        {"AVI over a source", avi, media / "clip.avi", readText},
        {"PNG over a source", png, media / "shot1.png", readText},
        {"a plug-in's writer over a source", external, media / "clip.avi", readText},
        {"a sequence over a source", sequence, media / "shot.png", readText},
        {"a sequence of an unsupported type", sequence, dir / "seq.bmp", L"対応していないファイル拡張子です"},
        {"AVI over a file kept", avi, dir / "taken.avi", L"taken.avi は既に存在します。"},
        {"PNG over a file kept", png, dir / "taken.png", L"taken.png は既に存在します。"},
        {"a plug-in's writer over a file kept", external, dir / "taken.txt", L"taken.txt は既に存在します。"},
        {"a sequence over files kept", sequence, dir / "seq.png", L"同名のファイルが存在しています"},
    };
    // With nobody to answer, always supplies the same name to each dialog. A writer that asked
    // again after a refusal would never finish, so the single dialog checked below is the point of
    // the test.
    window.person = false;
    window.confirm = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window.warnings.clear();
        window.dialogs = 0;
        window.always = wide(c.name);
        service().outputFile(c.plugin);
        // An export started by mistake is finished here, so the next case does not meet a service
        // that is still busy.
        if (service().isExporting()) {
            ADD_FAILURE() << "exported after a refusal";
            service().worker().waitAllTasks();
            service().outputFileEnd();
        }
        EXPECT_EQ(1, window.dialogs);
        EXPECT_EQ(1u, window.warnings.size());
        // The count above is only an EXPECT and lets the test go on, so an empty list must not be
        // indexed.
        if (!window.warnings.empty()) {
            EXPECT_NE(window.warnings[0].find(c.message), std::wstring::npos) << System::toUtf8(window.warnings[0]);
        }
    }
    EXPECT_EQ("source clip", ::Test::readFile(media / "clip.avi"));
    EXPECT_EQ("source frame", ::Test::readFile(media / "shot1.png"));
    EXPECT_EQ("taken", ::Test::readFile(dir / "taken.avi"));
    EXPECT_EQ("taken", ::Test::readFile(dir / "seq0.png"));

    // A name nothing refuses still exports.
    window.always = wide(dir / "fresh.png");
    window.dialogs = 0;
    // confirm is still false here, so the export also shows that no question is asked about a new
    // name.
    exportWith(png);
    EXPECT_EQ(1, window.dialogs);
    expectImage(dir / "fresh.png", frameColor(0));
}

// The end of an export is told once it is over: when its completion
// notice or its failure box is up, the file has its final name, the editor
// no longer counts an export as running, and a click that would ask
// whether to stop it asks nothing.
class EndWatchingWindow : public ScriptedWindow {
public:
    // State of the service, window and folder at one notice. The first three members start with
    // the values the test rejects, so a moment that was never filled in cannot pass.
    struct Moment {
        bool jobGone = false;
        bool exporting = true;
        bool inputEnabled = false;
        bool abortAsked = false;
        std::vector<std::string> files;
    };
    // Not owned. It must be set before an export starts, since watch() uses it without a check.
    Plugin::OutputService* service = nullptr;
    fs::path folder;
    std::vector<Moment> moments;
    size_t questions = 0;

    bool showWarning(const std::wstring& text, bool okCancel, bool cancelDefault) override
    {
        // okCancel separates the two uses: with it the text is a question and is counted, without
        // it the text is a notice, at which the state is recorded.
        if (okCancel)
            ++questions;
        else
            watch();
        return ScriptedWindow::showWarning(text, okCancel, cancelDefault);
    }
    void showOutputCompleted() override
    {
        // The state is taken before the base class handles the notice, at the moment the user
        // would first see it.
        watch();
        ScriptedWindow::showOutputCompleted();
    }
    void showOutputFailed(const std::wstring& text) override
    {
        watch();
        ScriptedWindow::showOutputFailed(text);
    }
    static std::vector<std::string> filesIn(const fs::path& folder)
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        // A directory is listed in no particular order, so the names are sorted to make two
        // listings comparable.
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    void watch()
    {
        Moment moment;
        moment.jobGone = service->currentJob() == nullptr;
        moment.exporting = service->isExporting();
        moment.inputEnabled = inputEnabled;
        // The right click of the locked window.
        const size_t before = questions;
        // Should the question come, it is answered with no, so that the probe itself does not stop
        // an export.
        confirm = false;
        service->requestAbort();
        confirm = true;
        moment.abortAsked = questions != before;
        moment.files = filesIn(folder);
        moments.push_back(std::move(moment));
    }
};

TEST_F(OutputExport, TheEndIsToldOnlyOnceTheExportIsOverAndItsFileHasItsFinalName)
{
    const size_t plugInIndex = service().plugins().size();
    service().registerPlugin("Plugin::ExternalOutputPlugin", [&] {
        return std::make_shared<Plugin::ExternalOutputPlugin>(wide(fs::path(TEST_PLUGIN_FOLDER) / "testoutput.plo2"));
    });
    ASSERT_EQ(plugInIndex + 1, service().plugins().size());
    // The AVI writer is the first registered, and the formats set on it here serve both AVI cases
    // of the loop.
    auto& avi = dynamic_cast<Plugin::AviFileSave&>(*service().plugins()[0]);
    avi.videoType = L"RGB24bit";
    avi.audioType = L"PCM16bit";

    struct Case {
        const char* what;
        int plugin;
        const char* name;
        int failingFrame;
        bool completes;
    };
    // A failing frame of -1 matches no frame. In the last case frame 2 of the four fails, so that
    // export breaks off in the middle and must end with one failure box and no completion.
    const Case cases[] = {
        {"an AVI file", 0, "movie.avi", -1, true},
        {"an image sequence", sequenceIndex(), "still.png", -1, true},
        {"an output plug-in's file", int(plugInIndex), "plugin.txt", -1, true},
        {"an AVI file whose frame fails", 0, "broken.avi", 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A folder for each case, so the listings contain only what that export wrote.
        const fs::path folder = dir / c.name;
        fs::create_directories(folder);
        EndWatchingWindow watch;
        watch.service = &service();
        watch.folder = folder;
        watch.names = {wide(folder / c.name)};
        service().setWindowLink(&watch);
        fill->failingFrame = c.failingFrame;
        exportWith(c.plugin);
        // watch ends with this pass, so the service gets the fixture's window back before its
        // pointer would dangle.
        service().setWindowLink(&window);

        EXPECT_EQ(c.completes ? 1 : 0, watch.completed);
        EXPECT_EQ(c.completes ? 0u : 1u, watch.failures.size());
        // Exactly one notice for each export, be it completion or failure; a second one would add
        // another moment.
        ASSERT_EQ(1u, watch.moments.size());
        const EndWatchingWindow::Moment& told = watch.moments[0];
        EXPECT_TRUE(told.jobGone);
        EXPECT_FALSE(told.exporting);
        EXPECT_TRUE(told.inputEnabled);
        EXPECT_FALSE(told.abortAsked) << "a click after the end asked whether to stop the export";
        // Nothing is renamed, written or removed after the end is told.
        EXPECT_EQ(EndWatchingWindow::filesIn(folder), told.files);
        if (c.completes) {
            // The sequence writer numbers its files, so still.png becomes still0.png, while the
            // other writers use the chosen name. Nothing is demanded of the file name after a
            // failed export.
            const std::string final = c.plugin == sequenceIndex() ? "still0.png" : c.name;
            EXPECT_NE(std::find(told.files.begin(), told.files.end(), final), told.files.end()) << final;
        }
    }
    fill->failingFrame = -1;
}
