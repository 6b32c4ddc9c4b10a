// The movie player on real threads: the render workers on the software
// GPU, the sound output on the null device, the timer run by the main
// thread's event loop. Playback time is the test's own: it moves one frame
// once the frame of the present time is on screen, so a loaded machine
// slows the test down but never makes frames late.
#include "render/RenderSettings.h"
#include "media/GpuServices.h"
#include "render/SoundTestEffects.h"
#include "support/GuiApplication.h"
#include "support/WaitUntil.h"
#include "support/Watchdog.h"

#include "edit/EditService.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "effect/EffectBase.h"
#include "event/EventInstance.h"
#include "event/EventService.h"
#include "media/PreviewImage.h"
#include "media/XAudio2Service.h"
#include "platform/audio/Result.h"
#include "platform/audio/SourceVoice.h"
#include "render/RenderService.h"
#include "setting/SettingService.h"
#include "system/Singleton.h"
#include "undo/UndoService.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <string>
#include <vector>

namespace {

using Render::LevelRecord;
using Render::RenderTaskType;

using RenderTest::SineInput;
using RenderTest::SoundOutput;

struct Shown {
    int32_t frame;
    double clock;
    uint32_t width;
};

class WindowRecorder : public Render::PlayerWindowLink {
public:
    void setStatus(const wchar_t* text, const wchar_t* detail, float progress) override
    {
        statuses.push_back(std::wstring(text) + L" " + detail);
        progresses.push_back(progress);
    }
    void clearStatus() override { ++clears; }
    void setCursor(Cursor cursor) override { cursors.push_back(cursor); }
    std::vector<std::wstring> statuses;
    std::vector<float> progresses;
    int clears = 0;
    std::vector<Cursor> cursors;
};

class Listener : public Event::EventInstance {};

constexpr int32_t testRate = 30;
// One frame of the test's time, rounded up so that a step lands on or after
// the next frame's time.
constexpr int64_t frameNanoseconds = (1000000000 + testRate - 1) / testRate;

// The test's count moves by a frame when the test steps it, and by one
// nanosecond on every reading, as a monotonic counter does.
std::atomic<int64_t> testNanoseconds{0};
int64_t testTime() { return testNanoseconds.fetch_add(1, std::memory_order_relaxed); }

class MoviePlayerTest : public ::testing::Test {
protected:
    MoviePlayerTest() { ::Test::ensureGuiApplication(); }

    GpuTest::GpuServices& gpu = GpuTest::GpuServices::get();
    RenderTest::RenderSettings settings;
    System::Singleton<Event::EventService> events;
    System::Singleton<Media::XAudio2Service> sound;
    System::Singleton<Undo::UndoService> undo;
    System::Singleton<Edit::EditService> edit;
    std::unique_ptr<System::Singleton<Render::RenderService>> render;
    Render::MoviePlayer* player = nullptr;
    Edit::Scene* scene = nullptr;
    std::unique_ptr<Listener> listener;
    WindowRecorder window;

    std::vector<Shown> shown;
    // The last frame shown since playback last started, -1 before the first.
    int32_t lastShown = -1;
    std::vector<bool> states;
    std::vector<LevelRecord> levels;

    void SetUp() override
    {
        scene = edit.instance()->currentScene().get();
        scene->width = 8;
        scene->height = 6;
        scene->videoRate = testRate;
        scene->videoScale = 1;
        scene->audioRate = 48000;
        auto object = scene->createObject(0, 0, 29);
        object->effects = {std::make_shared<SineInput>(), std::make_shared<SoundOutput>()};
        scene->updateLayers();

        render = std::make_unique<System::Singleton<Render::RenderService>>();
        player = &System::Singleton<Render::RenderService>::instance()->player;
        player->setWindowLink(&window);
        player->setTimeSource(&testTime);
        listener = std::make_unique<Listener>();
        events.instance()->addListener<Event::EventList::RenderedFrame>(
            listener.get(), [this](RenderTaskType type, int frame) {
                if (type != RenderTaskType::Playback)
                    return;
                const auto& image = player->shownImage();
                shown.push_back({frame, player->clock(), image ? image->image.width : 0u});
                lastShown = frame;
                levels.push_back(player->takeLevels(frame));
            });
        events.instance()->addListener<Event::EventList::PlaybackChanged>(listener.get(),
                                                                          [this](bool playing) {
            states.push_back(playing);
            if (playing)
                lastShown = -1;
        });
    }
    void TearDown() override
    {
        listener.reset();
        render.reset();
    }

    // Runs the main thread's event loop until the condition holds.
    static bool runUntil(const std::function<bool()>& condition) { return ::Test::waitUntil(condition); }
    // Runs the event loop, stepping the playback time one frame whenever the
    // frame of the present time (or the scene's last) has been shown and the
    // sound measured beyond it.
    bool playUntil(const std::function<bool()>& condition)
    {
        return runUntil([&] {
            if (condition())
                return true;
            if (lastShown >= 0 && player->isPlaying()) {
                const int32_t present = int32_t(std::floor(player->clock() * testRate));
                // With the meter on, the sound must be measured ahead of
                // the picture too, as it is when real time paces both.
                const bool soundAhead = player->visibleLevelMeter == 0 || lastShown >= scene->lastFrame ||
                                        player->levelMeter().queuedRecords() > 0;
                if (lastShown >= std::min(present, scene->lastFrame) && soundAhead)
                    testNanoseconds.fetch_add(frameNanoseconds, std::memory_order_relaxed);
            }
            return false;
        });
    }
    bool stopped() const { return !states.empty() && !states.back(); }
};

TEST_F(MoviePlayerTest, PlaysFramesInOrderByTheClockAndReturnsToTheStart)
{
    edit.instance()->setCurrentFrame(20);
    player->play(false);
    EXPECT_TRUE(scene->playing);
    EXPECT_EQ((std::vector<bool>{true}), states);
    ASSERT_TRUE(playUntil([this] { return stopped(); }));

    // The time waits for each frame, so none is late and every one is shown
    // once, in order, never before its time, with its image.
    ASSERT_EQ(10u, shown.size());
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(20 + int32_t(i), shown[i].frame);
        EXPECT_GE(shown[i].clock, shown[i].frame / double(testRate)) << shown[i].frame;
        EXPECT_EQ(8u, shown[i].width);
    }
    // The clock ran through the scene: it ended past the last frame's time.
    EXPECT_GT(player->clock(), 29 / 30.0 + 0.05);
    EXPECT_FALSE(scene->playing);
    EXPECT_EQ(20, scene->cursorFrame);
    EXPECT_EQ(29, scene->playStartFrame);
    EXPECT_EQ(Render::PlayerWindowLink::Cursor::AppStarting, window.cursors.front());
    EXPECT_EQ(Render::PlayerWindowLink::Cursor::Arrow, window.cursors.back());
}

TEST_F(MoviePlayerTest, StopsWhereItIsOrBackAtTheStart)
{
    edit.instance()->setCurrentFrame(3);
    player->play(false);
    ASSERT_TRUE(playUntil([this] { return !shown.empty() && shown.back().frame >= 6; }));
    player->stop(false);
    EXPECT_EQ((std::vector<bool>{true, false}), states);
    EXPECT_EQ(shown.back().frame, scene->cursorFrame);
    const size_t count = shown.size();
    // Nothing arrives after the stop.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(count, shown.size());

    const int from = scene->cursorFrame;
    player->play(false);
    ASSERT_TRUE(playUntil([&] { return shown.size() > count; }));
    player->stop(true);
    EXPECT_EQ(from, scene->cursorFrame);
    player->stop(true); // stopped already: nothing happens
    EXPECT_EQ((std::vector<bool>{true, false, true, false}), states);

    // An edit ends playback where it is.
    player->play(false);
    ASSERT_TRUE(playUntil([&] { return lastShown > from; }));
    events.instance()->notify<Event::EventList::ObjectChanged>(nullptr);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(shown.back().frame, scene->cursorFrame);
}

TEST_F(MoviePlayerTest, LastFrameAloneAndMinimalBuffers)
{
    player->bufferTime = -5;
    edit.instance()->setCurrentFrame(29);
    player->play(false);
    EXPECT_EQ(2, player->bufferFrames());
    EXPECT_EQ(30, player->audioBufferFrames());
    ASSERT_TRUE(playUntil([this] { return stopped(); }));
    ASSERT_EQ(1u, shown.size());
    EXPECT_EQ(29, shown[0].frame);
    EXPECT_EQ(29, scene->cursorFrame);
}

TEST_F(MoviePlayerTest, FillFirstShowsBufferingUntilTheBufferIsFull)
{
    player->play(true);
    ASSERT_TRUE(playUntil([this] { return !shown.empty(); }));
    // The first tick asks for four frames only: the buffer was not full.
    ASSERT_FALSE(window.statuses.empty());
    EXPECT_EQ(0u, window.statuses.front().find(L"バッファリング中 ("));
    EXPECT_LT(window.progresses.front(), 1.0f);
    // Playback began with a full buffer, long before the 1800 seconds.
    EXPECT_LT(player->clock(), 10.0);
    ASSERT_TRUE(playUntil([this] { return stopped(); }));
    EXPECT_GE(window.clears, 1);
}

TEST_F(MoviePlayerTest, MeterMeasuresTheToneOfEachFrame)
{
    // The setting is kept across players: another test may have hidden it.
    player->visibleLevelMeter = 1;
    player->play(false);
    ASSERT_TRUE(playUntil([this] { return stopped(); }));
    // Level of the full-scale sine 0 dB, its RMS 1/sqrt(2) once the 12
    // frames of the window have filled; the right side is 6 dB lower.
    const double rms = 20.0 * std::log10(std::sqrt(0.5));
    const double half = 20.0 * std::log10(0.5);
    int checked = 0;
    for (const LevelRecord& r : levels) {
        if (r.frame < 12)
            continue;
        ++checked;
        EXPECT_NEAR(0.0, r.levels[LevelRecord::Level], 1e-3) << r.frame;
        EXPECT_NEAR(0.0, r.levels[LevelRecord::Peak], 1e-3) << r.frame;
        EXPECT_NEAR(rms, r.levels[LevelRecord::Rms], 1e-3) << r.frame;
        EXPECT_NEAR(half, r.levels[4 + LevelRecord::Level], 1e-3) << r.frame;
        EXPECT_NEAR(half + rms, r.levels[4 + LevelRecord::Rms], 1e-3) << r.frame;
        EXPECT_FLOAT_EQ(-60.0f, r.levels[LevelRecord::Unused]);
    }
    EXPECT_GT(checked, 0);
    // Stopping cleared the meter.
    EXPECT_EQ(0u, player->levelMeter().queuedRecords());
    for (float v : player->levelMeter().current().levels)
        EXPECT_FLOAT_EQ(-60.0f, v);
}

TEST_F(MoviePlayerTest, HiddenMeterMeasuresNothing)
{
    player->visibleLevelMeter = 0;
    player->play(false);
    ASSERT_TRUE(playUntil([this] { return stopped(); }));
    ASSERT_FALSE(levels.empty());
    for (const LevelRecord& r : levels)
        EXPECT_FLOAT_EQ(-60.0f, r.levels[LevelRecord::Level]);
}

// The picture keeps to the playback clock, never to the sound output: an
// output device that stops taking sound (a stalled or suspended device)
// leaves its buffers queued, and every frame is still shown in order until
// the scene's end.
TEST_F(MoviePlayerTest, FramesKeepToTheClockWhenTheSoundOutputStopsTakingSound)
{
    Media::XAudio2Service& output = *sound.instance();
    player->play(false);
    ASSERT_TRUE(output.sourceVoice) << "no sound output, not even the null device";
    // The device stops reading as soon as the sound has started, while the
    // player still counts it as playing.
    ASSERT_TRUE(playUntil([&] { return output.playing; }));
    ASSERT_FALSE(Platform::Audio::failed(output.sourceVoice->stop()));
    const size_t queued = output.sourceVoice->getState(false).buffersQueued;
    ASSERT_GT(queued, 0u);
    ASSERT_TRUE(playUntil([this] { return lastShown >= scene->lastFrame; }));
    // Nothing was taken meanwhile: the sound never ran dry and restarted.
    EXPECT_GE(output.sourceVoice->getState(false).buffersQueued, queued);
    ASSERT_TRUE(playUntil([this] { return stopped(); }));
    ASSERT_EQ(30u, shown.size());
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(int32_t(i), shown[i].frame);
        EXPECT_GE(shown[i].clock, shown[i].frame / double(testRate)) << shown[i].frame;
    }
}

// A listener of the shown frames may open an edit, as the timeline does when
// it grows its layer slots while the scene plays: the edit stops the player
// from inside the notification, which must neither hang nor show anything
// after the stop.
TEST_F(MoviePlayerTest, AFrameListenerThatOpensAnEditStopsPlaybackWhereItIs)
{
    Listener timeline;
    int editedAt = -1;
    const int layers = scene->layerCount();
    events.instance()->addListener<Event::EventList::RenderedFrame>(&timeline, [&](RenderTaskType type, int frame) {
        if (type != RenderTaskType::Playback || editedAt >= 0)
            return;
        editedAt = frame;
        Edit::UpdateSection section(edit.instance());
        section.scene->ensureLayer(layers + 1);
    });
    edit.instance()->setCurrentFrame(5);
    ::Test::Watchdog watchdog(std::chrono::seconds(120), "playback with an edit from a frame listener");
    player->play(false);
    ASSERT_TRUE(playUntil([this] { return stopped(); }));
    watchdog.done();

    EXPECT_EQ(5, editedAt);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(scene->playing);
    EXPECT_GT(scene->layerCount(), layers);
    // Stopped on the frame shown, which was the only one.
    ASSERT_EQ(1u, shown.size());
    EXPECT_EQ(5, shown[0].frame);
    EXPECT_EQ(8u, shown[0].width);
    EXPECT_EQ(5, scene->cursorFrame);
    EXPECT_EQ((std::vector<bool>{true, false}), states);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(1u, shown.size());
}

TEST_F(MoviePlayerTest, UnplayableRateIsRefused)
{
    scene->videoScale = 0;
    player->play(false);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(scene->playing);
    EXPECT_TRUE(states.empty());
}

} // namespace

// A frame whose read-back is stalled holds no lock the main thread's tick
// needs: the tick runs to its end while the read-back still waits. (Were
// the queue's lock held over the read-back, the tick would wait until the
// stalled reader gave up.)
TEST_F(MoviePlayerTest, TheTickRunsWhileAFrameIsBeingReadBack)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> reading{false};
    std::atomic<bool> gaveUp{false};
    std::atomic<bool> firstCall{true};
    player->setFrameReader([&](Media::RenderBuffer& target) {
        if (firstCall.exchange(false)) {
            reading = true;
            if (released.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
                gaveUp = true;
        }
        auto image = std::make_shared<Media::PreviewImage>();
        image->setImage(target);
        return image;
    });
    edit.instance()->setCurrentFrame(25);
    player->play(false);
    ASSERT_TRUE(runUntil([&] { return reading.load(); }));
    player->onTimer();
    player->onTimer();
    // Both ticks came back while the reader was still held.
    EXPECT_FALSE(gaveUp.load());
    release.set_value();
    ASSERT_TRUE(playUntil([this] { return stopped(); }));
    EXPECT_FALSE(gaveUp.load());
    player->setFrameReader({});
}
