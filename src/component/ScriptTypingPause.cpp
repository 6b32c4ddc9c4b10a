/*
 * Delays script errors during typing and keeps only the newest. noteTyping() stamps the time and
 * restarts a single-shot timer; report() shows its text at once or stores it with its callback,
 * and the timer's paused() delivers what was stored.
 */
#include "component/ScriptTypingPause.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <chrono>

namespace Component {

ScriptTypingPause::ScriptTypingPause(QObject* parent) : QObject(parent)
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { paused(); });
}

ScriptTypingPause& ScriptTypingPause::instance()
{
    // Owned by the application object, so it goes with it; a later
    // application gets a new one.
    static QPointer<ScriptTypingPause> made;
    if (!made)
        made = new ScriptTypingPause(QCoreApplication::instance());
    return *made;
}

qint64 ScriptTypingPause::now() const
{
    if (clock_)
        return clock_();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void ScriptTypingPause::noteTyping()
{
    typed_ = true;
    lastTyping_ = now();
    timer_.start(pauseMilliseconds);
}

bool ScriptTypingPause::typing() const { return typed_ && now() - lastTyping_ < pauseMilliseconds; }

void ScriptTypingPause::report(const std::wstring& text, std::function<void(const std::wstring&)> show)
{
    if (!typing()) {
        show(text);
        return;
    }
    waiting_ = text;
    show_ = std::move(show);
}

void ScriptTypingPause::paused()
{
    if (typing()) {
        const qint64 left = pauseMilliseconds - (now() - lastTyping_);
        // With 300 ms gone, 700 are left. The clock is read again after typing(), so the rest may
        // have reached 0; at least 1 is waited.
        timer_.start(static_cast<int>(std::clamp<qint64>(left, 1, pauseMilliseconds)));
        return;
    }
    if (!show_)
        return;
    // Text and callback are moved out and the members emptied before the call, so that show may
    // itself call report().
    const std::wstring text = std::move(waiting_);
    const auto show = std::move(show_);
    waiting_.clear();
    show_ = nullptr;
    show(text);
}

} // namespace Component
