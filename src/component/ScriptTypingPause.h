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

    // The one of the application, made on first use.
    static ScriptTypingPause& instance();

    // A script's text changed at a key: typing goes on.
    void noteTyping();
    bool typing() const { return timer_.isActive(); }
    // Shows an error now, or once typing pauses.
    void report(const std::wstring& text, std::function<void(const std::wstring&)> show);

private:
    explicit ScriptTypingPause(QObject* parent);
    void paused();

    QTimer timer_;
    std::wstring waiting_;
    std::function<void(const std::wstring&)> show_;
};

} // namespace Component
