#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <string>

namespace Component {

// Script errors while a script is being typed. Each change of a script's
// text runs the half-typed script again, and its error would bring the log
// panel up at every key. While typing goes on (until pauseMilliseconds after
// the last change) an error waits, the newest in place of older ones; once
// typing pauses, the waiting one is shown. Main thread only.
class ScriptTypingPause : public QObject {
public:
    static constexpr int pauseMilliseconds = 1000;
    // Milliseconds of a steady clock.
    using Clock = std::function<qint64()>;

    // The one of the application, made on first use.
    static ScriptTypingPause& instance();

    // Where the time comes from; empty: the steady clock. Tests give their
    // own, so that what counts as a pause does not depend on how fast they
    // run; the timer then only looks at that clock again.
    void setClock(Clock clock) { clock_ = std::move(clock); }

    // A script's text changed at a key: typing goes on.
    void noteTyping();
    bool typing() const;
    // Shows an error now, or once typing pauses.
    void report(const std::wstring& text, std::function<void(const std::wstring&)> show);

private:
    explicit ScriptTypingPause(QObject* parent);
    qint64 now() const;
    // The timer ran out: shows the waiting error once the clock says that
    // typing paused, else waits for the rest of the pause.
    void paused();

    Clock clock_;
    QTimer timer_;
    bool typed_ = false;
    qint64 lastTyping_ = 0;
    std::wstring waiting_;
    std::function<void(const std::wstring&)> show_;
};

} // namespace Component
