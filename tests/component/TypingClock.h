#pragma once

#include "component/ScriptTypingPause.h"

namespace ComponentTest {

// The typing pause's clock, moved by the test alone for as long as it
// lives: how long the test's statements take no longer decides whether
// typing has paused.
class TypingClock {
public:
    TypingClock()
    {
        Component::ScriptTypingPause::instance().setClock([this] { return now_; });
    }
    ~TypingClock() { Component::ScriptTypingPause::instance().setClock(nullptr); }
    TypingClock(const TypingClock&) = delete;
    TypingClock& operator=(const TypingClock&) = delete;

    void advance(qint64 milliseconds) { now_ += milliseconds; }
    // Moves the clock past the pause after the last typing.
    void pass() { advance(Component::ScriptTypingPause::pauseMilliseconds); }

private:
    qint64 now_ = 0;
};

} // namespace ComponentTest
