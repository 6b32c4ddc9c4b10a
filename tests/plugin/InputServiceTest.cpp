/*
 * Exercises the input service with readers that make up their files in memory, so a test decides
 * by the file name alone what a file holds and whether it opens. The fixture registers a movie
 * reader and a sound reader and then rebuilds the extension maps through which requests find a
 * reader. The tests count the readers' opens, compare the returned pointers and collect log lines
 * to tell a cached file from a reopened one and a plain "nothing" from a failure. Separate tests
 * cover frame arithmetic, track prefixes, plug-in loading, the service's life and an open that is
 * still in progress.
 */
#include "effect/InputFileSource.h"
#include "plugin/InputService.h"
#include "plugin/ModuleService.h"
#include "support/ErrorText.h"
#include "support/LogLines.h"
#include "support/TempDir.h"
#include "system/FileName.h"
#include "system/Singleton.h"
#include "sync/Event.h"
#include "system/Strings.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <filesystem>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using Plugin::InputFile;
using Plugin::InputPlugin;
using Plugin::InputService;

// A reader of made-up files: "*.mv1" movies with sound (10 frames), without
// sound when the name holds "mute", "*.st1" still images; it declines names
// containing "decline".
class MovieReader : public InputPlugin {
public:
    // The filter holds zero characters between label and patterns. The s suffix keeps them; a
    // plain literal would end at the first one.
    MovieReader(const wchar_t* name = L"Movie Reader")
        : InputPlugin(name, L"Movie (*.mv1;*.st1)\0*.mv1;*.st1\0"s, FlagVideo | FlagAudio)
    {
    }
    std::shared_ptr<InputFile> open(const std::wstring& path, uint32_t track) override
    {
        // Counted before the name is looked at, so declined attempts count as well.
        ++opens;
        lastTrack = track;
        // An empty result means "not mine", and the service goes on to the next reader of that
        // extension.
        if (path.find(declineWord) != std::wstring::npos)
            return {};
        auto file = std::make_shared<InputFile>();
        file->flags = InputFile::FlagVideo;
        // The frame count separates stills from movies: one frame is a still, which the service
        // does not keep open.
        file->frameCount = System::FileName::getExtension(path) == L"st1" ? 1 : 10;
        if (file->frameCount > 1 && path.find(L"mute") == std::wstring::npos)
            file->flags |= InputFile::FlagAudio;
        return file;
    }
    std::atomic<int> opens{0};
    // The track number the service took from the path's prefix, 0 without one.
    uint32_t lastTrack = 0;
    // Can be changed per reader, so that two readers of the same extension can decline different
    // files.
    std::wstring declineWord = L"decline";
};

// Sound only: "*.sn1".
class SoundReader : public InputPlugin {
public:
    SoundReader() : InputPlugin(L"Sound Reader", L"Sound (*.sn1)\0*.sn1\0"s, FlagAudio) {}
    std::shared_ptr<InputFile> open(const std::wstring&, uint32_t) override
    {
        auto file = std::make_shared<InputFile>();
        // Without the video flag the file is of no use to a video request, even when it is already
        // in the cache.
        file->flags = InputFile::FlagAudio;
        file->sampleRate = 48000;
        file->audioSampleCount = 48000;
        return file;
    }
};

// Keeps its own pointer to the movie reader, so that tests can read its counters and change its
// priority after handing it to the service.
class InputServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        movie = std::make_shared<MovieReader>();
        service.registerPlugin(movie);
        service.registerPlugin(std::make_shared<SoundReader>());
        // Comes after both registrations, since the maps are built from the readers known at that
        // moment.
        service.updateExtTypeList();
    }

    InputService service;
    std::shared_ptr<MovieReader> movie;
};

} // namespace

TEST_F(InputServiceTest, BuiltInReadersComeFirstAndShareBmpByPriority)
{
    const auto& readers = service.readers();
    // Two built-in readers and the fixture's two. The check is fatal because indexing follows.
    ASSERT_GE(readers.size(), 4u);
    EXPECT_EQ(readers[0]->name, L"Uncompressed Image File Reader");
    EXPECT_EQ(readers[0]->sectionName, "Input.Uncompressed Image File Reader");
    EXPECT_EQ(readers[1]->name, L"WIC image file reader");
    EXPECT_EQ(readers[0]->priority, 0);
    EXPECT_EQ(readers[1]->priority, 1);
    const auto& bmp = service.videoMap().at(L"bmp");
    // Both built-in readers take bmp; the smaller priority value stands first and is asked first.
    ASSERT_EQ(bmp.size(), 2u);
    EXPECT_EQ(bmp[0]->name, L"Uncompressed Image File Reader");
    EXPECT_EQ(bmp[1]->name, L"WIC image file reader");
    EXPECT_EQ(service.imageMap().count(L"png"), 1u);
    // Taking video does not make a reader's extensions images: the movie reader's are left out of
    // this map and of the image filter below.
    EXPECT_EQ(service.imageMap().count(L"mv1"), 0u);
    EXPECT_EQ(service.audioMap().count(L"sn1"), 1u);
    EXPECT_EQ(service.videoMap().count(L"sn1"), 0u);
    EXPECT_EQ(service.imageFilter(), L"画像ファイル (*.bmp;*.gif;*.jpg;*.png;*.tga)\0*.bmp;*.gif;*.jpg;*.png;*.tga\0"s);
    // The file dialogs name every file type in Japanese.
    EXPECT_TRUE(service.videoFilter().starts_with(L"動画ファイル (*.")) << System::toUtf8(service.videoFilter());
    EXPECT_TRUE(service.audioFilter().starts_with(L"音声ファイル (*.")) << System::toUtf8(service.audioFilter());
}

TEST_F(InputServiceTest, RebuildLogsEachExtensionOfEachMap)
{
    ::Test::LogLines log;
    // The fixture built the maps before the log was being collected, so they are built once more
    // here.
    service.updateExtTypeList();
    const char* place = "|Plugin::InputService::updateExtTypeList|";
    EXPECT_TRUE(log.has("INFO"s + place + "[Video] tga -> [Uncompressed Image File Reader]"));
    EXPECT_TRUE(log.has("INFO"s + place + "[Image] tga -> [Uncompressed Image File Reader]"));
    EXPECT_TRUE(log.has("INFO"s + place + "[Audio] sn1 -> [Sound Reader]"));
}

TEST_F(InputServiceTest, EmptyPathGivesNothingAndLogsNothing)
{
    ::Test::LogLines log;
    EXPECT_EQ(service.getInputFile(L"", InputService::TypeVideo), nullptr);
    // Not even an informational line may appear: an empty path counts as no request at all.
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(InputServiceTest, OpenErrorsNameThePath)
{
    // The rows fail at different stages. The dot in "/a.b/" belongs to a folder and gives no
    // extension; "decline" finds a reader that refuses; the song has no reader for video; the
    // still opens but has no sound; "z" lies beyond the last track character.
    struct Case {
        std::wstring path;
        int type;
        std::string message;
    } cases[] = {
        {L"/a.b/noextension", 1, "not supported file."},
        {L"/x/file.unknown", 1, "not supported file."},
        {L"/x/decline.mv1", 1, "can not open file."},
        {L"/x/song.sn1", 1, "not supported file."},
        {L"/x/still.st1", 2, "file is no audio."},
        {L":z/x/a.mv1", 1, "invalid track index."},
    };
    for (const auto& c : cases) {
        const std::string text = ::Test::errorText([&] { service.openFile(c.path, c.type); });
        // The message must open the text and be followed directly by the note block, so a longer
        // message that merely begins alike does not pass.
        EXPECT_EQ(text.rfind(c.message + "\n\n[Note]\n", 0), 0u) << text;
        EXPECT_NE(text.find("[Place]\nPlugin::InputService::openFile()"), std::string::npos) << text;
    }
}

TEST_F(InputServiceTest, MoviesAndSoundsStayOpenStillImagesDoNot)
{
    auto first = service.getInputFile(L"/x/a.MV1", InputService::TypeVideo);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->reader, movie.get());
    // The same object comes back, and the open count below stays at 1.
    EXPECT_EQ(service.getInputFile(L"/x/a.MV1", InputService::TypeVideo), first);
    EXPECT_EQ(movie->opens, 1);

    EXPECT_NE(service.getInputFile(L"/x/b.st1", InputService::TypeVideo), nullptr);
    EXPECT_NE(service.getInputFile(L"/x/b.st1", InputService::TypeVideo), nullptr);
    // One open for the movie and two for the still, which was opened afresh for its second
    // request.
    EXPECT_EQ(movie->opens, 3);
    EXPECT_FALSE(service.isCached(L"/x/b.st1"));

    // Track 0 written with its prefix is the same file but its own entry.
    EXPECT_NE(service.getInputFile(L":0/x/a.MV1", InputService::TypeVideo), first);
    // The cache goes by the path as written, prefix included, so this spelling costs another open.
    EXPECT_EQ(movie->opens, 4);
    EXPECT_NE(service.getInputFile(L":3/x/a.MV1", InputService::TypeVideo), nullptr);
    // The prefix is cut off and reaches the reader as a number.
    EXPECT_EQ(movie->lastTrack, 3u);

    service.closeAllFiles();
    EXPECT_EQ(service.cachedFileCount(), 0u);
}

TEST_F(InputServiceTest, SoundFileOpenedForMediaAndKeptForAudioOnly)
{
    ::Test::LogLines log;
    // Tries video before audio. The video attempt finds no reader for sn1, which must not be
    // logged as an error.
    auto file = service.getMediaFile(L"/x/song.sn1");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->hasAudio());
    // Asked for as a movie first: no failure.
    EXPECT_TRUE(log.withLevel("ERROR").empty()) << log.text();
    // Cached through the sound reader: asked for video it is still empty.
    EXPECT_EQ(service.getInputFile(L"/x/song.sn1", InputService::TypeVideo), nullptr);
    EXPECT_TRUE(service.isCached(L"/x/song.sn1"));
    EXPECT_EQ(service.getInputFile(L"/x/song.sn1", 3), nullptr);
}

// Every caller that takes any media asks for a movie first, then for a
// sound: a file that is not of the kind asked for gives nothing and logs no
// error; only a file no reader can read is logged, once.
TEST_F(InputServiceTest, AFileAskedForAKindItIsNotIsNoFailure)
{
    constexpr int video = InputService::TypeVideo, audio = InputService::TypeAudio;
    // "given" says whether a file comes back, "errors" how many ERROR lines the first request
    // leaves. Paths used twice are asked for as both kinds, so the second row meets a file that
    // may already be open.
    const struct {
        const wchar_t* path;
        int type;
        bool given;
        size_t errors;
    } cases[] = {
        // A sound asked for as a movie: no movie reader serves it.
        {L"/k/song.sn1", video, false, 0},
        {L"/k/song.sn1", audio, true, 0},
        {L"/k/take.mv1", video, true, 0},
        {L"/k/take.mv1", audio, true, 0},
        // Read, but without the kind asked for.
        {L"/k/mute.mv1", audio, false, 0},
        {L"/k/mute.mv1", video, true, 0},
        {L"/k/still.st1", audio, false, 0},
        {L"/k/still.st1", video, true, 0},
        {L":1/k/song2.sn1", video, false, 0},
        // What cannot be read is logged.
        {L"/k/decline.mv1", video, false, 1},
        {L"/k/decline2.mv1", audio, false, 1},
        {L"/k/file.unknown", video, false, 1},
        {L"/k/file2.unknown", audio, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(System::toUtf8(c.path) + " as " + std::to_string(c.type));
        ::Test::LogLines log;
        EXPECT_EQ(service.getInputFile(c.path, c.type) != nullptr, c.given);
        EXPECT_EQ(log.withLevel("ERROR").size(), c.errors) << log.text();
        // Asked again: the same, and nothing logged again.
        ::Test::LogLines again;
        // Also holds for the rows with one error: a failure is reported the first time, and the
        // same request repeated stays silent.
        EXPECT_EQ(service.getInputFile(c.path, c.type) != nullptr, c.given);
        EXPECT_TRUE(again.withLevel("ERROR").empty()) << again.text();
    }
    // As any media: a sound, a movie without sound, a still; a file of no
    // reader's fails once.
    const struct {
        const wchar_t* path;
        bool given;
        size_t errors;
    } media[] = {
        {L"/m/song.sn1", true, 0},
        {L"/m/mute.mv1", true, 0},
        {L"/m/still.st1", true, 0},
        {L"/m/file.unknown", false, 1},
        {L"/m/decline.mv1", false, 2},
    };
    // The declined movie leaves two errors because its reader serves both kinds, so the video
    // attempt and the audio attempt each fail on it. The unknown extension leaves only one.
    for (const auto& c : media) {
        SCOPED_TRACE(System::toUtf8(c.path));
        ::Test::LogLines log;
        EXPECT_EQ(service.getMediaFile(c.path) != nullptr, c.given);
        EXPECT_EQ(log.withLevel("ERROR").size(), c.errors) << log.text();
    }
}

TEST_F(InputServiceTest, FileHandleLimitEvictsTheLeastRecentlyUsed)
{
    EXPECT_EQ(service.fileHandleMax(), 20);
    // Files 0 to 20 are one more than the limit, so opening the last pushes out file 0, the one
    // unused for longest.
    for (int i = 0; i < 21; ++i)
        ASSERT_NE(service.getInputFile(L"/m/" + std::to_wstring(i) + L".mv1", 1), nullptr);
    EXPECT_EQ(service.cachedFileCount(), 20u);
    EXPECT_FALSE(service.isCached(L"/m/0.mv1"));
    EXPECT_TRUE(service.isCached(L"/m/1.mv1"));

    // Lowering the limit closes files at once rather than at the next open.
    service.setFileHandleMax(0);
    EXPECT_EQ(service.cachedFileCount(), 0u);
    // With a limit of 0 files still open and are handed out; they are just not kept.
    ASSERT_NE(service.getInputFile(L"/m/x.mv1", 1), nullptr);
    EXPECT_EQ(service.cachedFileCount(), 0u);
}

TEST_F(InputServiceTest, SharedExtensionGoesToTheSmallerPriorityThenTheOther)
{
    auto second = std::make_shared<MovieReader>(L"Second Movie Reader");
    service.registerPlugin(second);
    movie->priority = 100;
    second->priority = 50;
    // Priorities are plain fields, so a change takes effect in the maps only through this rebuild.
    service.updateExtTypeList();
    // From here the second reader refuses "other", while the first still refuses "decline".
    second->declineWord = L"other";
    EXPECT_EQ(service.openFile(L"/x/a.mv1", 1)->reader, second.get());
    EXPECT_EQ(movie->opens, 0);
    // Declined by the first, taken by the next.
    EXPECT_EQ(service.openFile(L"/x/other.mv1", 1)->reader, movie.get());
    // Its two opens are a.mv1, which it took, and other.mv1, which it declined; the first reader
    // was called only for the latter.
    EXPECT_EQ(second->opens, 2);
    EXPECT_EQ(movie->opens, 1);
}

TEST_F(InputServiceTest, ExtensionListFollowsTheFilterUnlessSet)
{
    EXPECT_EQ(movie->getExtList(), (std::vector<std::wstring>{L"mv1", L"st1"}));
    // A list equal to the filter's own is not stored: ext stays empty, which means "follow the
    // filter".
    movie->setExtList(L"mv1,st1");
    EXPECT_EQ(movie->ext, L"");
    movie->setExtList(L"MOV,mv1");
    // A list that differs is kept as given, capitals and order included.
    EXPECT_EQ(movie->getExtList(), (std::vector<std::wstring>{L"MOV", L"mv1"}));
    // Setting nothing returns to the two extensions of the filter.
    movie->setExtList(L"");
    EXPECT_EQ(movie->getExtList().size(), 2u);
}

TEST(InputFileTime, TimeToFrameRoundsAndClamps)
{
    InputFile file;
    file.rate = 30;
    file.scale = 1;
    file.frameCount = 100;
    EXPECT_EQ(file.timeToFrame(1.0), 30);
    EXPECT_EQ(file.timeToFrame(0.05), 2);   // 1.5 rounds away from zero
    // 100 s at 30 frames a second is frame 3000, held to the last of 100 frames, index 99.
    EXPECT_EQ(file.timeToFrame(100.0), 99);
    EXPECT_EQ(file.timeToFrame(-1.0), 0);
    // The scale is a divisor, so 0 has to be caught before the division.
    file.scale = 0;
    EXPECT_EQ(file.timeToFrame(1.0), 0);
    file.scale = 1;
    // With no frames the last index would be -1; the result has to stay 0.
    file.frameCount = 0;
    EXPECT_EQ(file.timeToFrame(5.0), 0);
}

TEST(InputFileTime, BaseOperationsAreNotImplemented)
{
    // A bare file has facts but no data. The made-up readers return just such files, so the other
    // tests look at facts and never read frames or sound.
    InputFile file;
    EXPECT_EQ(::Test::errorText([&] { file.readVideo(0); }).rfind("not implement.", 0), 0u);
    EXPECT_EQ(::Test::errorText([&] { file.readAudio(0); }).rfind("not implement.", 0), 0u);
}

TEST(InputServiceTracks, MultiTrackNames)
{
    // Track 0 adds no prefix, so ordinary paths stay as they are.
    EXPECT_EQ(InputService::MakeMultiTrackFileName(L"/a.avi", 0), L"/a.avi");
    EXPECT_EQ(InputService::MakeMultiTrackFileName(L"/a.avi", 1), L":1/a.avi");
    // The track character is '0' plus the number: 10 gives ':', 50 gives 'b'. Track 51 is the
    // first one refused.
    EXPECT_EQ(InputService::MakeMultiTrackFileName(L"/a.avi", 10), L"::/a.avi");
    EXPECT_EQ(InputService::MakeMultiTrackFileName(L"/a.avi", 50), L":b/a.avi");
    EXPECT_EQ(::Test::errorText([] { InputService::MakeMultiTrackFileName(L"/a.avi", 51); }).rfind("invalid track index", 0),
              0u);
}

namespace {

// Global because the factory is handed over as a plain function pointer, which cannot carry state
// of its own.
std::vector<std::wstring> factoryCalls;
// Takes the place of real plug-in loading: it notes the path it was asked for and returns an
// ordinary made-up reader.
std::shared_ptr<InputPlugin> recordingFactory(const std::wstring& path)
{
    factoryCalls.push_back(path);
    return std::make_shared<MovieReader>(L"Plug-in Reader");
}

} // namespace

TEST(InputServicePlugins, OnlyTrustedInputPluginsAreLoaded)
{
    const fs::path plugins = fs::path(System::toUtf8(System::FileName::makeExpandedPath(L"%Plugin%")));
    const fs::path trustList = fs::path(System::toUtf8(System::FileName::makeExpandedPath(L"%AppData%/module.ini")));
    fs::create_directories(plugins);
    // The same binary is copied under two names, so the entry in the trust list is the only thing
    // that sets the two files apart.
    fs::copy_file(fs::path(TEST_PLUGIN_FOLDER) / "full.plf2", plugins / "untrusted.pli2",
                  fs::copy_options::overwrite_existing);
    fs::copy_file(fs::path(TEST_PLUGIN_FOLDER) / "full.plf2", plugins / "trusted.pli2",
                  fs::copy_options::overwrite_existing);
    ::Test::writeFile(trustList, "[trusted.pli2]\r\ntrust=1\r\n");

    System::Singleton<Plugin::ModuleService> trust;
    // The list and the factory must both be in place before the service is constructed, because
    // its constructor is what loads the plug-ins.
    Plugin::ModuleService::instance()->loadTrustList();
    InputService::setDllReaderFactory(&recordingFactory);
    factoryCalls.clear();
    {
        InputService service;
        ASSERT_EQ(factoryCalls.size(), 1u);
        EXPECT_EQ(factoryCalls[0], System::fromUtf8((plugins / "trusted.pli2").string()));
        // Plug-in readers are added after the built-in ones.
        EXPECT_EQ(service.readers().back()->name, L"Plug-in Reader");
    }
    // The factory is static and would otherwise stay in force for services made by later tests.
    InputService::setDllReaderFactory(nullptr);
    // The untrusted file was never mapped into the process.
    EXPECT_EQ(::dlopen((plugins / "untrusted.pli2").c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
    // Later services look in the same folder, so the copies and the list must not stay behind.
    fs::remove(plugins / "untrusted.pli2");
    fs::remove(plugins / "trusted.pli2");
    fs::remove(trustList);
}

TEST_F(InputServiceTest, MediaInputsReachTheServiceAsTheirFileSource)
{
    Effect::InputFileSource* source = Effect::InputFileSource::current();
    // Constructing the service made its own file source the current one; effects reach it without
    // knowing the service.
    ASSERT_EQ(source, &service.fileSource());
    Effect::InputFileFacts facts;
    ASSERT_TRUE(source->getInputFile(L"/x/clip.mv1", Effect::InputFileSource::ModeVideo, facts));
    EXPECT_EQ(facts.frameCount, 10);
    EXPECT_EQ(facts.flags, Effect::InputFileFacts::FlagVideo | Effect::InputFileFacts::FlagAudio);
    EXPECT_EQ(facts.pluginName, L"Movie Reader");
    // The still opens but has no sound, so asking for audio reports failure just as an empty path
    // does.
    EXPECT_FALSE(source->getInputFile(L"/x/still.st1", Effect::InputFileSource::ModeAudio, facts));
    EXPECT_FALSE(source->getInputFile(L"", Effect::InputFileSource::ModeVideo, facts));

    const int32_t before = source->mediaGeneration();
    EXPECT_NE(before, 0);
    service.fileSource().advanceMediaGeneration();
    // Compared with the earlier value, not a fixed number, since only the step of one is promised.
    EXPECT_EQ(source->mediaGeneration(), before + 1);
}

TEST(InputServiceLife, TheFileSourceGoesWithTheService)
{
    {
        // Made without the fixture, so no other service is alive that could provide a current
        // source once the block ends.
        InputService service;
        EXPECT_NE(Effect::InputFileSource::current(), nullptr);
    }
    EXPECT_EQ(Effect::InputFileSource::current(), nullptr);
}

namespace {

// Movies ("*.gt1") whose open of a name containing "slow" waits until the
// test lets it go, so that the test holds one open in progress.
class GatedReader : public InputPlugin {
public:
    GatedReader() : InputPlugin(L"Gated Reader", L"Gated (*.gt1)\0*.gt1\0"s, FlagVideo) {}
    std::shared_ptr<InputFile> open(const std::wstring& path, uint32_t) override
    {
        // Counted on entry, so an open that is still waiting is already included.
        ++opens;
        if (path.find(L"slow") != std::wstring::npos) {
            // Signals before it waits. The test sets release only after it has seen this event, so
            // the other order would leave both sides waiting.
            slowEntered.set();
            release.wait();
        }
        auto file = std::make_shared<InputFile>();
        file->flags = InputFile::FlagVideo;
        file->frameCount = 10;
        return file;
    }
    Sync::Event slowEntered;
    Sync::Event release;
    std::atomic<int> opens{0};
};

} // namespace

// A slow open holds no lock that the readers of other files need, and a
// second asker for the file being opened shares that one open.
TEST_F(InputServiceTest, ASlowOpenDoesNotBlockOtherFiles)
{
    auto gated = std::make_shared<GatedReader>();
    service.registerPlugin(gated);
    service.updateExtTypeList();
    // Opened before the slow one: a cached file read during the open.
    ASSERT_TRUE(service.getInputFile(L"cached.mv1", InputService::TypeVideo));

    // Written by the threads and read only after both joins, so they need no lock.
    std::shared_ptr<InputFile> slowFile, sameFile;
    std::thread slow([&] { slowFile = service.getInputFile(L"slow.gt1", InputService::TypeVideo); });
    // Goes on only when the slow open is really inside the reader; otherwise the checks below
    // could run before it began.
    gated->slowEntered.wait();
    // Whether this thread asks during the open or just after it, the result is the same: it shares
    // the open in progress or finds the cached file.
    std::thread same([&] { sameFile = service.getInputFile(L"slow.gt1", InputService::TypeVideo); });

    // While the slow open waits: another file opens, a cached one is found.
    // Before the fix both waited for the slow open, which never ends here.
    EXPECT_TRUE(service.getInputFile(L"other.gt1", InputService::TypeVideo));
    // Covers the path through the cache, while the line before covers a fresh open by the very
    // reader that is busy.
    EXPECT_TRUE(service.getInputFile(L"cached.mv1", InputService::TypeVideo));
    EXPECT_TRUE(service.isCached(L"other.gt1"));

    // Has to come before the joins, since the slow thread cannot end until it is let go.
    gated->release.set();
    slow.join();
    same.join();
    ASSERT_TRUE(slowFile);
    EXPECT_EQ(sameFile, slowFile);
    EXPECT_EQ(gated->opens.load(), 2); // "other" and "slow" once
}
