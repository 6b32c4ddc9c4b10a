#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <functional>

namespace Test {

// How long a wait for a state may take before the test counts as hung. It
// never decides an outcome that holds in time: a loaded machine (two cores
// beside other work) is slow, not wrong, so the limit is far past any
// state's ordinary arrival.
inline constexpr int hungWaitMilliseconds = 60000;

// Turns the event loop until the condition holds: the way every test waits
// for state that arrives later (a frame from a render thread, a layout from
// the event queue, a file from a worker, a window from the platform). False
// once the limit has passed, which only ends a hung wait; wrap it in
// ASSERT_TRUE or EXPECT_TRUE, since a QTRY_VERIFY that times out in a
// GoogleTest body only returns from the function and reports no failure.
inline bool waitUntil(const std::function<bool()>& condition, int limitMilliseconds = hungWaitMilliseconds)
{
    // The longest the loop sleeps between looks when nothing arrives.
    constexpr int turnMilliseconds = 20;
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > limitMilliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, turnMilliseconds);
    }
    return true;
}

} // namespace Test
