#include "window/ScreenPlacement.h"

#include "window/Subclass.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace Window {

namespace {

constexpr const char* keeperName = "ScreenPlacementKeeper";

// The frame the desktop last gave a window of the program that it did not
// maximise: the frame a window it has not framed yet will get. (A maximised
// window loses its side and bottom edges, so its frame is no guide.)
QMargins& rememberedFrame()
{
    static QMargins margins;
    return margins;
}

// The desktop's frame around a shown window; none while the window is
// hidden or its geometry is between two states (a frame never reaches
// inside the window).
QMargins ownFrameMargins(const QWidget* window)
{
    if (!window->isVisible())
        return {};
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    const QMargins margins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                           frame.bottom() - inner.bottom());
    if (margins.left() < 0 || margins.top() < 0 || margins.right() < 0 || margins.bottom() < 0)
        return {};
    return margins;
}

bool isFrameless(const QWidget* window)
{
    return window->windowFlags().testFlag(Qt::FramelessWindowHint);
}

bool placedByDesktop(const QWidget* window)
{
    return (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) != 0;
}

// The frame of a window the desktop framed, kept as the guess for the next
// window when the desktop did not maximise it.
QMargins noteFrame(const QWidget* window)
{
    const QMargins own = ownFrameMargins(window);
    if (!own.isNull() && !isFrameless(window) && !placedByDesktop(window))
        rememberedFrame() = own;
    return own;
}

// Watches one window: its platform window's show (after Qt sized and
// centred the widget, before the desktop maps it) and, while the desktop's
// frame is awaited, the moves and resizes that bring it.
class ScreenKeeper : public QObject {
public:
    explicit ScreenKeeper(QWidget* window) : QObject(window), window_(window)
    {
        setObjectName(keeperName);
        window->installEventFilter(this);
        watchPlatformWindow();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!window_)
            return false;
        if (watched == window_) {
            switch (event->type()) {
            case QEvent::WinIdChange:
                // A new platform window (made on the first show, or again
                // after a change of flags or parent).
                watchPlatformWindow();
                break;
            case QEvent::Move:
            case QEvent::Resize:
                if (frameAwaited_ && window_->isVisible() && !noteFrame(window_).isNull()) {
                    frameAwaited_ = false;
                    keepOnScreen(window_);
                }
                break;
            default:
                break;
            }
        } else if (watched == platformWindow_ && event->type() == QEvent::Show) {
            frameAwaited_ = !isFrameless(window_) && !placedByDesktop(window_) && noteFrame(window_).isNull();
            keepOnScreen(window_);
        }
        return false;
    }

private:
    void watchPlatformWindow()
    {
        QWindow* handle = window_->windowHandle();
        if (handle == platformWindow_)
            return;
        if (platformWindow_)
            platformWindow_->removeEventFilter(this);
        platformWindow_ = handle;
        if (handle)
            handle->installEventFilter(this);
    }

    QPointer<QWidget> window_;
    QPointer<QWindow> platformWindow_;
    // Shown before the desktop framed it: the frame that comes may differ
    // from the one expected.
    bool frameAwaited_ = false;
};

} // namespace

QMargins desktopFrameMargins(const QWidget* window)
{
    if (isFrameless(window))
        return {};
    const QMargins own = noteFrame(window);
    if (!own.isNull())
        return own;
    if (!rememberedFrame().isNull())
        return rememberedFrame();
    // Nothing framed but the main window yet: the frame it has, title bar
    // included.
    const QWidget* main = findMainWindow();
    if (!main || main == window)
        return {};
    return noteFrame(main);
}

QRect fitFrameInto(const QRect& frame, const QRect& area, const QSize& leastFrame)
{
    const int width = std::max(std::min(frame.width(), area.width()), leastFrame.width());
    const int height = std::max(std::min(frame.height(), area.height()), leastFrame.height());
    const int x = std::max(std::min(frame.x(), area.x() + area.width() - width), area.x());
    const int y = std::max(std::min(frame.y(), area.y() + area.height() - height), area.y());
    return QRect(x, y, width, height);
}

void keepOnScreen(QWidget* window)
{
    if (!window || !window->isWindow() || placedByDesktop(window))
        return;
    const QMargins margins = desktopFrameMargins(window);
    const bool framed = !ownFrameMargins(window).isNull();
    // The frame's corner is where the window was put (before the desktop
    // frames it, that is the window's own corner).
    const QRect frame(window->pos(), window->size().grownBy(margins));
    const QScreen* screen = QGuiApplication::screenAt(frame.center());
    if (!screen)
        screen = window->screen();
    if (!screen)
        return;
    const QSize frameExtra(margins.left() + margins.right(), margins.top() + margins.bottom());
    const QRect fitted = fitFrameInto(frame, screen->availableGeometry(), window->minimumSize() + frameExtra);
    // A window not framed yet is given its inner rectangle inside the frame
    // expected; should the desktop's frame differ, the window is checked
    // again once framed.
    if (fitted != frame || (!framed && !isFrameless(window)))
        window->setGeometry(fitted.marginsRemoved(margins));
}

void keepOnScreenWhenShown(QWidget* window)
{
    if (!window || window->findChild<QObject*>(keeperName, Qt::FindDirectChildrenOnly))
        return;
    new ScreenKeeper(window);
}

} // namespace Window
