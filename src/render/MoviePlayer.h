#pragma once

#include "edit/EditLinks.h"
#include "event/EventInstance.h"
#include "render/PlaybackClock.h"
#include "render/PlaybackLevelMeter.h"
#include "render/PlayerWindowLink.h"
#include "sync/Timer.h"
#include "system/Config.h"
#include "system/Singleton.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <mutex>
#include <vector>

namespace Edit {
class EditService;
class Scene;
} // namespace Edit
namespace Media {
class AudioBuffer;
class PreviewImage;
class RenderBuffer;
class XAudio2Service;
} // namespace Media
namespace Sync {
class WaitObjectList;
}

namespace Render {

class RenderAudioWorker;
class RenderVideoWorker;

// Plays the current scene from its current frame: rendered frames and
// sound are kept ahead of a playback clock, each frame is shown when the
// clock reaches its time (late ones dropped) and the sound goes to the
// sound output. Control runs on the main thread from a 12 ms timer; the
// render workers hand frames and sound in on their own threads.
class MoviePlayer : public Event::EventInstance, public Edit::PlaybackLink {
public:
    static constexpr int TimerPeriodMs = 12;
    static constexpr int MaxRequestsPerTick = 4;
    static constexpr size_t MaxQueuedBuffers = 64;
    static constexpr int64_t MaxQueuedBytes = 3840000;

    struct FrameEntry {
        int32_t frame;
        std::shared_ptr<Media::PreviewImage> image;
    };
    struct AudioEntry {
        int32_t frame;
        std::vector<float> samples; // left, right, left, right ...
    };

    MoviePlayer(RenderVideoWorker& video, RenderAudioWorker& audio);
    ~MoviePlayer() override;
    MoviePlayer(const MoviePlayer&) = delete;
    MoviePlayer& operator=(const MoviePlayer&) = delete;

    // Starts playback of the current scene; with fillFirst the sound waits
    // until the frame buffer is full. Nothing when already playing.
    void play(bool fillFirst);
    // With returnToStart the cursor goes back where playback began, else it
    // stays on the last frame shown. Nothing when not playing.
    void stop(bool returnToStart) override;
    bool isPlaying() const { return playing_; }

    // One timer expiry (the main loop calls it through the timer).
    void onTimer();
    void updateVideoOutput();
    void updateAudioOutput();

    // The image of the frame being shown: valid only inside a listener of
    // the rendered-frame list while it is called for a playback frame.
    const std::shared_ptr<Media::PreviewImage>& shownImage() const { return shownImage_; }

    // The meter: measured on the sound worker, reset at start, cleared at
    // stop and on an underrun; the display takes the records of frames
    // shown.
    void measureLevel(int32_t frame, const Media::AudioBuffer& buffer);
    void resetLevelMeter();
    void clearLevelMeter();
    LevelRecord takeLevels(int32_t shownFrame) { return levelMeter_.takeLevels(shownFrame); }
    const PlaybackLevelMeter& levelMeter() const { return levelMeter_; }

    void setWindowLink(PlayerWindowLink* link) { window_ = link; }
    double clock() const { return clock_.seconds(); }
    // Only while nothing plays; null puts back the steady clock.
    void setTimeSource(PlaybackClock::TimeSource source) { clock_.setTimeSource(source); }
    // How a rendered frame becomes the image to show; called on the video
    // render thread without the queue's lock. Throws when the frame cannot
    // be read. Only while nothing plays; empty puts back the GPU read-back.
    using FrameReader = std::function<std::shared_ptr<Media::PreviewImage>(Media::RenderBuffer& target)>;
    void setFrameReader(FrameReader reader) { frameReader_ = std::move(reader); }

    // "Player" settings, read at construction and written at destruction.
    int volume = 100;
    int bufferTime = 500;
    int visibleLevelMeter = 1;
    int levelMeterOnlyPlayback = 0;
    int levelMeterThresholdRed = -3;
    int levelMeterThresholdYellow = -20;

    // The playback plan, readable for the status displays and tests.
    int32_t startFrame() const { return startFrame_; }
    int32_t endFrame() const { return endFrame_; }
    int32_t bufferFrames() const { return bufferFrames_; }
    int32_t audioBufferFrames() const { return audioBufferFrames_; }

private:
    void onTimerGuarded();
    // Called with frameMutex_ held.
    void startWhenBuffered();
    void requestAudio();
    void onFrame(int32_t frame, Media::RenderBuffer& target);
    void onAudio(int32_t frame, Media::AudioBuffer& buffer);
    // Called with frameMutex_ held: the front entry's image, the entry
    // removed.
    std::shared_ptr<Media::PreviewImage> takeFront();
    // Called without frameMutex_: the frame's image, taken off the queue
    // under the lock, is the shown image while the listeners run.
    void showFrame(int32_t frame, std::shared_ptr<Media::PreviewImage> image);
    double frameTime(double frame) const { return frame * double(scale_) / double(rate_); }
    void setCursor(PlayerWindowLink::Cursor cursor);
    Sync::WaitObjectList& waitObjects();

    Edit::EditService* edit_;
    Media::XAudio2Service* xaudio_;
    RenderVideoWorker& video_;
    RenderAudioWorker& audio_;

    System::Config::Section settings_{"Player"};
    System::Config::Int volumeParameter_{settings_, "Volume", &volume, 100};
    System::Config::Int bufferTimeParameter_{settings_, "BufferTime", &bufferTime, 500};
    System::Config::Int visibleLevelMeterParameter_{settings_, "VisibleLevelMeter", &visibleLevelMeter, 1};
    System::Config::Int onlyPlaybackParameter_{settings_, "LevelMeterOnlyPlayback", &levelMeterOnlyPlayback, 0};
    System::Config::Int thresholdRedParameter_{settings_, "LevelMeterThresholdRed", &levelMeterThresholdRed, -3};
    System::Config::Int thresholdYellowParameter_{settings_, "LevelMeterThresholdYellow",
                                                  &levelMeterThresholdYellow, -20};
    std::optional<System::Config::SectionBinding> settingsBinding_;

    std::mutex frameMutex_;
    std::mutex audioMutex_;

    // The plan of the running playback.
    int32_t nextVideoFrame_ = 0;
    int32_t nextAudioFrame_ = 0;
    int32_t startFrame_ = 0;
    int32_t endFrame_ = 0;
    double audioStartTime_ = 0.0;
    double endTime_ = 0.0;
    int32_t bufferFrames_ = 2;
    int32_t audioBufferFrames_ = 2;
    bool fillFirst_ = false;
    // The clock has reached the sound's start (with or without a voice).
    bool soundStarted_ = false;
    // The scene's rate while playing, fixed at the start.
    int32_t rate_ = 30;
    int32_t scale_ = 1;
    std::shared_ptr<Edit::Scene> scene_;
    // Read by the render threads; the scene's own flag is for the main thread.
    std::atomic<bool> playing_{false};

    PlaybackLevelMeter levelMeter_;
    PlaybackClock clock_;
    Sync::Timer timer_;
    std::unique_ptr<Sync::WaitObjectList> ownWaitObjects_;
    Sync::WaitObjectList* registeredWith_ = nullptr;
    PlayerWindowLink* window_ = nullptr;

    // Filled by the video object thread, emptied by the main thread; guarded
    // by frameMutex_.
    std::deque<FrameEntry> frameQueue_;
    // Frames between their render and their place in the queue (read back
    // without the lock); counted with the queue when buffering. Guarded by
    // frameMutex_.
    int32_t readingBack_ = 0;
    // Guarded by audioMutex_.
    std::deque<AudioEntry> audioQueue_;
    // The image of the frame whose listeners run: main thread only, taken
    // off the queue under frameMutex_ before they are called.
    std::shared_ptr<Media::PreviewImage> shownImage_;
    // Set on the main thread while nothing plays, read by the video render
    // thread while playing.
    FrameReader frameReader_;
};

} // namespace Render
