/*
 * Plays the current scene in real time from its cursor, passing pictures and sound from the render
 * workers through two queues. Starting sets a clock to a moment before the start frame and hangs a
 * timer on a wait list; a tick then tops up the requests, shows the pictures that are due and
 * hands sound to the output. The render callbacks fill the queues from other threads, so
 * frameMutex_ guards the pictures and the read-back count, and audioMutex_ the sound. Stopping
 * waits for those threads, so it must be called with neither mutex held.
 */
#include "render/MoviePlayer.h"

#include "edit/EditService.h"
#include "edit/Scene.h"
#include "event/EventService.h"
#include "media/AudioBuffer.h"
#include "media/PreviewImage.h"
#include "media/XAudio2Service.h"
#include "render/Nearest.h"
#include "render/RenderAudioWorker.h"
#include "render/RenderVideoWorker.h"
#include "sync/WaitObjectList.h"
#include "system/AlignedBuffer.h"
#include "system/GlobalSetting.h"
#include "system/Log.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <exception>

namespace Render {

namespace {

constexpr int32_t playbackKey = taskKey(RenderTaskType::Playback);
// The clock before the sound starts: a third of a second to fill the
// buffers, or (filling first) long enough that only a full buffer starts it.
constexpr double startDelay = 0.333;
constexpr double fillFirstDelay = 1800.0;
// Playback ends this long after the last frame's time.
constexpr double endMargin = 0.05;
// How far ahead of its time a frame may be shown by spinning.
constexpr double spinLimit = 0.016;

} // namespace

MoviePlayer::MoviePlayer(RenderVideoWorker& video, RenderAudioWorker& audio)
    : edit_(Edit::EditService::instance()), xaudio_(System::Singleton<Media::XAudio2Service>::instance()),
      video_(video), audio_(audio)
{
    settings_.load(System::GlobalSetting::get());
    settingsBinding_.emplace(settings_, System::GlobalSetting::get());
    if (Event::EventService* events = eventService()) {
        // An edit or another scene ends playback where it is.
        events->addListener<Event::EventList::ObjectChanged>(this, [this](const Event::ObjectPointer&) { stop(false); });
        events->addListener<Event::EventList::CurrentScene>(this, [this](int) { stop(false); });
    }
    // The edit service holds a plain pointer to the player from here on; the destructor takes it
    // back.
    if (edit_)
        edit_->setPlaybackLink(this);
}

MoviePlayer::~MoviePlayer()
{
    // stop rethrows the first failure of its clean-up, and an exception that left a destructor
    // would end the program.
    try {
        stop(false);
    } catch (const std::exception& e) {
        System::Log::warn("Render::MoviePlayer::~MoviePlayer", "%s", e.what());
    }
    // The pointer kept since construction is used only while it is still the service's current
    // instance.
    if (edit_ && Edit::EditService::instance() == edit_)
        edit_->setPlaybackLink(nullptr);
    settingsBinding_.reset();
}

// The window's list is preferred; a player without one makes its own on first use and keeps it.
Sync::WaitObjectList& MoviePlayer::waitObjects()
{
    if (window_) {
        if (Sync::WaitObjectList* list = window_->waitObjects())
            return *list;
    }
    if (!ownWaitObjects_)
        ownWaitObjects_ = std::make_unique<Sync::WaitObjectList>();
    return *ownWaitObjects_;
}

void MoviePlayer::setCursor(PlayerWindowLink::Cursor cursor)
{
    if (window_)
        window_->setCursor(cursor);
}

void MoviePlayer::play(bool fillFirst)
{
    if (!edit_ || playing_)
        return;
    const Edit::ScenePtr scene = edit_->currentScene();
    if (!scene || scene->playing)
        return;
    // Refused before any state changes: the scale is a divisor in the buffer sizes below, and a
    // rate of 0 would give no frame times.
    if (scene->videoRate <= 0 || scene->videoScale <= 0) {
        System::Log::warn("Render::MoviePlayer::play", "scene frame rate %d/%d is not playable.", scene->videoRate,
                          scene->videoScale);
        return;
    }
    scene_ = scene;
    rate_ = scene->videoRate;
    scale_ = scene->videoScale;

    startFrame_ = scene->cursorFrame;
    // With the cursor past the last frame, the end moves to the cursor and that single frame is
    // played.
    endFrame_ = std::max(scene->lastFrame, startFrame_);
    nextVideoFrame_ = nextAudioFrame_ = startFrame_;
    audioStartTime_ = frameTime(startFrame_);
    endTime_ = frameTime(endFrame_);

    const double b = double(std::max(bufferTime, 0)) / 1000.0;
    // bufferTime is in milliseconds: 500 at 30/1 frames a second gives 15 pictures. At least 2 are
    // kept, however short the time.
    bufferFrames_ = std::max(nearest(double(rate_) * b / double(scale_)), 2);
    // Sound is buffered for at least one second, so the same 500 ms gives 30 frames of sound.
    audioBufferFrames_ = std::max(nearest(std::max(b, 1.0) * double(rate_) / double(scale_)), 2);

    fillFirst_ = fillFirst;
    soundStarted_ = false;
    resetLevelMeter();

    if (xaudio_) {
        xaudio_->createPlayer(uint32_t(std::max(scene->audioRate, 0)));
        xaudio_->setVolume(volume);
    }
    // The clock runs in scene time and begins early: with the cursor at 2 s and no filling first,
    // it starts at 1.667 s. startWhenBuffered may later jump it forward to the start.
    clock_.set(audioStartTime_ - (fillFirst ? fillFirstDelay : startDelay));
    video_.playbackFrame = 0;

    timer_.setInterval(TimerPeriodMs);
    Sync::WaitObjectList& list = waitObjects();
    list.add(timer_.handle(), [this] { onTimerGuarded(); });
    // Remembered because waitObjects may return another list by the time playback stops, and the
    // handle must leave the list it was added to.
    registeredWith_ = &list;

    scene->playStartFrame = startFrame_;
    scene->playing = true;
    playing_ = true;

    if (Event::EventService* events = eventService())
        events->notify<Event::EventList::PlaybackChanged>(true);
    setCursor(PlayerWindowLink::Cursor::AppStarting);
}

void MoviePlayer::onTimerGuarded()
{
    // The main loop shows a failure of the sound output; it must not leave
    // through the event loop, and playback ends where it is.
    try {
        onTimer();
    } catch (const std::exception& e) {
        // Taken before stop runs, so that the failure shown is the one that ended playback; a
        // second one from stop is only logged.
        std::exception_ptr failure = std::current_exception();
        try {
            stop(false);
        } catch (const std::exception& second) {
            System::Log::warn("Render::MoviePlayer::stop", "%s", second.what());
        }
        if (Event::EventService* events = eventService()) {
            Event::EventCommand command;
            command.type = Event::EventCommandType::ShowException;
            command.exception = failure;
            events->postCommand(std::move(command));
        } else {
            System::Log::error("Render::MoviePlayer::onTimer", "%s", e.what());
        }
    }
}

void MoviePlayer::onTimer()
{
    updateVideoOutput();
    updateAudioOutput();
    // The count is copied out so that the lock is free again when stop, further down, takes the
    // same mutex.
    bool readingBack = false;
    {
        std::lock_guard lock(frameMutex_);
        readingBack = readingBack_ > 0;
    }
    // A frame still being read back is shown before the end.
    if (playing_ && clock_.seconds() > endTime_ + endMargin && !readingBack) {
        // Playback that runs to its end goes back to the scene's cursor frame, unlike a stop on
        // the way, which leaves the cursor at the frame reached.
        scene_->playStartFrame = endFrame_;
        stop(true);
    }
    if (fillFirst_) {
        // The progress display lasts until the sound starts; 12 of 15 pictures queued show as
        // 80.0%.
        if (soundStarted_ || !playing_) {
            fillFirst_ = false;
            if (window_)
                window_->clearStatus();
        } else if (window_) {
            float fraction = 0.0f;
            {
                std::lock_guard lock(frameMutex_);
                fraction = float(frameQueue_.size()) / float(bufferFrames_);
            }
            wchar_t detail[32];
            std::swprintf(detail, 32, L"(%3.1f%%)", double(fraction) * 100.0);
            window_->setStatus(L"バッファリング中", detail, std::min(fraction, 1.0f));
        }
    }
}

// Ends the waiting time early by setting the clock to the start, once both section threads and the
// read-back are idle. It reads readingBack_, so the caller must hold frameMutex_. After the start
// it does nothing, so the clock is never set back.
void MoviePlayer::startWhenBuffered()
{
    if (clock_.seconds() >= audioStartTime_)
        return;
    if (video_.sectionThread().taskCount() == 0 && audio_.sectionThread().taskCount() == 0 && readingBack_ == 0)
        clock_.set(audioStartTime_);
}

void MoviePlayer::updateVideoOutput()
{
    if (!playing_)
        return;
    {
        std::lock_guard lock(frameMutex_);
        // When the last frame has been requested the queue may never fill, so a short stretch
        // starts as soon as the work is done.
        if (nextVideoFrame_ > endFrame_) {
            startWhenBuffered();
        } else {
            if (int64_t(frameQueue_.size()) >= bufferFrames_)
                startWhenBuffered();
            // Frames queued, being read back or still waiting to render all count against the
            // buffer: 15 less 9, 1 and 2 leaves 3 to request. A result of 0 or less requests
            // nothing.
            const int64_t n = int64_t(bufferFrames_) - int64_t(frameQueue_.size()) - int64_t(readingBack_) -
                              int64_t(video_.sectionThread().taskCount());
            for (int64_t i = 0; i < std::min<int64_t>(n, MaxRequestsPerTick); ++i) {
                video_.requestRenderingFrame(
                    RenderTaskType::Playback, nextVideoFrame_,
                    [this](int32_t frame, Media::RenderBuffer& target, Anchor::AnchorList*) { onFrame(frame, target); });
                if (++nextVideoFrame_ > endFrame_)
                    break;
            }
        }
    }

    // Dropped frames count as rounds too, which bounds the work of one tick. playing_ is tested
    // again each round because a listener called by showFrame may have stopped the player.
    for (int shown = 0; shown < MaxRequestsPerTick && playing_; ++shown) {
        int32_t f = 0;
        double due = 0;
        std::shared_ptr<Media::PreviewImage> image;
        bool taken = false;
        {
            std::lock_guard lock(frameMutex_);
            if (frameQueue_.empty())
                break;
            f = frameQueue_.front().frame;
            const double t = frameTime(f);
            const double c = clock_.seconds();
            // The queue is taken from the front, so a picture that is too early ends the loop and
            // stays for a later tick.
            if (t > c + spinLimit)
                break;
            if (t <= c) {
                // At 30 frames a second, frame 10 is dropped once the clock passes frame 11's
                // time, 0.367 s. The last queued picture is shown however late it is, so a slow
                // scene still moves.
                if (c > frameTime(double(f) + 1.0) && frameQueue_.size() > 1) {
                    // Late, and a newer frame is waiting.
                    scene_->playStartFrame = f;
                    frameQueue_.pop_front();
                    continue;
                }
                image = takeFront();
                taken = true;
            } else {
                due = t;
            }
        }
        if (!taken) {
            // Due within the spin limit: wait for its time without holding
            // the queue, which the render thread fills meanwhile. Only this
            // (the main) thread takes frames off the queue, so its front
            // stays.
            while (clock_.seconds() < due) {
            }
            std::lock_guard lock(frameMutex_);
            // The lock was released during the wait, so the front is checked again before it is
            // taken.
            if (frameQueue_.empty() || frameQueue_.front().frame != f)
                continue;
            image = takeFront();
        }
        showFrame(f, std::move(image));
    }
}

// The caller must hold frameMutex_ and have seen that the queue is not empty.
std::shared_ptr<Media::PreviewImage> MoviePlayer::takeFront()
{
    std::shared_ptr<Media::PreviewImage> image = std::move(frameQueue_.front().image);
    frameQueue_.pop_front();
    return image;
}

// The picture is held in shownImage_ only while the listeners run, and is released on a failure
// too. playStartFrame is set before they are called, so a listener that stops the player leaves
// the cursor at this frame.
void MoviePlayer::showFrame(int32_t frame, std::shared_ptr<Media::PreviewImage> image)
{
    // The listeners run without the queue's lock: one that opens an edit
    // (the timeline growing its layers) stops the player, and stopping
    // takes that lock and waits for the render threads, which take it too.
    scene_->playStartFrame = frame;
    shownImage_ = std::move(image);
    if (Event::EventService* events = eventService()) {
        try {
            events->notify<Event::EventList::RenderedFrame>(RenderTaskType::Playback, frame);
        } catch (...) {
            shownImage_.reset();
            throw;
        }
    }
    shownImage_.reset();
}

// Render callback for one finished picture: drops it when late, otherwise reads it back and queues
// it.
void MoviePlayer::onFrame(int32_t frame, Media::RenderBuffer& target)
{
    if (!playing_)
        return;
    {
        std::lock_guard lock(frameMutex_);
        const int32_t c = nearest(double(rate_) * clock_.seconds() / double(scale_));
        video_.playbackFrame = c;
        // With the clock at frame 100, frame 98 is dropped and 99 is kept. When the queue is empty
        // even a late picture goes on, so that there is something to show.
        if (int64_t(frame) + 1 < int64_t(c) && !frameQueue_.empty())
            return;
        // Counts the picture while it is in no queue, so that the tick neither ends playback
        // before it arrives nor requests a frame too many.
        ++readingBack_;
    }
    // The read-back waits for the GPU; the main thread's tick must not wait
    // with it, so the queue's lock is not held here.
    std::shared_ptr<Media::PreviewImage> image;
    try {
        if (frameReader_) {
            image = frameReader_(target);
        } else {
            image = std::make_shared<Media::PreviewImage>();
            image->setImage(target);
        }
    } catch (const std::exception& e) {
        // The frame is simply missing: the next queued one is shown.
        System::Log::warn("Render::MoviePlayer::onFrame", "%s", e.what());
        image.reset();
    }
    std::lock_guard lock(frameMutex_);
    // The count falls and the picture is queued under one lock; between the two steps a tick would
    // miss the frame.
    --readingBack_;
    if (image)
        frameQueue_.push_back({frame, std::move(image)});
}

// Keeps the sound queue supplied, and first recovers when the output has played all it had.
void MoviePlayer::requestAudio()
{
    if (!playing_)
        return;
    if (xaudio_ && xaudio_->playing) {
        xaudio_->releasePlayedBuffers();
        if (!xaudio_->sourceVoice || xaudio_->queue.empty()) {
            // The sound ran dry: it alone restarts, a second later.
            xaudio_->stop();
            xaudio_->clearBuffer();
            // Old requests are cancelled and waited for before the lock is taken: onAudio needs
            // the same mutex, and a late block would land in the queue of the new start.
            audio_.sectionThread().cancelTask(playbackKey);
            audio_.sectionThread().waitAllTasks();
            std::lock_guard lock(audioMutex_);
            audioQueue_.clear();
            // With the clock at 4 s and 30 frames a second, sound resumes at 5 s with frame 150,
            // while the pictures run on undisturbed.
            audioStartTime_ = clock_.seconds() + 1.0;
            nextAudioFrame_ = nearest(audioStartTime_ * double(rate_) / double(scale_));
            clearLevelMeter();
        }
    }
    std::lock_guard lock(audioMutex_);
    if (nextAudioFrame_ > endFrame_)
        return;
    // Blocks queued and tasks waiting count against the buffer, as for the pictures.
    const int64_t n =
        int64_t(audioBufferFrames_) - int64_t(audioQueue_.size()) - int64_t(audio_.sectionThread().taskCount());
    for (int64_t i = 0; i < std::min<int64_t>(n, MaxRequestsPerTick); ++i) {
        audio_.requestRenderingAudio(RenderTaskType::Playback, nextAudioFrame_,
                                     [this](int32_t frame, Media::AudioBuffer& buffer) { onAudio(frame, buffer); });
        if (++nextAudioFrame_ > endFrame_)
            break;
    }
}

void MoviePlayer::updateAudioOutput()
{
    if (!playing_)
        return;
    requestAudio();
    if (clock_.seconds() >= audioStartTime_) {
        // Set even without a sound output, since the buffering display waits for it.
        soundStarted_ = true;
        // Starts the voice (and logs it) only when one exists and is idle.
        if (xaudio_)
            xaudio_->play();
    }
    if (!xaudio_)
        return;
    std::lock_guard lock(audioMutex_);
    // Without a voice the blocks stay queued, and requestAudio then stops asking once its buffer
    // is full.
    while (!audioQueue_.empty() && xaudio_->sourceVoice) {
        xaudio_->releasePlayedBuffers();
        // The output takes a limited number of blocks and bytes; the rest waits in the queue for a
        // later tick.
        if (xaudio_->queue.size() >= MaxQueuedBuffers || xaudio_->queuedBytes >= MaxQueuedBytes)
            break;
        const std::vector<float>& samples = audioQueue_.front().samples;
        auto block = std::make_unique<System::AlignedBuffer>();
        const size_t bytes = samples.size() * sizeof(float);
        if (bytes > 0) {
            block->allocMemory(uint32_t(bytes));
            std::memcpy(block->data(), samples.data(), bytes);
        }
        // samples refers into the front entry, so this must come after the copy.
        audioQueue_.pop_front();
        xaudio_->submitBuffer(std::move(block));
    }
}

// Render callback for one frame's sound: measures its level if the meter is visible, then queues
// it as interleaved stereo.
void MoviePlayer::onAudio(int32_t frame, Media::AudioBuffer& buffer)
{
    if (!playing_)
        return;
    if (visibleLevelMeter != 0)
        measureLevel(frame, buffer);
    AudioEntry entry{frame, {}};
    if (buffer.channels > 0 && buffer.samples > 0) {
        const float* left = buffer.getChannel(false);
        // Unless there are exactly two channels, the first one serves both sides: 1470 mono
        // samples become 2940 floats.
        const float* right = buffer.channels == 2 ? buffer.getChannel(true) : left;
        entry.samples.resize(size_t(buffer.samples) * 2);
        for (uint32_t i = 0; i < buffer.samples; ++i) {
            entry.samples[2 * size_t(i)] = left[i];
            entry.samples[2 * size_t(i) + 1] = right[i];
        }
    }
    std::lock_guard lock(audioMutex_);
    audioQueue_.push_back(std::move(entry));
}

// Ends playback and returns once no render callback can touch the player; a second call does
// nothing.
void MoviePlayer::stop(bool returnToStart)
{
    if (!playing_)
        return;
    // Cleared first: callbacks that start from now on return at once, and a listener that calls
    // stop again during the clean-up finds nothing to do.
    playing_ = false;
    if (scene_)
        scene_->playing = false;

    if (registeredWith_) {
        // The handle leaves the wait list before the timer is cleared, so the list never waits on
        // a cleared timer.
        registeredWith_->remove(timer_.handle());
        registeredWith_ = nullptr;
    }
    // The rest of the clean-up runs even when the timer or the sound
    // output fails; the first failure is thrown at the end.
    std::exception_ptr failure;
    auto attempt = [&failure](auto&& step) {
        try {
            step();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    };
    attempt([this] { timer_.clear(); });
    attempt([this] {
        if (xaudio_)
            xaudio_->stop();
    });

    // The frame callbacks run on the object thread: once it has run out
    // nothing reaches the queues any more.
    video_.sectionThread().cancelTask(playbackKey);
    // No queue lock is held during these waits, because a callback already past its playing_ test
    // still takes one to finish.
    video_.sectionThread().waitAllTasks();
    video_.objectThread().waitAllTasks();
    audio_.sectionThread().cancelTask(playbackKey);
    audio_.sectionThread().waitAllTasks();

    {
        std::lock_guard lock(frameMutex_);
        // Emptied only after the waits, as a callback that was still running may have added a last
        // entry.
        frameQueue_.clear();
    }
    {
        std::lock_guard lock(audioMutex_);
        audioQueue_.clear();
    }
    clearLevelMeter();
    attempt([this] {
        if (xaudio_)
            xaudio_->clearBuffer();
    });
    fillFirst_ = false;

    if (Event::EventService* events = eventService())
        attempt([events] { events->notify<Event::EventList::PlaybackChanged>(false); });

    // A scene switched meanwhile keeps its own cursor.
    const Edit::ScenePtr scene = std::move(scene_);
    // The cursor is moved only if the played scene is still the current one: to its cursor frame,
    // or to the last frame playback reached.
    if (edit_ && scene && edit_->currentScene() == scene)
        attempt([&] { edit_->setCurrentFrame(returnToStart ? scene->cursorFrame : scene->playStartFrame); });

    setCursor(PlayerWindowLink::Cursor::Arrow);
    if (window_)
        window_->clearStatus();
    // Thrown only after the cursor and the status are restored; during a tick onTimerGuarded
    // catches it.
    if (failure)
        std::rethrow_exception(failure);
}

void MoviePlayer::measureLevel(int32_t frame, const Media::AudioBuffer& buffer)
{
    levelMeter_.measure(frame, buffer);
}

void MoviePlayer::resetLevelMeter()
{
    levelMeter_.reset(rate_, scale_);
}

void MoviePlayer::clearLevelMeter()
{
    levelMeter_.clear();
}

} // namespace Render
