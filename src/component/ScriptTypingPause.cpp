#include "component/ScriptTypingPause.h"

#include <QCoreApplication>
#include <QPointer>

namespace Component {

ScriptTypingPause::ScriptTypingPause(QObject* parent) : QObject(parent)
{
    timer_.setSingleShot(true);
    timer_.setInterval(pauseMilliseconds);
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

void ScriptTypingPause::noteTyping() { timer_.start(); }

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
    if (!show_)
        return;
    const std::wstring text = std::move(waiting_);
    const auto show = std::move(show_);
    waiting_.clear();
    show_ = nullptr;
    show(text);
}

} // namespace Component
