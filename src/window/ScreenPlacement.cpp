#include "window/ScreenPlacement.h"

#include "window/Subclass.h"

#include "platform/desktop/FrameExtents.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <memory>
#include <optional>

namespace Window {

namespace {

constexpr const char* keeperName = "ScreenPlacementKeeper";

// A window of a fixed size may get a narrower frame than one the user can
// resize (a window manager leaves the resize handle off it).
bool fixedSize(const QWidget* window)
{
    return window->minimumSize() == window->maximumSize();
}

// The frames the desktop last gave a window of the program that it did not
// maximise, one for windows that can be resized and one for windows of a
// fixed size: the frame a window it has not framed yet will get. (A
// maximised window loses its side and bottom edges, so its frame is no
// guide.)
struct RememberedFrames {
    QMargins resizable;
    QMargins fixed;
};

RememberedFrames& rememberedFrames()
{
    static RememberedFrames frames;
    return frames;
}

// The desktop's frame around a shown window, as the platform window reports
// it now (the widget's own copy follows only with the next move or
// resize); none while the window is hidden or its geometry is between two
// states (a frame never reaches inside the window).
QMargins ownFrameMargins(const QWidget* window)
{
    const QWindow* handle = window->windowHandle();
    if (!window->isVisible() || !handle || !handle->handle())
        return {};
    const QMargins margins = handle->frameMargins();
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
// window of its sort when the desktop did not maximise it.
QMargins noteFrame(const QWidget* window)
{
    const QMargins own = ownFrameMargins(window);
    if (!own.isNull() && !isFrameless(window) && !placedByDesktop(window))
        (fixedSize(window) ? rememberedFrames().fixed : rememberedFrames().resizable) = own;
    return own;
}

// Watches one window: its platform window's show (after Qt sized and
// centred the widget, before the desktop maps it), the desktop's
// announcement of the frame it gives the window and, while the desktop's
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
            case QEvent::WindowStateChange:
                // Back from maximised: the place it was to have is taken
                // now that the desktop no longer places it.
                if (wantedCorner_ && window_->isVisible() && !placedByDesktop(window_))
                    keepOnScreen(window_);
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

    // Where the frame's corner is to be, until the window's own frame is
    // known and the window has been put for it.
    const std::optional<QPoint>& wantedCorner() const { return wantedCorner_; }
    void setWantedCorner(std::optional<QPoint> corner) { wantedCorner_ = corner; }
    // Whether the window was put for a frame expected (rather than for no
    // frame) while its own was not known.
    bool placedForFrame() const { return placedForFrame_; }
    void setPlacedForFrame(bool expected) { placedForFrame_ = expected; }

private:
    void watchPlatformWindow()
    {
        QWindow* handle = window_->windowHandle();
        if (handle == platformWindow_)
            return;
        if (platformWindow_)
            platformWindow_->removeEventFilter(this);
        platformWindow_ = handle;
        frameWatch_.reset();
        if (!handle)
            return;
        handle->installEventFilter(this);
        if (isFrameless(window_))
            return;
        frameWatch_ = std::make_unique<Platform::Desktop::FrameAnnouncementWatch>(handle, [this] { frameAnnounced(); });
        // Made before it shows: the desktop can say now what frame it will
        // give the window, so that the window is put where it fits, frame
        // included, the first time it shows.
        if (handle->handle() && !window_->isVisible())
            Platform::Desktop::requestFrameAnnouncement(handle);
    }

    // The desktop framed the shown window, or changed its frame: the window
    // comes back inside the screen should the frame reach out of it. (The
    // frame may differ from the one the window was placed for: the desktop
    // had not said, or gives this window another than the program's
    // others.)
    void frameAnnounced()
    {
        if (!window_ || !window_->isVisible() || placedByDesktop(window_))
            return;
        // Nothing to go by while the platform does not report the frame.
        if (noteFrame(window_).isNull())
            return;
        frameAwaited_ = false;
        keepOnScreen(window_);
    }

    QPointer<QWidget> window_;
    QPointer<QWindow> platformWindow_;
    std::unique_ptr<Platform::Desktop::FrameAnnouncementWatch> frameWatch_;
    // Shown before the desktop framed it: the frame that comes may differ
    // from the one expected.
    bool frameAwaited_ = false;
    std::optional<QPoint> wantedCorner_;
    bool placedForFrame_ = true;
};

ScreenKeeper* keeperOf(const QWidget* window)
{
    return static_cast<ScreenKeeper*>(window->findChild<QObject*>(keeperName, Qt::FindDirectChildrenOnly));
}

} // namespace

QMargins desktopFrameMargins(const QWidget* window)
{
    if (isFrameless(window))
        return {};
    const QMargins own = noteFrame(window);
    if (!own.isNull())
        return own;
    // Asked before the window shows, the desktop says what frame it will
    // give this very window.
    if (const auto announced = Platform::Desktop::announcedFrame(window->windowHandle());
        announced && !announced->isNull())
        return *announced;
    const RememberedFrames& remembered = rememberedFrames();
    const QMargins& sameSort = fixedSize(window) ? remembered.fixed : remembered.resizable;
    const QMargins& otherSort = fixedSize(window) ? remembered.resizable : remembered.fixed;
    if (!sameSort.isNull())
        return sameSort;
    if (!otherSort.isNull())
        return otherSort;
    // Nothing framed but the main window yet: the frame it has, title bar
    // included, unless the desktop maximised it (no side or bottom edges
    // then). Without any guess the window is placed as it is and checked
    // again once framed.
    const QWidget* main = findMainWindow();
    if (!main || main == window || placedByDesktop(main))
        return {};
    return noteFrame(main);
}

QPoint frameCorner(const QWidget* window)
{
    const QMargins margins = ownFrameMargins(window);
    if (margins.isNull())
        return window->pos();
    return window->geometry().topLeft() - QPoint(margins.left(), margins.top());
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
    ScreenKeeper* keeper = keeperOf(window);
    std::optional<QPoint> wanted = keeper ? keeper->wantedCorner() : std::nullopt;
    if (wanted && !framed && !isFrameless(window))
        keeper->setPlacedForFrame(!margins.isNull());
    // Put before it showed with no frame expected at all, the window stays
    // where it showed, as a window manager that frames it later leaves it.
    if (wanted && framed && !keeper->placedForFrame())
        wanted.reset();
    // The frame's corner: where it is to be while the window's own frame is
    // awaited; around the window where the desktop framed it; before that,
    // where the window was put (its own corner then).
    const QPoint corner = wanted                ? *wanted
                          : framed ? window->geometry().topLeft() - QPoint(margins.left(), margins.top())
                                   : window->pos();
    const QRect frame(corner, window->size().grownBy(margins));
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
    if (fitted != frame || (!framed && !isFrameless(window)) || wanted)
        window->setGeometry(fitted.marginsRemoved(margins));
    // Put for its own frame: the place is taken.
    if (keeper && (framed || isFrameless(window)))
        keeper->setWantedCorner(std::nullopt);
}

void keepOnScreenWhenShown(QWidget* window)
{
    if (!window || keeperOf(window))
        return;
    new ScreenKeeper(window);
}

void placeFrameAt(QWidget* window, const QPoint& corner)
{
    if (!window || !window->isWindow())
        return;
    keepOnScreenWhenShown(window);
    keeperOf(window)->setWantedCorner(corner);
    // A maximised window keeps the place to come back to.
    if (placedByDesktop(window))
        return;
    keepOnScreen(window);
}

} // namespace Window
