#include "platform/desktop/FrameExtents.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace Platform::Desktop {

namespace {

// The announcement holds four widths: left, right, top, bottom.
constexpr uint32_t frameWidthCount = 4;
constexpr uint8_t propertyFormat32 = 32;
// The high bit of an event's type marks one sent by another client.
constexpr uint8_t sentEventBit = 0x80;

xcb_connection_t* connection()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return nullptr;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

// The atoms, looked up once for each connection (an application made again
// in one process has a connection of its own).
struct Atoms {
    xcb_connection_t* connection = nullptr;
    xcb_atom_t frameExtents = XCB_ATOM_NONE;
    xcb_atom_t requestFrameExtents = XCB_ATOM_NONE;
};

xcb_atom_t internAtom(xcb_connection_t* c, const char* name)
{
    const Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

const Atoms* atoms()
{
    static Atoms known;
    xcb_connection_t* c = connection();
    if (!c)
        return nullptr;
    if (known.connection != c) {
        known.connection = c;
        known.frameExtents = internAtom(c, "_NET_FRAME_EXTENTS");
        known.requestFrameExtents = internAtom(c, "_NET_REQUEST_FRAME_EXTENTS");
    }
    return known.frameExtents != XCB_ATOM_NONE ? &known : nullptr;
}

// The window's X id, without making a platform window it does not have.
xcb_window_t nativeId(const QWindow* window)
{
    if (!window || !window->handle())
        return XCB_WINDOW_NONE;
    return static_cast<xcb_window_t>(window->winId());
}

} // namespace

std::optional<QMargins> announcedFrame(const QWindow* window)
{
    const Atoms* known = atoms();
    const xcb_window_t id = nativeId(window);
    if (!known || id == XCB_WINDOW_NONE)
        return std::nullopt;
    xcb_connection_t* c = known->connection;
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, id, known->frameExtents, XCB_ATOM_CARDINAL, 0, frameWidthCount), nullptr));
    if (!reply || reply->type != XCB_ATOM_CARDINAL || reply->format != propertyFormat32 ||
        xcb_get_property_value_length(reply.get()) != static_cast<int>(frameWidthCount * sizeof(uint32_t)))
        return std::nullopt;
    const auto* widths = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    // Widths past any screen are no frame: the announcement is not trusted
    // further than that.
    constexpr uint32_t widestFrame = 4096;
    for (uint32_t i = 0; i < frameWidthCount; ++i)
        if (widths[i] > widestFrame)
            return std::nullopt;
    return QMargins(static_cast<int>(widths[0]), static_cast<int>(widths[2]), static_cast<int>(widths[1]),
                    static_cast<int>(widths[3]));
}

void requestFrameAnnouncement(const QWindow* window)
{
    const Atoms* known = atoms();
    const xcb_window_t id = nativeId(window);
    if (!known || id == XCB_WINDOW_NONE || known->requestFrameExtents == XCB_ATOM_NONE)
        return;
    xcb_connection_t* c = known->connection;
    const Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr));
    if (!geometry)
        return;
    // The request goes to the root window, where the window manager listens.
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = propertyFormat32;
    request.window = id;
    request.type = known->requestFrameExtents;
    xcb_send_event(c, 0, geometry->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&request));
    xcb_flush(c);
}

FrameAnnouncementWatch::FrameAnnouncementWatch(QWindow* window, std::function<void()> changed)
    : window_(window), changed_(std::move(changed))
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installNativeEventFilter(this);
}

// The base's destructor takes the filter off the application.
FrameAnnouncementWatch::~FrameAnnouncementWatch() = default;

bool FrameAnnouncementWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (!window_ || eventType != "xcb_generic_event_t" || !message)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & ~sentEventBit) != XCB_PROPERTY_NOTIFY)
        return false;
    const auto* notice = static_cast<const xcb_property_notify_event_t*>(message);
    const Atoms* known = atoms();
    if (!known || notice->atom != known->frameExtents || notice->window != nativeId(window_))
        return false;
    // Later, once the platform has taken the same notice: what it reports of
    // the window's frame is then up to date too.
    QMetaObject::invokeMethod(&context_, [this] { changed_(); }, Qt::QueuedConnection);
    return false;
}

} // namespace Platform::Desktop
