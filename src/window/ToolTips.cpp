#include "window/ToolTips.h"

#include "event/EventService.h"
#include "system/Singleton.h"
#include "translate/TranslateService.h"
#include "window/Translation.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QTimer>

namespace Window {

namespace {

// The height the pointer's cursor covers below its hot spot.
constexpr int cursorHeight = 32;

// Hides a tip of negative time-out at the next mouse movement to a new
// position or the next button press anywhere in the application.
class MouseWatcher : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress) {
            ToolTips::hide();
        } else if (event->type() == QEvent::MouseMove) {
            const QPoint position = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            if (position != shownAt)
                ToolTips::hide();
        }
        return false;
    }
    QPoint shownAt;
};

// Hides the tip when the window it belongs to no longer has the pointer or
// no longer shows: the pointer left it (onto its title bar, the desktop or
// another window, where the program sees no more movement), it was
// deactivated, minimised, hidden or closed. A tip that outlived its window
// would stay on top of whatever comes there.
class OwnerWatcher : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != owner)
            return false;
        switch (event->type()) {
        case QEvent::Leave:
        case QEvent::WindowDeactivate:
        case QEvent::Hide:
        case QEvent::Close:
            ToolTips::hide();
            break;
        case QEvent::WindowStateChange:
            if (owner->isMinimized())
                ToolTips::hide();
            break;
        default:
            break;
        }
        return false;
    }
    QPointer<QWidget> owner;
};

struct State {
    QPointer<QLabel> label;
    std::wstring text;
    bool shown = false;
    int timeout = 0;
    int textUpdates = 0;
    QTimer* hideTimer = nullptr;
    MouseWatcher* watcher = nullptr;
    OwnerWatcher ownerWatcher;
    bool registered = false;
};

State& state()
{
    static State s;
    return s;
}

void stopWatching()
{
    State& s = state();
    if (s.watcher) {
        qApp->removeEventFilter(s.watcher);
        delete s.watcher;
        s.watcher = nullptr;
    }
}

void stopWatchingOwner()
{
    OwnerWatcher& watcher = state().ownerWatcher;
    if (watcher.owner)
        watcher.owner->removeEventFilter(&watcher);
    watcher.owner = nullptr;
}

// The window a tip shown now belongs to: the one under the pointer (where
// the control that asked for it is), else the active one.
QWidget* ownerWindow(const QLabel* label)
{
    QWidget* window = QApplication::topLevelAt(QCursor::pos());
    if (!window || window == label || window->windowType() == Qt::ToolTip)
        window = QApplication::activeWindow();
    return window == label ? nullptr : window;
}

void watchOwner(QWidget* window)
{
    OwnerWatcher& watcher = state().ownerWatcher;
    if (watcher.owner == window)
        return;
    stopWatchingOwner();
    if (!window || !window->isVisible() || window->isMinimized())
        return;
    watcher.owner = window;
    window->installEventFilter(&watcher);
}

QLabel* initialize()
{
    State& s = state();
    if (s.label)
        return s.label;
    auto* label = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    label->setObjectName("ToolTips");
    label->setForegroundRole(QPalette::ToolTipText);
    label->setBackgroundRole(QPalette::ToolTipBase);
    label->setAutoFillBackground(true);
    label->setFrameStyle(QFrame::Box | QFrame::Plain);
    label->setMargin(2);
    // Text breaks only at its own line breaks.
    label->setWordWrap(false);
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_ShowWithoutActivating);
    // A tip lies over what is below the control it explains; clicks pass
    // through it to that control.
    label->setWindowFlag(Qt::WindowTransparentForInput);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    s.label = label;
    s.hideTimer = new QTimer(label);
    s.hideTimer->setSingleShot(true);
    QObject::connect(s.hideTimer, &QTimer::timeout, [] {
        if (state().shown && state().timeout != 0)
            ToolTips::hide();
    });
    if (!s.registered) {
        if (auto* events = System::Singleton<Event::EventService>::instance()) {
            events->addListener<Event::EventList::AfterMainLoop>(nullptr, [] { ToolTips::destroy(); });
            s.registered = true;
        }
    }
    return label;
}

} // namespace

void ToolTips::show(QPoint& point, const std::wstring& source, int timeout)
{
    show(point, source, timeout, nullptr);
}

void ToolTips::show(QPoint& point, const std::wstring& source, int timeout, QWidget* owner)
{
    State& s = state();
    QLabel* label = initialize();
    watchOwner(owner ? owner->window() : ownerWindow(label));

    if (timeout != 0) {
        s.timeout = timeout;
        if (timeout > 0)
            s.hideTimer->start(timeout);
        else
            s.hideTimer->stop();
    } else if (s.timeout != 0) {
        s.timeout = 0;
        s.hideTimer->stop();
    }

    std::wstring text = Window::translate(Translate::TranslateMap::Message, source);
    if (text.size() > static_cast<size_t>(maxTextLength))
        text.resize(maxTextLength);
    if (text != s.text) {
        s.text = text;
        label->setText(QString::fromStdWString(text));
        label->adjustSize();
        ++s.textUpdates;
    }

    label->move(point);
    if (!s.shown) {
        s.shown = true;
        label->show();
        label->raise();
    }

    // Only the right edge is kept inside the screen.
    const QScreen* screen = QGuiApplication::screenAt(point);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const int screenRight = screen->virtualGeometry().x() + screen->virtualGeometry().width();
        const int tipRight = point.x() + label->width();
        if (tipRight > screenRight) {
            point.rx() -= tipRight - screenRight;
            label->move(point);
        }
    }

    if (s.timeout < 0) {
        if (!s.watcher) {
            s.watcher = new MouseWatcher();
            qApp->installEventFilter(s.watcher);
        }
        s.watcher->shownAt = QCursor::pos();
    } else {
        stopWatching();
    }
}

void ToolTips::showAtCursor(const std::wstring& text, int timeout)
{
    QPoint point = QCursor::pos() + QPoint(0, cursorHeight);
    show(point, text, timeout);
}

void ToolTips::showUnder(QWidget* widget, const std::wstring& message, const std::wstring& detail)
{
    std::wstring text = Window::translate(Translate::TranslateMap::Message, message);
    text += L' ';
    text += detail;
    QPoint point = widget ? widget->mapToGlobal(QPoint(0, widget->height() + 1)) : QCursor::pos();
    show(point, text, invalidInputTimeout, widget);
}

void ToolTips::hide()
{
    State& s = state();
    if (!s.shown)
        return;
    s.shown = false;
    s.timeout = 0;
    if (s.hideTimer)
        s.hideTimer->stop();
    stopWatching();
    stopWatchingOwner();
    if (s.label)
        s.label->hide();
}

bool ToolTips::isShown()
{
    return state().shown;
}

std::wstring ToolTips::text()
{
    return state().text;
}

QLabel* ToolTips::window()
{
    return state().label;
}

int ToolTips::textUpdateCount()
{
    return state().textUpdates;
}

void ToolTips::destroy()
{
    hide();
    State& s = state();
    delete s.label;
    s.label = nullptr;
    s.hideTimer = nullptr;
    s.text.clear();
}

} // namespace Window
