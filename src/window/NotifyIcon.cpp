/*
 * Shows a tray icon with a translated balloon and hides it again when a single-shot timer runs
 * out. One function-local state holds the icon, the timer and two flags; icon and timer are made
 * on first use and reused by later calls. An AfterMainLoop listener takes both down, and a later
 * call would build them anew.
 */
#include "window/NotifyIcon.h"

#include "event/EventService.h"
#include "system/Singleton.h"
#include "translate/TranslateService.h"
#include "window/ProgramIcon.h"
#include "window/Translation.h"

#include <QApplication>
#include <QIcon>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>

namespace Window {

namespace {

constexpr const wchar_t* title = L"Plomer Gravon2";
constexpr const wchar_t* completed = L"ファイル出力が完了しました";

struct State {
    // Both objects are children of the application; the guarded pointers turn null if it deletes
    // them first.
    QPointer<QSystemTrayIcon> icon;
    QPointer<QTimer> hideTimer;
    bool registered = false;
    bool shown = false;
};

State& state()
{
    static State s;
    return s;
}

} // namespace

void NotifyIcon::showOutputCompleted()
{
    State& s = state();
    // The flag is set only once the listener is added, so without an event service the next call
    // tries again.
    if (!s.registered) {
        if (auto* events = System::Singleton<Event::EventService>::instance()) {
            events->addListener<Event::EventList::AfterMainLoop>(nullptr, [] {
                NotifyIcon::remove();
                delete state().icon;
                delete state().hideTimer;
            });
            s.registered = true;
        }
    }
    const std::wstring text = Window::translate(Translate::TranslateMap::Message, completed);
    // Ends a notice still showing and stops its timer, so a second export gets its full time.
    remove();
    if (!s.icon) {
        s.icon = new QSystemTrayIcon(qApp);
        s.icon->setIcon(programIcon());
    }
    if (!s.hideTimer) {
        s.hideTimer = new QTimer(qApp);
        s.hideTimer->setSingleShot(true);
        QObject::connect(s.hideTimer, &QTimer::timeout, [] { NotifyIcon::remove(); });
    }
    s.icon->show();
    // Without a notification area (no tray on the desktop) nothing shows;
    // the state still follows so the icon goes when it would have.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        s.icon->showMessage(QString::fromStdWString(title), QString::fromStdWString(text),
                            QSystemTrayIcon::Information, shownMilliseconds);
    s.shown = true;
    s.hideTimer->start(shownMilliseconds);
}

void NotifyIcon::remove()
{
    State& s = state();
    // Makes repeated calls harmless: the timer, the listener and a new notice may all come here.
    if (!s.shown)
        return;
    if (s.icon)
        s.icon->hide();
    s.shown = false;
    if (s.hideTimer)
        s.hideTimer->stop();
}

bool NotifyIcon::isShown()
{
    return state().shown;
}

const wchar_t* NotifyIcon::balloonTitle()
{
    return title;
}

const wchar_t* NotifyIcon::completedText()
{
    return completed;
}

} // namespace Window
