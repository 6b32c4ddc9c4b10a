#pragma once

#include <QAbstractNativeEventFilter>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QWindow>

#include <functional>
#include <optional>

// The frame an X11 window manager draws around a top-level window of ours,
// as the window manager announces it on the window itself (the EWMH
// property _NET_FRAME_EXTENTS: left, right, top and bottom widths), and the
// notice that the announcement changed. A window manager announces the frame
// when it frames the window, and, asked before the window is mapped, the
// frame it will give it. Where there is no such announcement (the offscreen
// platform, Wayland, an X server without a window manager that makes it),
// nothing is announced and nothing is noticed. Main thread only.
namespace Platform::Desktop {

// The frame announced for the window: the one it has, or the one it will
// get. Empty when nothing is announced.
std::optional<QMargins> announcedFrame(const QWindow* window);

// Asks the window manager to announce, before the window is mapped, the
// frame it will give it; the answer comes later, as a change of the
// announcement. The window's platform window must exist.
void requestFrameAnnouncement(const QWindow* window);

// Runs `changed` (queued, on the main thread) each time the window manager
// announces a new frame for the window, for as long as this object and the
// window live. The window's platform window may be made and remade meanwhile.
class FrameAnnouncementWatch : public QAbstractNativeEventFilter {
public:
    FrameAnnouncementWatch(QWindow* window, std::function<void()> changed);
    ~FrameAnnouncementWatch() override;
    FrameAnnouncementWatch(const FrameAnnouncementWatch&) = delete;
    FrameAnnouncementWatch& operator=(const FrameAnnouncementWatch&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    QPointer<QWindow> window_;
    std::function<void()> changed_;
    // The receiver of the queued calls: they are dropped with it.
    QObject context_;
};

} // namespace Platform::Desktop
