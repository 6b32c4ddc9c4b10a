// The caches and the input service bound to the edit service's command
// links, as start-up binds them: a scene change drops the rendered content
// of scenes, clearing the cache empties every cache, and media facts of
// files come from the input service.
#include "plugin/RiffWriter.h"

#include "cache/CacheService.h"
#include "cache/ServiceBindings.h"
#include "edit/EditService.h"
#include "edit/UpdateSection.h"
#include "media/AudioBlockBuffer.h"
#include "media/ImageBuffer.h"
#include "plugin/InputService.h"
#include "plugin/OutputService.h"
#include "setting/SettingService.h"
#include "support/TempDir.h"
#include "system/Singleton.h"
#include "undo/UndoService.h"

#include <gtest/gtest.h>

#include <future>

namespace {

using Cache::CacheKey;

// The service scopes are declared before the two references, because members are built in order
// and the references need the instances to exist. Destruction runs backwards, so the cache scope
// ends before those of the edit and input services.
class ServiceBindingsTest : public ::testing::Test {
protected:
    // Puts one rendered scene entry, marked "*3", and one file entry into both the image and the
    // audio cache, so that a test can tell a selective drop from a full clear. The sizes are only
    // the figures given to the byte budget.
    void fill()
    {
        auto image = Media::ImageBuffer::createShared(28, 2, 2);
        auto block = std::make_shared<Media::AudioBlockBuffer>();
        block->allocate(8, 2);
        cache.imageCache().cache().store(CacheKey{L"*3", 0}, image, 16);
        cache.imageCache().cache().store(CacheKey{L"file.png", 0}, image, 16);
        cache.audioCache().cache().store(CacheKey{L"*3", 0}, block, 64);
        cache.audioCache().cache().store(CacheKey{L"file.wav", 0}, block, 64);
    }

    ::Test::TempDir dir;
    System::Singleton<Plugin::InputService> inputScope;
    System::Singleton<Undo::UndoService> undoScope;
    System::Singleton<Edit::EditService> editScope;
    System::Singleton<Cache::CacheService> cacheScope;
    Cache::CacheService& cache = *Cache::CacheService::instance();
    Edit::EditService& edit = *Edit::EditService::instance();
};

} // namespace

TEST_F(ServiceBindingsTest, BindsWhileItExists)
{
    {
        // The bindings enter themselves in both command links when built and take themselves out
        // when destroyed, so the edit service is not left with dangling pointers.
        Cache::ServiceBindings bindings(cache, Plugin::InputService::instance(), &edit, nullptr);
        EXPECT_EQ(edit.commandLinks.cache, &bindings);
        EXPECT_EQ(edit.commandLinks.inputFile, &bindings);
    }
    EXPECT_EQ(edit.commandLinks.cache, nullptr);
    EXPECT_EQ(edit.commandLinks.inputFile, nullptr);
}

TEST_F(ServiceBindingsTest, SceneChangeDropsRenderedScenesAndKeepsFiles)
{
    Cache::ServiceBindings bindings(cache, Plugin::InputService::instance(), &edit, nullptr);
    fill();
    {
        // The change of scene is made under an update section, which the inner block closes before
        // the results are read.
        Edit::UpdateSection section(&edit);
        edit.setCurrentScene(section, 2);
    }
    EXPECT_EQ(edit.currentScene()->id, 2);
    // The switch goes to scene 2 while the dropped entries carry the mark of scene 3: rendered
    // content goes whatever scene it belongs to, and files stay.
    EXPECT_EQ(cache.imageCache().cache().keys(), std::vector<CacheKey>{(CacheKey{L"file.png", 0})});
    EXPECT_EQ(cache.audioCache().cache().keys(), std::vector<CacheKey>{(CacheKey{L"file.wav", 0})});
}

TEST_F(ServiceBindingsTest, ClearingTheCacheEmptiesEveryCache)
{
    Cache::ServiceBindings bindings(cache, Plugin::InputService::instance(), &edit, nullptr);
    fill();
    Edit::CacheLink& link = *edit.commandLinks.cache;
    // Waiting first matters: a job still running could store its entry into a cache that has just
    // been emptied.
    link.waitAllTasks();
    link.clearMediaCaches();
    EXPECT_EQ(cache.imageCache().cache().count(), 0u);
    EXPECT_EQ(cache.audioCache().cache().count(), 0u);
    EXPECT_EQ(cache.waveformCache().cache().count(), 0u);
    EXPECT_EQ(cache.vramCache().count(), 0u);
    // The generation is compared only for being different, so the test does not depend on the size
    // of its step.
    const int32_t before = Plugin::InputService::instance()->fileSource().mediaGeneration();
    link.advanceMediaGeneration();
    EXPECT_NE(Plugin::InputService::instance()->fileSource().mediaGeneration(), before);
}

TEST_F(ServiceBindingsTest, MediaFactsOfFilesComeFromTheInputService)
{
    Cache::ServiceBindings bindings(cache, Plugin::InputService::instance(), &edit, nullptr);
    RiffTest::WavLayout wav;
    wav.sampleRate = 22050;
    wav.data = RiffTest::pcm16(0, 100, 2);
    ::Test::writeFile(dir / "sound.wav", RiffTest::makeWav(wav));
    RiffTest::AviLayout avi;
    ::Test::writeFile(dir / "clip.avi", RiffTest::makeAvi(avi));

    Edit::MediaFileInfo info;
    Edit::InputFileLink& link = *edit.commandLinks.inputFile;
    ASSERT_TRUE(link.getMediaFile((dir / "sound.wav").wstring(), info));
    EXPECT_FALSE(info.hasVideo);
    EXPECT_TRUE(info.hasAudio);
    EXPECT_EQ(info.audioRate, 22050);
    // The same info object is used again, so the call has to overwrite what the sound file left in
    // it.
    ASSERT_TRUE(link.getMediaFile((dir / "clip.avi").wstring(), info));
    EXPECT_TRUE(info.hasVideo);
    EXPECT_EQ(info.width, avi.width);
    EXPECT_EQ(info.height, avi.height);
    EXPECT_EQ(info.videoRate, int(avi.rate));
    EXPECT_EQ(info.videoScale, int(avi.scale));
    EXPECT_FALSE(link.getMediaFile((dir / "missing.avi").wstring(), info));
    // The queries above go through the input service, which may keep files open; after this call
    // it holds none.
    link.closeAllFiles();
    EXPECT_EQ(Plugin::InputService::instance()->cachedFileCount(), 0u);
}

namespace {

// An export whose job runs until the test lets it end.
class HeldFile : public Plugin::OutputFile {
public:
    HeldFile(Plugin::OutputService& service, std::shared_future<void> release)
        : OutputFile(L"held", false, service.videoCache(), service.audioCache()), release_(std::move(release))
    {
    }
    bool save() override
    {
        // Blocks the export worker until the promise is fulfilled, which keeps the export running
        // for as long as the test needs.
        release_.wait();
        return true;
    }

private:
    // A shared future can be copied, so the plugin and each file it creates wait for the same
    // release.
    std::shared_future<void> release_;
};

class HeldOutput : public Plugin::OutputPlugin {
public:
    explicit HeldOutput(std::shared_future<void> release) : release_(std::move(release)) { name = L"held output"; }
    std::shared_ptr<Plugin::OutputFile> createOutputFile(Plugin::OutputService& service) override
    {
        return std::make_shared<HeldFile>(service, release_);
    }

private:
    std::shared_future<void> release_;
};

} // namespace

TEST_F(ServiceBindingsTest, WaveformsWaitWhileAnExportRuns)
{
    // The writers' settings live in the program's settings file.
    System::Singleton<Setting::SettingService> settingsScope;
    System::Singleton<Plugin::OutputService> outputScope;
    Plugin::OutputService& output = *outputScope.instance();
    Cache::ServiceBindings bindings(cache, Plugin::InputService::instance(), &edit, nullptr, &output);
    RiffTest::WavLayout wav;
    wav.data = RiffTest::pcm16(0, 8000 * 2, 2);
    ::Test::writeFile(dir / "sound.wav", RiffTest::makeWav(wav));
    const std::wstring path = (dir / "sound.wav").wstring();
    Cache::WaveformCache& waveforms = cache.waveformCache();

    std::promise<void> release;
    // A promise hands out its future only once, so it is taken and shared when the lambda is made;
    // each call of the factory then copies it.
    output.registerPlugin("HeldOutput",
                          [future = release.get_future().share()] { return std::make_shared<HeldOutput>(future); });
    // The plugin just registered is the last in the list, hence size minus one.
    output.outputFile(int(output.plugins().size()) - 1);
    ASSERT_TRUE(output.isExporting());
    // Null proves little here, since a waveform is built on the worker and the first request may
    // come back empty anyway. The request after the wait is the one that shows nothing was built.
    EXPECT_EQ(waveforms.getWaveform(path, 0), nullptr);
    waveforms.cache().thread().waitAllTasks();
    EXPECT_EQ(waveforms.getWaveform(path, 0), nullptr) << "a waveform was built during the export";

    // The order counts: the release lets save return, the worker then finishes its job, and the
    // export is over only after outputFileEnd.
    release.set_value();
    output.worker().waitAllTasks();
    output.outputFileEnd();
    ASSERT_FALSE(output.isExporting());
    // This request only starts the build, so its result is ignored; the summary is read once the
    // worker has finished.
    waveforms.getWaveform(path, 0);
    waveforms.cache().thread().waitAllTasks();
    const auto summary = waveforms.getWaveform(path, 0);
    ASSERT_NE(summary, nullptr);
}
