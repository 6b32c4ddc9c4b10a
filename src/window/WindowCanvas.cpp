#include "window/WindowCanvas.h"

#include "window/ScreenPlacement.h"
#include "window/Shortcut.h"

#include "window/VirtualKey.h"
#include "window/WindowProc.h"

#include "platform/desktop/FrameExtents.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QFocusEvent>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>

namespace Window {

namespace {

// How long the pointer must rest before the hover notice, in ms.
constexpr int hoverTime = 400;

std::vector<WindowCanvas*>& canvases()
{
    static std::vector<WindowCanvas*> list;
    return list;
}

} // namespace

uintptr_t mouseKeys(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    uintptr_t keys = 0;
    if (buttons & Qt::LeftButton)
        keys |= MouseKey::LeftButton;
    if (buttons & Qt::RightButton)
        keys |= MouseKey::RightButton;
    if (buttons & Qt::MiddleButton)
        keys |= MouseKey::MiddleButton;
    if (modifiers & Qt::ShiftModifier)
        keys |= MouseKey::Shift;
    if (modifiers & Qt::ControlModifier)
        keys |= MouseKey::Control;
    return keys;
}

WindowCanvas::WindowCanvas(QWidget* frame) : QWidget(frame)
{
    canvases().push_back(this);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_InputMethodEnabled, true);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    hoverTimer_.setSingleShot(true);
    hoverTimer_.setInterval(hoverTime);
    QObject::connect(&hoverTimer_, &QTimer::timeout, this, [this] { sendMessage(Message::MouseHover); });
    window()->installEventFilter(this);
}

WindowCanvas::~WindowCanvas()
{
    auto& list = canvases();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

const std::vector<WindowCanvas*>& WindowCanvas::all()
{
    return canvases();
}

intptr_t WindowCanvas::sendMessage(WindowMessage& message)
{
    message.window = this;
    return commonWindowProc(message);
}

intptr_t WindowCanvas::sendMessage(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    WindowMessage record{this, message, wParam, lParam, {}};
    return commonWindowProc(record);
}

void WindowCanvas::resizeSurface(int width, int height)
{
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (surface_.width() == width && surface_.height() == height)
        return;
    surface_ = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    surface_.fill(Qt::black);
    valid_ = false;
}

void WindowCanvas::present()
{
    if (!painting_)
        update();
}

void WindowCanvas::destroyWindow()
{
    if (destroyed_)
        return;
    destroyed_ = true;
    hoverTimer_.stop();
    window()->hide();
    sendMessage(Message::Destroy);
}

bool WindowCanvas::hasKeyboardFocus() const
{
    return hasFocus();
}

void WindowCanvas::takeKeyboardFocus()
{
    setFocus(Qt::OtherFocusReason);
}

void WindowCanvas::setInputMethodEnabled(bool enabled)
{
    setAttribute(Qt::WA_InputMethodEnabled, enabled);
}

void WindowCanvas::raiseToForeground()
{
    if (!window()->isActiveWindow())
        window()->activateWindow();
}

void WindowCanvas::trackMouse(bool track)
{
    if (track)
        hoverTimer_.start();
    else
        hoverTimer_.stop();
}

void WindowCanvas::setMinimumTrackingSize(int width, int height)
{
    window()->setMinimumSize(width, height);
}

bool WindowCanvas::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != window())
        return false;
    switch (event->type()) {
    case QEvent::Close:
        // The procedure decides; the default one destroys the window.
        event->ignore();
        if (!destroyed_)
            sendMessage(Message::Close);
        return true;
    case QEvent::Move:
        sendPosition(true, false);
        return false;
    case QEvent::Resize:
        sendPosition(false, true);
        return false;
    case QEvent::WindowStateChange:
        sendPosition(true, true);
        return false;
    case QEvent::WinIdChange:
        watchFrame();
        return false;
    case QEvent::ActivationChange:
        sendMessage(Message::Activate, window()->isActiveWindow() ? 1 : 0);
        return false;
    default:
        return false;
    }
}

void WindowCanvas::sendPosition(bool moved, bool sized)
{
    QWidget* top = window();
    // The frame's corner, as a window system reports a window's place and
    // takes it back when the window is made; the size is the window's own,
    // the frame left out (Qt sizes a window so).
    const QPoint corner = frameCorner(top);
    WindowPosition position{corner.x(), corner.y(), top->width(), top->height(), 0};
    if (!moved)
        position.flags |= WindowPosition::noMove;
    if (!sized)
        position.flags |= WindowPosition::noSize;
    sendMessage(Message::WindowPosChanged, 0, reinterpret_cast<intptr_t>(&position));
}

void WindowCanvas::watchFrame()
{
    QWindow* handle = window()->windowHandle();
    frameWatch_.reset();
    if (!handle)
        return;
    // The desktop frames the window after it shows, or changes its frame,
    // without moving the window itself: the frame's corner moved all the
    // same.
    frameWatch_ = std::make_unique<Platform::Desktop::FrameAnnouncementWatch>(handle, [this] {
        if (window()->isVisible() && !destroyed_)
            sendPosition(true, false);
    });
}

void WindowCanvas::paintEvent(QPaintEvent*)
{
    painting_ = true;
    if (!valid_ || surface_.size() != size()) {
        resizeSurface(width(), height());
        sendMessage(Message::Paint);
    }
    painting_ = false;
    QPainter painter(this);
    // The picture is the window's whole content: it replaces what the window
    // showed before instead of being blended over it, so that no pixel the
    // picture leaves transparent shows an older picture (or, after a resize,
    // memory of another row length) through it.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, surface_);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    composition_.paint(painter, palette());
}

void WindowCanvas::resizeEvent(QResizeEvent*)
{
    valid_ = false;
    sendMessage(Message::Size, 0, makePointParam(width(), height()));
}

void WindowCanvas::sendPress(QMouseEvent* event)
{
    const VirtualKey::EventModifiers held(event->modifiers());
    const QPoint at = event->position().toPoint();
    const uintptr_t keys = mouseKeys(event->buttons(), event->modifiers());
    if (event->button() == Qt::LeftButton)
        sendMessage(Message::LButtonDown, keys, makePointParam(at.x(), at.y()));
    else if (event->button() == Qt::RightButton)
        sendMessage(Message::RButtonDown, keys, makePointParam(at.x(), at.y()));
}

void WindowCanvas::mousePressEvent(QMouseEvent* event)
{
    sendPress(event);
}

void WindowCanvas::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The procedures see every click as a press and find double clicks
    // themselves.
    sendPress(event);
}

void WindowCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    const VirtualKey::EventModifiers held(event->modifiers());
    const QPoint at = event->position().toPoint();
    const uintptr_t keys = mouseKeys(event->buttons(), event->modifiers());
    if (event->button() == Qt::LeftButton)
        sendMessage(Message::LButtonUp, keys, makePointParam(at.x(), at.y()));
    else if (event->button() == Qt::RightButton)
        sendMessage(Message::RButtonUp, keys, makePointParam(at.x(), at.y()));
}

void WindowCanvas::mouseMoveEvent(QMouseEvent* event)
{
    const VirtualKey::EventModifiers held(event->modifiers());
    const QPoint at = event->position().toPoint();
    sendMessage(Message::MouseMove, mouseKeys(event->buttons(), event->modifiers()), makePointParam(at.x(), at.y()));
}

void WindowCanvas::wheelEvent(QWheelEvent* event)
{
    const VirtualKey::EventModifiers held(event->modifiers());
    const QPoint global = event->globalPosition().toPoint();
    int delta = event->angleDelta().y();
    if (delta == 0)
        delta = event->angleDelta().x();
    sendMessage(Message::MouseWheel, makeWheelParam(delta, mouseKeys(event->buttons(), event->modifiers())),
                makePointParam(global.x(), global.y()));
    event->accept();
}

void WindowCanvas::leaveEvent(QEvent*)
{
    hoverTimer_.stop();
    sendMessage(Message::MouseLeave);
}

namespace {

// The bits of a letter that make its control character.
constexpr char16_t controlCharacterMask = 0x1F;

} // namespace

void WindowCanvas::keyPressEvent(QKeyEvent* event)
{
    KeyPress press;
    press.key = VirtualKey::fromQtKey(event->key(), event->modifiers());
    press.qtKey = event->key();
    press.modifiers = event->modifiers();
    press.text = event->text().toStdU16String();
    event->accept();
    if (event->isAutoRepeat()) {
        // Handled once the input that has arrived by now is delivered: a
        // repeat arriving behind it finds it still queued.
        queuedKeys_.push_back(std::move(press));
        if (!queuedKeysPosted_) {
            queuedKeysPosted_ = true;
            QMetaObject::invokeMethod(this, [this] { sendQueuedKeys(); }, Qt::QueuedConnection);
        }
        return;
    }
    sendQueuedKeys();
    sendKeyPress(press);
}

bool WindowCanvas::isKeyDownQueued(int32_t virtualKey) const
{
    return std::any_of(queuedKeys_.begin(), queuedKeys_.end(),
                       [virtualKey](const KeyPress& press) { return press.key == virtualKey; });
}

void WindowCanvas::sendQueuedKeys()
{
    queuedKeysPosted_ = false;
    while (!queuedKeys_.empty()) {
        const KeyPress press = std::move(queuedKeys_.front());
        queuedKeys_.pop_front();
        sendKeyPress(press);
    }
}

void WindowCanvas::sendKeyPress(const KeyPress& press)
{
    const int32_t key = press.key;
    VirtualKey::noteKey(key, true);
    const Qt::KeyboardModifiers modifiers = press.modifiers;
    const VirtualKey::EventModifiers held(VirtualKey::modifiersAfterKey(press.qtKey, modifiers, true));
    // Alt without Ctrl, and F10, are system keys.
    const bool system = (modifiers.testFlag(Qt::AltModifier) && !modifiers.testFlag(Qt::ControlModifier)) ||
                        key == VirtualKey::F10;
    ShortcutManager::charMessagesDiscarded = false;
    if (key != 0)
        sendMessage(system ? Message::SysKeyDown : Message::KeyDown, static_cast<uintptr_t>(key));
    // A key the receiver consumed types nothing.
    if (ShortcutManager::charMessagesDiscarded) {
        ShortcutManager::charMessagesDiscarded = false;
        return;
    }
    std::u16string text = press.text;
    // Shift+Tab arrives as its own key without a text; like Tab it types the
    // tab character, which walks a group of fields backwards with Shift held.
    if (press.qtKey == Qt::Key_Backtab && text.empty() &&
        !modifiers.testAnyFlags(Qt::ControlModifier | Qt::AltModifier))
        text.push_back(u'\t');
    // Ctrl with a letter types its control character (Ctrl+A is 1), as the
    // system keyboard does; some platforms report the plain letter.
    if (modifiers.testFlag(Qt::ControlModifier) && !modifiers.testFlag(Qt::AltModifier) && text.size() == 1 &&
        ((text[0] >= u'a' && text[0] <= u'z') || (text[0] >= u'A' && text[0] <= u'Z')))
        text[0] = static_cast<char16_t>(text[0] & controlCharacterMask);
    for (char16_t c : text) {
        if (c == 0x7F)
            continue; // Delete has no character
        sendMessage(system ? Message::SysChar : Message::Char, c);
    }
}

void WindowCanvas::keyReleaseEvent(QKeyEvent* event)
{
    if (event->isAutoRepeat())
        return;
    // The presses before the release are handled before it.
    sendQueuedKeys();
    const int32_t key = VirtualKey::fromQtKey(event->key(), event->modifiers());
    VirtualKey::noteKey(key, false);
    const VirtualKey::EventModifiers held(VirtualKey::modifiersAfterKey(event->key(), event->modifiers(), false));
    if (key != 0) {
        const bool system = event->modifiers().testFlag(Qt::AltModifier) || key == VirtualKey::Menu;
        sendMessage(system ? Message::SysKeyUp : Message::KeyUp, static_cast<uintptr_t>(key));
    }
    event->accept();
}

void WindowCanvas::focusOutEvent(QFocusEvent* event)
{
    // A menu opening over the window does not take the focus from its
    // receiver.
    if (event->reason() == Qt::PopupFocusReason)
        return;
    composing_ = false;
    if (composition_.clear())
        update();
    sendMessage(Message::KillFocus);
}

void WindowCanvas::setCompositionWindow(const QRect& caret, const QRect& area)
{
    const bool moved = caret != composition_.caret() || area != composition_.area();
    composition_.setWindow(caret, area);
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle | Qt::ImAnchorRectangle);
    if (moved && !composition_.isEmpty())
        update();
}

void WindowCanvas::setCompositionFont(const std::wstring& family, int pixelHeight)
{
    if (!composition_.setFont(family, pixelHeight))
        return;
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImFont);
    if (!composition_.isEmpty())
        update();
}

QVariant WindowCanvas::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImCursorRectangle:
    case Qt::ImAnchorRectangle:
        return composition_.caret();
    case Qt::ImInputItemClipRectangle:
        return composition_.area();
    case Qt::ImFont:
        return composition_.font();
    default:
        return QWidget::inputMethodQuery(query);
    }
}

void WindowCanvas::inputMethodEvent(QInputMethodEvent* event)
{
    if (!event->preeditString().isEmpty() && !composing_) {
        composing_ = true;
        sendMessage(Message::ImeStartComposition);
    }
    if (!event->commitString().isEmpty()) {
        composing_ = false;
        WindowMessage message{this, Message::ImeComposition, 0, 0, event->commitString().toStdWString()};
        sendMessage(message);
    } else if (event->preeditString().isEmpty()) {
        composing_ = false;
    }
    // The window shows what is being composed over its picture.
    if (composition_.update(*event))
        update();
    event->accept();
}

bool WindowCanvas::sendDrag(uint32_t message, QDropEvent* event)
{
    const VirtualKey::EventModifiers held(event->modifiers());
    const QPoint global = mapToGlobal(event->position().toPoint());
    dropRecord_.x = global.x();
    dropRecord_.y = global.y();
    dropRecord_.accepted = false;
    sendMessage(message, 0, reinterpret_cast<intptr_t>(&dropRecord_));
    return dropRecord_.accepted;
}

void WindowCanvas::dragEnterEvent(QDragEnterEvent* event)
{
    // Only file lists are understood; anything else is refused quietly.
    dropRecord_.files.clear();
    const QMimeData* data = event->mimeData();
    if (!data || !data->hasUrls()) {
        event->ignore();
        return;
    }
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            dropRecord_.files.push_back(url.toLocalFile().toStdWString());
    }
    if (dropRecord_.files.empty()) {
        event->ignore();
        return;
    }
    // The enter is taken so that moves follow; the action says whether the
    // files may be dropped here.
    event->accept();
    event->setDropAction(sendDrag(Message::DragOver, event) ? Qt::CopyAction : Qt::IgnoreAction);
}

void WindowCanvas::dragMoveEvent(QDragMoveEvent* event)
{
    if (sendDrag(Message::DragOver, event)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void WindowCanvas::dragLeaveEvent(QDragLeaveEvent*)
{
    dropRecord_.files.clear();
    sendMessage(Message::DragLeave);
}

void WindowCanvas::dropEvent(QDropEvent* event)
{
    if (sendDrag(Message::Drop, event)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
    dropRecord_.files.clear();
    sendMessage(Message::DragLeave);
}

bool WindowCanvas::focusNextPrevChild(bool)
{
    // Tab is an ordinary key for the program's own controls.
    return false;
}

} // namespace Window
