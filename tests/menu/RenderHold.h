#pragma once

#include "system/Log.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

namespace Test {

// Keeps the render thread inside its frame (inside its read section of the
// project): the text's script prints the mark, and while the hold is armed
// that print returns only when the test lets go. It becomes the log's sink
// for the rest of this editor run. The hold gives up after a generous bound,
// so that a key that waits for the frame shows as a failure, not a hang.
class RenderHold {
public:
    static constexpr const char* mark = "hold the frame";
    static constexpr std::chrono::seconds giveUpAfter{20};

    RenderHold() : state_(std::make_shared<State>())
    {
        std::shared_ptr<State> state = state_;
        System::Log::setSink([state](const System::Log::Type&, const char*, const char* text) {
            if (std::string(text) == mark)
                state->hold();
        });
    }
    ~RenderHold()
    {
        release();
        System::Log::resetSink();
    }
    RenderHold(const RenderHold&) = delete;
    RenderHold& operator=(const RenderHold&) = delete;

    // The next frame that runs the script stops in it.
    void arm()
    {
        std::lock_guard lock(state_->mutex);
        state_->armed = true;
        state_->entered = state_->released = state_->ranOut = false;
    }
    void release()
    {
        {
            std::lock_guard lock(state_->mutex);
            state_->released = true;
        }
        state_->changed.notify_all();
    }
    // A frame stopped in the script and still waits there.
    bool holding() const
    {
        std::lock_guard lock(state_->mutex);
        return state_->entered && !state_->released && !state_->ranOut;
    }
    bool ranOut() const
    {
        std::lock_guard lock(state_->mutex);
        return state_->ranOut;
    }

private:
    struct State {
        void hold()
        {
            std::unique_lock lock(mutex);
            if (!armed)
                return;
            armed = false;
            entered = true;
            if (!changed.wait_for(lock, giveUpAfter, [this] { return released; }))
                ranOut = true;
        }
        mutable std::mutex mutex;
        std::condition_variable changed;
        bool armed = false, entered = false, released = false, ranOut = false;
    };
    std::shared_ptr<State> state_;
};

} // namespace Test
