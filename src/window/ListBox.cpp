#include "window/ListBox.h"

#include "event/EventService.h"
#include "system/Singleton.h"
#include "window/Subclass.h"
#include "window/WindowMouseService.h"

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <unordered_map>

namespace Window {

namespace {

constexpr int wheelScrollItems = 2;

class ListWindow;

struct State {
    QPointer<ListWindow> list;
    QPointer<QWidget> mainWindow;
    bool open = false;
    int selectIndex = -1;
    const void* owner = nullptr;
    // The opener's place on the screen: the wheel turned over it walks the
    // list, since the open popup takes the wheel wherever the pointer is.
    QRect opener;
    std::unordered_map<int, std::function<void()>> actions;
    bool registered = false;
    // The press that opened the list was held when it opened: its release
    // goes to the list, so the press ends when the list closes.
    bool openerPressHeld = false;
};

State& state()
{
    static State s;
    return s;
}

// The list window: a popup list whose pointer selects, whose click runs the
// selected item's action, and that closes when it loses the focus.
class ListWindow : public QListWidget {
public:
    ListWindow() : QListWidget(nullptr)
    {
        setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
        setObjectName("ListBox");
        setFrameStyle(QFrame::Box | QFrame::Plain);
        setLineWidth(2);
        setMouseTracking(true);
        viewport()->setMouseTracking(true);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setUniformItemSizes(true);
        // The press outside that closes the list is used up: it does not
        // reach what lies under the pointer as well.
        setAttribute(Qt::WA_NoMouseReplay);
    }

protected:
    // The pointer in the item area's coordinates, whichever of the list and
    // its item area received the event (a popup takes every mouse event).
    QPoint viewportPoint(const QMouseEvent* event) const
    {
        return viewport()->mapFromGlobal(event->globalPosition().toPoint());
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        QListWidgetItem* item = itemAt(viewportPoint(event));
        setCurrentRow(item ? row(item) : -1);
        if (!item)
            clearSelection();
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        // A press outside the list ends it (the popup gets presses anywhere);
        // the press itself is used up.
        if (!viewport()->rect().contains(viewportPoint(event))) {
            event->accept();
            ListBox::close();
            return;
        }
        if (event->button() != Qt::LeftButton) {
            event->accept();
            return;
        }
        ListBox::runSelected();
        if (!(event->modifiers() & Qt::ControlModifier))
            ListBox::close();
        event->accept();
    }

    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { mousePressEvent(event); }

    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape) {
            ListBox::close();
            return;
        }
        // Arrow keys move the selection without running an action.
        QListWidget::keyPressEvent(event);
    }

    // The popup takes the wheel wherever the pointer is; over the opener
    // each turn picks the next line and runs it: a turn away from the user
    // moves up, toward the user down. The list's own event handling passes
    // wheel events outside its item area on, so they are taken here.
    bool event(QEvent* event) override
    {
        // Presses outside the item area come to the list window itself,
        // where the scroll area's own handling would drop them unseen.
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
            mousePressEvent(static_cast<QMouseEvent*>(event));
            return true;
        }
        if (event->type() == QEvent::Wheel) {
            auto* wheel = static_cast<QWheelEvent*>(event);
            if (Window::state().opener.contains(wheel->globalPosition().toPoint())) {
                const int delta = wheel->angleDelta().y();
                if (delta != 0)
                    ListBox::moveSelection(delta > 0 ? -1 : 1);
                wheel->accept();
                return true;
            }
        }
        return QListWidget::event(event);
    }

    void wheelEvent(QWheelEvent* event) override
    {
        const int delta = event->angleDelta().y();
        QScrollBar* bar = verticalScrollBar();
        // Towards the user (negative delta) scrolls down.
        if (delta < 0)
            bar->setValue(bar->value() + wheelScrollItems);
        else if (delta > 0)
            bar->setValue(std::max(0, bar->value() - wheelScrollItems));
        event->accept();
    }

    void hideEvent(QHideEvent* event) override
    {
        QListWidget::hideEvent(event);
        if (ListBox::isOpen())
            ListBox::close();
    }

    void focusInEvent(QFocusEvent* event) override
    {
        // The list keeps "no selection" when it gains the focus (a plain
        // item view would make its first item current).
        QAbstractScrollArea::focusInEvent(event);
        viewport()->update();
    }

    void focusOutEvent(QFocusEvent* event) override
    {
        QListWidget::focusOutEvent(event);
        if (ListBox::isOpen() && event->reason() != Qt::PopupFocusReason)
            ListBox::close();
    }
};

} // namespace

QListWidget* ListBox::initialize()
{
    State& s = state();
    if (!s.list) {
        s.list = new ListWindow();
        s.list->setFont(QApplication::font());
        if (!s.registered) {
            if (auto* events = System::Singleton<Event::EventService>::instance()) {
                events->addListener<Event::EventList::AfterMainLoop>(nullptr, [] { ListBox::destroy(); });
                s.registered = true;
            }
        }
    }
    close();
    s.list->clear();
    s.actions.clear();
    s.selectIndex = -1;
    return s.list;
}

void ListBox::addItem(const std::wstring& text, std::function<void()> action, bool current)
{
    State& s = state();
    if (!s.list)
        initialize();
    s.list->addItem(QString::fromStdWString(text));
    const int index = s.list->count() - 1;
    s.actions[index] = std::move(action);
    if (current)
        s.selectIndex = index;
}

void ListBox::show(QWidget* parent, int x, int y, int width, int openerHeight, const void* owner)
{
    State& s = state();
    if (!s.list)
        initialize();
    if (s.open)
        return;
    s.open = true;
    s.owner = owner;
    WindowMouseService* mouse = WindowMouseService::instance();
    s.openerPressHeld = mouse && mouse->pressedReceiver && mouse->pressedReceiver->pressed;

    const QPoint point = parent ? parent->mapToGlobal(QPoint(x, y)) : QPoint(x, y);
    s.opener = QRect(point, QSize(width, openerHeight));

    const int count = s.list->count();
    const int itemHeight = count > 0 ? s.list->sizeHintForRow(0) : 0;
    QWidget* mainWindow = s.mainWindow ? s.mainWindow.data() : findMainWindow();
    const int mainHeight = mainWindow ? mainWindow->frameGeometry().height() : 0;
    const int limit = std::max(minimumHeightLimit, mainHeight / 4);
    const int height = std::min(limit, count * itemHeight) + borderHeight;

    // Above the point when the list under the opener would pass the bottom
    // of the screen, else right under the opener.
    const QScreen* screen = QGuiApplication::screenAt(point);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect desktop = screen ? screen->virtualGeometry() : QRect(0, 0, 1920, 1080);
    const int screenBottom = desktop.y() + desktop.height();
    const int top = point.y() + height + openerHeight > screenBottom ? point.y() - height : point.y() + openerHeight;

    s.list->setGeometry(point.x(), top, width, height);
    s.list->doItemsLayout();
    if (s.selectIndex >= 0 && s.selectIndex < count) {
        s.list->setCurrentRow(s.selectIndex);
        s.list->scrollToItem(s.list->item(s.selectIndex), QAbstractItemView::PositionAtTop);
    } else {
        s.list->setCurrentRow(-1);
    }
    s.list->show();
    s.list->setFocus(Qt::PopupFocusReason);
}

void ListBox::close()
{
    State& s = state();
    if (!s.open)
        return;
    s.open = false;
    s.opener = QRect();
    if (s.list) {
        s.list->hide();
        s.list->clear();
    }
    s.actions.clear();
    s.selectIndex = 0;
    // The opener's press ends as the capture goes: it is drawn released and
    // the pointer and wheel reach the windows again at once.
    if (s.openerPressHeld) {
        s.openerPressHeld = false;
        if (WindowMouseService* mouse = WindowMouseService::instance())
            mouse->releaseCapture();
    }
}

void ListBox::runSelected()
{
    State& s = state();
    if (!s.open || !s.list)
        return;
    const int index = s.list->currentRow();
    if (index < 0)
        return;
    auto found = s.actions.find(index);
    if (found != s.actions.end() && found->second) {
        // The action may empty the list; run a copy.
        std::function<void()> action = found->second;
        action();
    }
}

void ListBox::moveSelection(int delta)
{
    State& s = state();
    if (!s.open || !s.list)
        return;
    const int current = s.list->currentRow();
    int index = current >= 0 ? current + delta : current;
    index = std::max(0, std::min(index, s.list->count() - 1));
    s.list->setCurrentRow(index);
    runSelected();
}

bool ListBox::isOpen()
{
    return state().open;
}

bool ListBox::isOpenFor(const void* owner)
{
    return state().open && state().owner == owner;
}

void ListBox::setMainWindow(QWidget* window)
{
    state().mainWindow = window;
}

QListWidget* ListBox::window()
{
    return state().list;
}

void ListBox::destroy()
{
    close();
    delete state().list;
    state().list = nullptr;
}

} // namespace Window
