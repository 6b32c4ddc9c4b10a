/*
 * Lays out the panels docked in the main window, whose places are kept as fractions of the main
 * area and become pixels for drawing and hit testing. A resize or a layout update leads to
 * layoutClients, which first makes the fractions fill the area without gaps, then places and
 * paints the panels. The pointer handlers find the separator under the pointer, gather the panels
 * along its line in dragSet and move the edge they share; findSeparator and extendSeparator must
 * both succeed before a drag starts. When a panel comes or goes, other methods rescale its
 * neighbours' fractions. The service also makes the main window and records its placement.
 */
#include "window/WindowService.h"

#include "edit/ApplicationState.h"
#include "edit/EditService.h"
#include "event/EventService.h"
#include "setting/StyleValue.h"
#include "system/GlobalSetting.h"
#include "system/Singleton.h"
#include "window/DockLayoutMemory.h"
#include "window/LoopException.h"
#include "window/ProgramIcon.h"
#include "window/WindowCanvas.h"
#include "window/WindowClient.h"
#include "window/WindowFloating.h"
#include "window/WindowGroupTab.h"
#include "window/WindowMenu.h"
#include "window/WindowMouseService.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Window {

namespace {

// Set by the constructor and cleared by the destructor, so instance() gives nullptr while no
// service exists.
WindowService* current = nullptr;

// Two edges are the same line when they differ by less than this.
constexpr float edgeTolerance = 1e-4f;
// A pane keeps at least this many pixels while a separator is dragged.
constexpr float minimumPaneExtent = 24.0f;
constexpr int32_t mainMinimumSize = 256;
// Stands in for the extent of a panel or area that has collapsed to nothing, so that sums and
// extents used as divisors stay above zero.
constexpr float minimumShare = 0.001f;
// A panel opening an area takes at most this share of its neighbour's extent.
constexpr float largestShareTaken = 0.5f;
// Given to a hidden panel in the separator search, so that it sorts behind the shown ones and
// fails the distance limit.
constexpr int32_t farDistance = 65536;

// Indexes into a client's edges. The low edges have the smaller numbers, and extendSeparator tells
// its walking direction from that.
enum Edge { EdgeLeft = 0, EdgeTop = 1, EdgeRight = 2, EdgeBottom = 3 };

// Main windows left standing on purpose when the service goes after a fault
// or for a restart: the process ends soon after, and tearing the window down
// in that state is not worth the risk. They stay listed here so that they
// remain owned for the rest of the process instead of being lost; the list
// itself is never destroyed, so it outlives the static destructors too.
// Main thread.
std::vector<QMainWindow*>& windowsKeptToTheEnd()
{
    static auto* windows = new std::vector<QMainWindow*>();
    return *windows;
}

// Panels of the side columns lie one above the other; those of the other areas lie side by side.
bool stacksVertically(int32_t area)
{
    return area == AreaLeft || area == AreaRight;
}

} // namespace

WindowService* WindowService::instance()
{
    return current;
}

WindowService::WindowService() : WindowMouse(nullptr, &rectangle, 0)
{
    // Set first, so that code reached while the window is being made already finds the service
    // through instance().
    current = this;
    placementSection.load(System::GlobalSetting::get());
    placementBinding_.emplace(placementSection, System::GlobalSetting::get());
    createWindowManager();
    hostWindow = mainWindow;
}

WindowService::~WindowService()
{
    placementBinding_.reset();
    DockLayoutMemory::mainLayout().clear();
    footer_.reset();
    // The mouse service can still be there, so its pointer to the window is cleared, but only
    // while it names the window that goes now.
    if (WindowMouseService* mouse = WindowMouseService::instance()) {
        if (mouse->window == mainWindow)
            mouse->window = nullptr;
    }
    target.reset();
    const bool keepWindow = Edit::applicationFlags().crash || Edit::applicationFlags().restart;
    if (mainWindow) {
        // With the hook gone, messages sent during the teardown end in defaultWindowProc and do
        // not come back into this half-destroyed object.
        mainWindow->setHook(nullptr);
        if (!keepWindow) {
            mainWindow->destroyWindow();
            delete frame_;
        } else if (frame_) {
            windowsKeptToTheEnd().push_back(frame_);
        }
    }
    mainWindow = nullptr;
    frame_ = nullptr;
    if (current == this)
        current = nullptr;
}

void WindowService::createWindowManager()
{
    frame_ = new QMainWindow();
    frame_->setWindowTitle(QString::fromStdWString(title));
    frame_->setWindowIcon(programIcon());
    // QMainWindow makes its menu bar on the first call, so the bar is already part of the frame
    // when the size is set.
    frame_->menuBar();
    mainWindow = new WindowCanvas(frame_);
    mainWindow->setMainWindow(true);
    frame_->setCentralWidget(mainWindow);
    mainWindow->setHook(this);
    mainWindow->setMinimumTrackingSize(mainMinimumSize, mainMinimumSize);
    if (WindowMouseService* mouse = WindowMouseService::instance()) {
        mouse->window = mainWindow;
        mouse->defaultCursor = &MouseCursor::arrow;
        mouse->currentCursor = &MouseCursor::arrow;
    }
    // Copied before the frame is touched: moving, resizing or showing it can bring position
    // messages to onWindowPosChanged, which writes these same fields.
    const int32_t x = placementX, y = placementY, w = placementWidth, h = placementHeight;
    const bool zoom = placementZoom != 0;
    // The frame's corner goes where it was saved from (a move before the
    // first show places the frame, not the inside); the size is the inner
    // one, as it was saved.
    frame_->move(x, y);
    frame_->resize(w, h);
    // Made before the window is shown, because paint and the layout return at once without a
    // target.
    createRenderTarget(mainWindow);
    footer_ = std::make_unique<WindowFooter>(*this);
    // The plain size was set above even for a maximized window, so that the frame has a normal
    // size to go back to.
    if (zoom)
        frame_->showMaximized();
    else
        frame_->show();
}

QMenuBar* WindowService::menuBar() const
{
    return frame_ ? frame_->menuBar() : nullptr;
}

int32_t WindowService::separatorSize() const
{
    return Setting::Style::windowSeparatorSize;
}

intptr_t WindowService::windowProc(WindowMessage& message)
{
    switch (message.message) {
    case Message::Size:
        // The mask keeps a size word unsigned even if pointX gives it with a sign: -25536 becomes
        // 40000.
        resizeMainArea(pointX(message.lParam) & 0xFFFF, pointY(message.lParam) & 0xFFFF);
        return 0;
    case Message::Paint:
        paint();
        return 0;
    case Message::Close: {
        Edit::EditService* edit = Edit::EditService::instance();
        // Returning without the default handling keeps the window open; otherwise
        // defaultWindowProc destroys it.
        if (edit && !edit->confirmSaveProject())
            return 0;
        return defaultWindowProc(message);
    }
    case Message::WindowPosChanged:
        if (message.lParam)
            onWindowPosChanged(*reinterpret_cast<const WindowPosition*>(message.lParam));
        return defaultWindowProc(message);
    default:
        return defaultWindowProc(message);
    }
}

// Records the placement as it changes. While the frame is minimized nothing is recorded, and while
// it is maximized only the zoom flag is, so the last normal position and size survive for the next
// start.
void WindowService::onWindowPosChanged(const WindowPosition& position)
{
    if (!frame_ || frame_->isMinimized())
        return;
    if (frame_->isMaximized()) {
        placementZoom = 1;
        return;
    }
    placementZoom = 0;
    // A position or size that the message marks as unchanged may not hold a usable value, so the
    // two are taken over separately.
    if (!(position.flags & WindowPosition::noMove)) {
        placementX = position.x;
        placementY = position.y;
    }
    if (!(position.flags & WindowPosition::noSize)) {
        placementWidth = position.width;
        placementHeight = position.height;
    }
}

void WindowService::processMessage()
{
    // Blocks until the application is told to exit, which defaultWindowProc does when the main
    // window is destroyed.
    QCoreApplication::exec();
    rethrowLoopException();
}

void WindowService::addWaitObject(Platform::Sync::Descriptor& handle, std::function<void()> callback)
{
    // A handle registered already keeps its first callback.
    if (!waitObjectList.contains(handle))
        waitObjectList.add(handle, std::move(callback));
}

void WindowService::removeWaitObject(Platform::Sync::Descriptor& handle)
{
    waitObjectList.remove(handle);
}

void WindowService::resizeMainArea(int32_t width, int32_t height)
{
    // relayout comes here with the size the window already has; the target is then kept and only
    // the layout runs again.
    if (width != pixelWidth || height != pixelHeight)
        resizeTarget(width, height);
    if (!target)
        return;
    // Held over the whole layout, so the scopes opened by the paint methods further down nest
    // inside this one.
    DrawScope bracket(*this, 0, 0, pixelWidth, pixelHeight, true);
    const int32_t s = separatorSize();
    // One separator is added because dockedRect takes one off each panel's far edge, the outermost
    // included. With a width of 1000 and separators of 4, mainWidth is 1002; a panel whose right
    // edge is 1.0 then ends at 1002 - 4 + 1 = 999, which leaves one pixel for its border.
    mainWidth = width - 2 + s;
    mainHeight = height + s - Setting::Style::footerHeight;
    layoutClients();
}

void WindowService::relayout()
{
    if (mainWindow)
        resizeMainArea(mainWindow->width(), mainWindow->height());
}

// Brings both kinds of panel in line with their hidden state: relayout handles the docked ones,
// and the loop shows, places or hides the window of each floating one. An entry of the registry
// may hold no client, as unregisterClient empties entries without erasing them.
void WindowService::updateLayout()
{
    relayout();
    for (auto& [name, reference] : registry) {
        WindowClient* client = reference.client;
        if (!client || !client->floating)
            continue;
        WindowCanvas* window = client->floating->window;
        if (!client->isHidden()) {
            if (!window->isVisible())
                client->floating->show();
            client->updateClientRect(true);
        } else if (window->isVisible()) {
            window->hide();
        }
    }
}

void WindowService::paint()
{
    if (!target)
        return;
    DrawScope bracket(*this, 0, 0, pixelWidth, pixelHeight, true);
    for (WindowClient* client : clients) {
        if (client->isHidden() || client->isFloating())
            continue;
        client->procPaint();
        if (client->groupTab)
            client->groupTab->paint();
    }
    paintEmptyArea();
    if (footer_)
        footer_->paint();
    paintSeparators();
}

void WindowService::showClient(WindowClient* client)
{
    if (!client->isHidden())
        return;
    // Called while the panel still counts as hidden, so the layout memory sees the state before
    // the change.
    if (!client->floating)
        DockLayoutMemory::prepareDockedChange(client, true);
    client->setVisible(true);
    updateLayout();
}

void WindowService::registerClient(WindowClient* client)
{
    // A title seen before keeps its entry and its number, so a rebuilt panel takes over the place
    // of the old one. A new title gets the count of entries as its number: the first gets 0, the
    // next 1.
    auto found = registry.find(client->title);
    if (found != registry.end())
        found->second.client = client;
    else
        registry.emplace(client->title, ClientReference{client, static_cast<int32_t>(registry.size())});
}

void WindowService::unregisterClient(WindowClient* client)
{
    auto found = registry.find(client->title);
    // A rebuilt panel may have registered under the same title before the old one goes; the entry
    // is then the new panel's and must stay.
    if (found != registry.end() && found->second.client == client)
        found->second.client = nullptr;
    clients.erase(std::remove(clients.begin(), clients.end(), client), clients.end());
    // dragSet holds plain pointers, so a panel that goes in the middle of a drag must leave it
    // too.
    dragSet.erase(std::remove(dragSet.begin(), dragSet.end(), client), dragSet.end());
}

void WindowService::setInputEnabled(bool enabled, std::function<bool(WindowMessage&)> filter)
{
    InputLock& lock = inputLock();
    // Calls are not counted. A second lock while one is held changes nothing and keeps the first
    // filter, and a single unlock ends them both.
    if (lock.enabled == enabled)
        return;
    lock.enabled = enabled;
    lock.filter = std::move(filter);
    if (WindowMenuManager* menus = WindowMenuManager::instance())
        menus->setTopMenusEnabled(enabled);
}

void WindowService::postRecreate(WindowClient* client)
{
    // The title is kept instead of the pointer, because the client may be gone when the timer
    // fires. The lookup then finds whichever client holds that title, or none.
    const std::wstring name = client->title;
    if (auto* events = System::Singleton<Event::EventService>::instance())
        events->postCommand(Event::EventCommandType::UpdateLayout);
    // Queued on the main window: never inside the handler that asked for it,
    // which may belong to the panel being rebuilt.
    QTimer::singleShot(0, frame_, [this, name] {
        // As frame_ is the context of the timer, Qt drops this call if the frame is destroyed
        // first, so `this` is not used after the frame has gone.
        auto found = registry.find(name);
        if (found != registry.end() && found->second.client)
            found->second.client->recreateClient();
        updateLayout();
    });
}

// ---- docking layout ----

void WindowService::layoutClients()
{
    // The fractions are settled for all areas before the first panel is placed, since one panel's
    // place depends on the extents of the others.
    normalizeLayout();
    DockLayoutMemory::mainLayout().noteLaidOut(clients);
    // Runs over a copy, because updating a panel may rebuild it and so change the list.
    for (WindowClient* client : std::vector<WindowClient*>(clients)) {
        // A panel docked again is drawn here once it is rebuilt.
        if (client->isHidden() || client->isFloating())
            continue;
        client->updateClientRect(true);
        if (client->groupTab)
            client->groupTab->paint();
    }
    paintEmptyArea();
    if (footer_)
        footer_->paint();
    paintSeparators();
}

void WindowService::normalizeLayout()
{
    for (WindowClient* client : clients) {
        float* e = client->edges;
        // A low edge stops at 0.999, which leaves some room before 1, and a high edge never falls
        // below its low edge. Edges of 1.2 and 1.5 become 0.999 and 1.0; edges of 0.7 and 0.5
        // become 0.7 and 0.7, an empty extent that stackAreaClients later widens to minimumShare.
        e[EdgeLeft] = std::min(std::max(e[EdgeLeft], 0.0f), 0.999f);
        e[EdgeTop] = std::min(std::max(e[EdgeTop], 0.0f), 0.999f);
        e[EdgeRight] = e[EdgeRight] > 1.0f ? 1.0f : std::max(e[EdgeRight], e[EdgeLeft]);
        e[EdgeBottom] = e[EdgeBottom] > 1.0f ? 1.0f : std::max(e[EdgeBottom], e[EdgeTop]);
    }
    // Starts as the whole main area, and each area in turn cuts its strip off it. The order
    // decides the shape: the side columns come first and get the full height, and the centre comes
    // last and gets what is left.
    std::array<float, 4> remaining{0.0f, 0.0f, 1.0f, 1.0f};
    for (int32_t area = AreaLeft; area <= AreaCenter; ++area)
        layoutArea(area, remaining);
}

// Gives one area its strip of the remaining rectangle `r`, shrinks `r` by that strip and spreads
// the area's panels over it. An area without shown panels leaves `r` untouched, so its room goes
// to the areas that follow.
void WindowService::layoutArea(int32_t area, std::array<float, 4>& r)
{
    std::vector<WindowClient*> list = collectAreaClients(area);
    if (list.empty())
        return;
    std::array<float, 4> a = clientBounds([area](WindowClient* c) { return c->area == area; });
    // All zeros is how clientBounds reports an empty box. The area does have panels here, so it
    // gets a tiny extent instead of vanishing.
    if (a == std::array<float, 4>{})
        a = {0.0f, 0.0f, minimumShare, minimumShare};
    // The areas still to be placed. Those already placed have taken their part of `r` and must not
    // weigh in again.
    const std::array<float, 4> later = clientBounds([area](WindowClient* c) { return c->area > area; });
    std::array<float, 4> strip = r;
    const bool horizontal = area == AreaLeft || area == AreaRight;
    const float g = std::max(horizontal ? a[2] - a[0] : a[3] - a[1], 0.0f);
    const float m = std::max(horizontal ? later[2] - later[0] : later[3] - later[1], 0.0f);
    // The area takes its share g / (m + g) of what is left, from its own
    // side; the last area present takes all of it.
    const bool fromLowSide = area == AreaLeft || area == AreaTop;
    const bool sided = fromLowSide || area == AreaRight || area == AreaBottom;
    // The centre is not sided: its strip stays the whole of `r`, and nothing needs cutting off, as
    // no area follows it.
    if (sided) {
        const size_t low = horizontal ? 0 : 1, high = horizontal ? 2 : 3;
        if (fromLowSide) {
            // For example, a left column from 0 to 0.2 and a centre from 0.2 to 0.8, after the
            // right column was hidden: g is 0.2 and m is 0.6, so the column gets 0.2 / 0.8 = 0.25
            // of the width. The strip runs from 0 to 0.25, and the centre then takes 0.25 to 1.
            strip[high] = m > 0 ? r[low] + (r[high] - r[low]) * g / (m + g) : r[high];
            r[low] = strip[high];
        } else {
            strip[low] = m > 0 ? r[high] - (r[high] - r[low]) * g / (m + g) : r[low];
            r[high] = strip[low];
        }
    }
    stackAreaClients(list, strip);
}

void WindowService::stackAreaClients(std::vector<WindowClient*>& list, const std::array<float, 4>& strip)
{
    if (list.empty())
        return;
    const bool vertical = stacksVertically(list.front()->area);
    const int32_t s = vertical ? EdgeTop : EdgeLeft;
    const int32_t e = vertical ? EdgeBottom : EdgeRight;
    // The sum of both edges is twice the midpoint, so panels are ordered by their middles. Of two
    // with the same middle, the one earlier in the list stays first.
    std::stable_sort(list.begin(), list.end(),
                     [&](WindowClient* a, WindowClient* b) { return a->edges[s] + a->edges[e] < b->edges[s] + b->edges[e]; });
    double sum = 0;
    for (WindowClient* c : list)
        sum += std::max(c->edges[e] - c->edges[s], minimumShare);
    const double start = strip[s], extent = strip[e] - strip[s];
    double running = 0;
    for (WindowClient* c : list) {
        const double size = std::max(c->edges[e] - c->edges[s], minimumShare);
        // The whole strip is copied first, which sets the two edges across the stack; the two
        // edges along it are then overwritten.
        std::copy(strip.begin(), strip.end(), c->edges);
        // Sizes count only relative to each other: two panels of 0.2 each in a strip from 0 to 1
        // get 0 to 0.5 and 0.5 to 1, which closes any gap or overlap. One panel's end and the next
        // one's start come from the same expression with the same `running`, so they are exactly
        // equal.
        c->edges[s] = static_cast<float>(start + running * extent / sum);
        running += size;
        c->edges[e] = static_cast<float>(start + running * extent / sum);
    }
}

std::vector<WindowClient*> WindowService::collectAreaClients(int32_t area) const
{
    std::vector<WindowClient*> list;
    for (WindowClient* c : clients)
        if (!c->isHidden() && c->area == area)
            list.push_back(c);
    return list;
}

std::vector<WindowClient*> WindowService::sortedAreaClients(int32_t area) const
{
    std::vector<WindowClient*> list = collectAreaClients(area);
    const int32_t s = stacksVertically(area) ? EdgeTop : EdgeLeft;
    std::stable_sort(list.begin(), list.end(), [s](WindowClient* a, WindowClient* b) { return a->edges[s] < b->edges[s]; });
    return list;
}

// The smallest box around the shown clients that match. All zeros means that none matched or that
// the box has no width or height, and callers compare with that before they divide by its extent.
std::array<float, 4> WindowService::clientBounds(const std::function<bool(WindowClient*)>& predicate) const
{
    bool any = false;
    std::array<float, 4> box{};
    for (WindowClient* c : clients) {
        if (c->isHidden() || !predicate(c))
            continue;
        if (!any) {
            // The first match sets the box. Growing it from the zeros instead would always pull
            // its low edges to 0.
            std::copy(c->edges, c->edges + 4, box.begin());
            any = true;
            continue;
        }
        box[0] = std::min(box[0], c->edges[0]);
        box[1] = std::min(box[1], c->edges[1]);
        box[2] = std::max(box[2], c->edges[2]);
        box[3] = std::max(box[3], c->edges[3]);
    }
    if (!any || box[2] <= box[0] || box[3] <= box[1])
        return {};
    return box;
}

namespace {

// x1 and y1 are where the separator begins, `s` pixels before the next panel.
struct PixelRect {
    int32_t x0, y0, x1, y1;
};

// The docked rectangle of a client from its fractions, without its tab strip.
PixelRect dockedRect(const WindowClient* c, int32_t w, int32_t h, int32_t s)
{
    const double dw = w, dh = h;
    // With a width of 1000 and separators of 4, edges of 0.25 and 0.5 give x0 = 251 and x1 = 500 -
    // 4 + 1 = 497, and the next panel starts at 501. The added 1 leaves a column for the border at
    // the left; the top has no such offset.
    const int32_t x0 = static_cast<int32_t>(dw * c->edges[0]) + 1;
    const int32_t y0 = static_cast<int32_t>(dh * c->edges[1]);
    // A panel narrower than a separator would end before it starts; the maximum makes it empty
    // instead.
    const int32_t x1 = std::max(static_cast<int32_t>(dw * c->edges[2]) - s, static_cast<int32_t>(dw * c->edges[0])) + 1;
    const int32_t y1 = std::max(static_cast<int32_t>(dh * c->edges[3]) - s, static_cast<int32_t>(dh * c->edges[1]));
    return {x0, y0, x1, y1};
}

bool near(float a, float b)
{
    return std::fabs(a - b) < edgeTolerance;
}

} // namespace

bool WindowService::findSeparator(int32_t x, int32_t y)
{
    // Each call starts a new set, also when it comes from a plain pointer move, so a filled
    // dragSet alone does not mean that a drag is going on.
    dragSet.clear();
    const int32_t s = separatorSize();
    std::vector<std::pair<int32_t, WindowClient*>> distances;
    for (WindowClient* c : clients) {
        int32_t distance = farDistance;
        if (!c->isHidden()) {
            const PixelRect p = dockedRect(c, mainWidth, mainHeight, s);
            // The largest overshoot over the four sides: negative inside the panel, and outside it
            // the distance along the worse axis. Between a panel ending at x = 497 and one
            // starting at 501, a pointer at 499 is 2 from both, which is within a separator of 4.
            distance = std::max({p.x0 - x, x - p.x1, p.y0 - y, y - p.y1});
        }
        distances.emplace_back(distance, c);
    }
    std::stable_sort(distances.begin(), distances.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Inside a panel the first distance is negative and passes, so it is the second nearest panel
    // that decides whether a separator is close.
    if (distances.size() < 2 || distances[0].first > s || distances[1].first > s)
        return false;
    WindowClient* first = distances[0].second;
    WindowClient* second = distances[1].second;
    // The two nearest panels must also share an edge. Whichever was nearer, dragSet[0] becomes the
    // panel before the line (left or above) and dragSet[1] the one after it; extendSeparator,
    // dragSeparator and swapAtSeparator rely on that order.
    if (near(first->edges[EdgeRight], second->edges[EdgeLeft])) {
        dragHorizontal = false;
        separatorPosition = first->edges[EdgeRight];
        dragSet = {first, second};
    } else if (near(first->edges[EdgeBottom], second->edges[EdgeTop])) {
        dragHorizontal = true;
        separatorPosition = first->edges[EdgeBottom];
        dragSet = {first, second};
    } else if (near(second->edges[EdgeRight], first->edges[EdgeLeft])) {
        dragHorizontal = false;
        separatorPosition = second->edges[EdgeRight];
        dragSet = {second, first};
    } else if (near(second->edges[EdgeBottom], first->edges[EdgeTop])) {
        dragHorizontal = true;
        separatorPosition = second->edges[EdgeBottom];
        dragSet = {second, first};
    } else {
        return false;
    }
    return true;
}

WindowClient* WindowService::findClientAtEdge(int32_t edgeA, float valueA, int32_t edgeB, float valueB,
                                              const WindowClient* excluded) const
{
    for (WindowClient* c : clients)
        if (c != excluded && near(c->edges[edgeA], valueA) && near(c->edges[edgeB], valueB))
            return c;
    return nullptr;
}

// Completes dragSet with the other panels that touch the same line, so that they all move
// together. From the pair that findSeparator left, it walks along the line first towards the low
// end, then towards the high end. False means that the line has a gap or does not end, and no drag
// may start.
bool WindowService::extendSeparator()
{
    if (dragSet.size() < 2)
        return false;
    const float pos = separatorPosition;
    // `b` is the edge on the line for panels before it, `c` the one for panels after it. In each
    // walk, `i` is the edge that lies ahead and `a` the one behind.
    const int32_t b = dragHorizontal ? EdgeBottom : EdgeRight;
    const int32_t c = dragHorizontal ? EdgeTop : EdgeLeft;
    const int32_t walks[2][2] = {
        {dragHorizontal ? EdgeLeft : EdgeTop, dragHorizontal ? EdgeRight : EdgeBottom},
        {dragHorizontal ? EdgeRight : EdgeBottom, dragHorizontal ? EdgeLeft : EdgeTop},
    };
    for (const auto& walk : walks) {
        const int32_t i = walk[0], a = walk[1];
        WindowClient* q = dragSet[0];
        WindowClient* p = dragSet[1];
        // Each step adds a client further along the line; more steps than
        // clients means the line does not run cleanly.
        for (size_t steps = 0;; ++steps) {
            if (steps > clients.size() * 2)
                return false;
            // The first entry names the edge that lies on the line and moves with it, the second
            // the opposite edge, which stays and limits the drag.
            q->separatorEdges[0] = b;
            q->separatorEdges[1] = c;
            p->separatorEdges[0] = c;
            p->separatorEdges[1] = b;
            const float d = q->edges[i];
            const float e = p->edges[i];
            // Both sides end at the same point, so the line may end here. It goes on only if both
            // sides have a next panel and at least one of these stays in the same area; otherwise
            // a crossing with another line would pull in panels of unrelated areas.
            if (d == e) {
                WindowClient* r = findClientAtEdge(b, pos, a, d, q);
                WindowClient* s = findClientAtEdge(c, pos, a, e, p);
                if (!r || !s || (r->area != q->area && s->area != p->area))
                    break;
            }
            // The side that has come less far gets the next panel. On a vertical line walked
            // upwards, with the left panel's top at 0 and the right panel's at 0.5, the test is
            // true and the panel on the right whose bottom is at 0.5 is added.
            if ((d > e) != (i < a)) {
                p = findClientAtEdge(c, pos, a, e, p);
                if (!p)
                    return false;
                dragSet.push_back(p);
            } else {
                q = findClientAtEdge(b, pos, a, d, q);
                if (!q)
                    return false;
                dragSet.push_back(q);
            }
        }
    }
    return true;
}

const MouseCursor* WindowService::resizeCursor() const
{
    return dragHorizontal ? &MouseCursor::sizeNorthSouth : &MouseCursor::sizeWestEast;
}

// Places the line at its position when the press began plus the movement since then. dx and dy
// therefore count from the press point, not from the last move, and separatorPosition stays as it
// is during the drag.
void WindowService::dragSeparator(int32_t dx, int32_t dy)
{
    if (dragSet.empty() || mainWidth <= 0 || mainHeight <= 0)
        return;
    WindowMouseService* mouse = WindowMouseService::instance();
    const float extent = static_cast<float>(dragHorizontal ? mainHeight : mainWidth);
    const float c = static_cast<float>(dragHorizontal ? dy : dx) / extent;
    const float pos = separatorPosition;
    float d = pos + c;
    // The minimum extent as a fraction: with 1000 pixels it is 0.024, and a move of 50 pixels is
    // 0.05.
    const float e = minimumPaneExtent / extent;
    auto farEdge = [](WindowClient* client) { return client->edges[client->separatorEdges[1]]; };
    // Two neighbours within one area can change places. With the line at 0.5, the first panel
    // starting at 0.2 and 1000 pixels, a move of -290 gives 0.21, which is under the limit of
    // 0.224: the cursor changes and the line stays. A move of -310 gives 0.19, past the panel's
    // start, and they swap.
    if (dragSet.size() == 2 && dragSet[0]->area == dragSet[1]->area) {
        bool tooClose, past;
        if (c < 0) {
            const float f = farEdge(dragSet[0]);
            tooClose = d < f + e;
            past = d < f;
        } else {
            const float f = farEdge(dragSet[1]);
            tooClose = d > f - e;
            past = d > f;
        }
        if (tooClose) {
            if (mouse)
                mouse->currentCursor = dragHorizontal ? &MouseCursor::swapHorizontal : &MouseCursor::swapVertical;
            if (past)
                swapAtSeparator(c < 0);
            return;
        }
        if (mouse)
            mouse->currentCursor = resizeCursor();
    }
    // Only panels that shrink in this direction set a limit, and the tightest one counts: for a
    // move to the left past far edges at 0.1 and 0.3, the line stops at 0.324.
    for (WindowClient* client : dragSet) {
        const float f = farEdge(client);
        if (c < 0 && f < pos)
            d = std::max(d, f + e);
        else if (c >= 0 && f > pos)
            d = std::min(d, f - e);
    }
    float delta = d - pos;
    // A panel already below the minimum puts its limit on the other side of the line. With the
    // line at 0.5 and a far edge at 0.49, a move to the left is limited to 0.514, which would push
    // the line to the right, so it stays where it is.
    if ((c < 0 && delta > 0) || (c >= 0 && delta < 0))
        delta = 0;
    if (delta == 0)
        return;
    // All panels get the very same value, so their edges on the line stay exactly equal.
    for (WindowClient* client : dragSet)
        client->edges[client->separatorEdges[0]] = pos + delta;
    DrawScope bracket(*this, 0, 0, pixelWidth, pixelHeight, true);
    layoutClients();
}

// Moves the panel after the line, dragSet[1], one place along its area: backward it changes places
// with the panel before the line, forward with the panel that follows it. The drag then goes on
// with the separator in front of the moved panel, if there is one.
void WindowService::swapAtSeparator(bool backward)
{
    WindowMouseService* mouse = WindowMouseService::instance();
    const std::vector<WindowClient*> list = sortedAreaClients(dragSet[0]->area);
    auto found = std::find(list.begin(), list.end(), dragSet[1]);
    const std::ptrdiff_t i = found == list.end() ? -1 : found - list.begin();
    // The last panel of the area has nothing after it to change places with.
    if (!backward && i >= static_cast<std::ptrdiff_t>(list.size()) - 1)
        return;
    // Takes back what the drag has moved so far, so that the panels exchange the places they had
    // at the press.
    for (WindowClient* client : dragSet)
        client->edges[client->separatorEdges[0]] = separatorPosition;
    // From here on dragSet[0] is the partner of the swap, in both directions.
    if (!backward)
        dragSet[0] = list[static_cast<size_t>(i + 1)];
    WindowClient* first = dragSet[0];
    WindowClient* second = dragSet[1];
    // Whole places are exchanged, sizes included: with places 0 to 0.3 and 0.3 to 1, the second
    // panel afterwards has 0 to 0.3.
    std::swap_ranges(first->edges, first->edges + 4, second->edges);
    const int32_t s = separatorSize();
    const PixelRect f = dockedRect(first, mainWidth, mainHeight, s);
    const PixelRect g = dockedRect(second, mainWidth, mainHeight, s);
    int32_t px, py;
    // A point on the separator in front of the moved panel, halfway across it. Backward that is
    // the near side of the moved panel's new place; forward it is the far side of the partner,
    // which now lies before it.
    if (dragHorizontal) {
        px = backward ? (g.x0 + g.x1) / 2 : (f.x0 + f.x1) / 2;
        py = backward ? g.y0 : f.y1;
    } else {
        px = backward ? g.x0 : f.x1;
        py = backward ? (g.y0 + g.y1) / 2 : (f.y0 + f.y1) / 2;
    }
    // findSeparator also sets separatorPosition for the new line. The drag goes on only for a
    // plain pair within one area; a panel that has become the first of its area has no such line
    // in front of it.
    const bool continues = findSeparator(px, py) && extendSeparator() && dragSet.size() == 2 &&
                           dragSet[0]->area == dragSet[1]->area;
    // Emptied here because cancelPress brings no procPressEnd, which would otherwise do it.
    if (!continues)
        dragSet.clear();
    if (mouse) {
        if (dragSet.empty()) {
            if (mouse->pressedReceiver == this)
                mouse->cancelPress();
            mouse->currentCursor = mouse->defaultCursor;
        } else if (mouse->dragMode) {
            // The next dx and dy must count from the new line, to match the new separatorPosition.
            mouse->pressX = px;
            mouse->pressY = py;
        }
    }
    DrawScope bracket(*this, 0, 0, pixelWidth, pixelHeight, true);
    layoutClients();
}

// Opens a gap for a panel that is about to appear. Other shown panels of its area shrink to make
// it; without any, a neighbouring area gives the room, and failing that all shown panels step
// aside.
void WindowService::makeRoomForClient(WindowClient* client)
{
    std::vector<WindowClient*> list = collectAreaClients(client->area);
    list.erase(std::remove(list.begin(), list.end(), client), list.end());
    if (!list.empty()) {
        const bool vertical = stacksVertically(client->area);
        const int32_t s = vertical ? EdgeTop : EdgeLeft, e = vertical ? EdgeBottom : EdgeRight;
        const int32_t cs = vertical ? EdgeLeft : EdgeTop, ce = vertical ? EdgeRight : EdgeBottom;
        // Across the stack the newcomer takes the extent that the area already has, so the area
        // does not get wider or narrower.
        const auto box = clientBounds([&](WindowClient* c) { return c != client && c->area == client->area; });
        client->edges[cs] = box[cs];
        client->edges[ce] = box[ce];
        const float g = box[s], h = box[e];
        const float l = std::max(h - g, minimumShare);
        const float own = std::max(client->edges[e] - client->edges[s], minimumShare);
        const float k = (l - own) / l;
        if (k > 0) {
            const float centre = (client->edges[s] + client->edges[e]) / 2;
            for (WindowClient* c : list) {
                // Each panel shrinks towards the end of the area that lies away from the newcomer.
                // With an area from 0 to 1 and a newcomer from 0.4 to 0.6, k is 0.8: a panel from
                // 0 to 0.5 becomes 0 to 0.4, one from 0.5 to 1 becomes 0.6 to 1, and the gap
                // between them is the newcomer's place.
                const float toward = centre > (c->edges[s] + c->edges[e]) / 2 ? g : h;
                c->edges[s] = (c->edges[s] - toward) * k + toward;
                c->edges[e] = (c->edges[e] - toward) * k + toward;
            }
        }
        return;
    }
    if (shareWithNeighbour(client, true))
        return;
    // Nothing but the client itself lies where it goes: every panel steps
    // aside in proportion.
    const float cw = 1.0f - std::max(client->edges[EdgeRight] - client->edges[EdgeLeft], minimumShare);
    const float ch = 1.0f - std::max(client->edges[EdgeBottom] - client->edges[EdgeTop], minimumShare);
    for (WindowClient* c : clients) {
        if (c == client || c->isHidden())
            continue;
        float* ed = c->edges;
        // Positions are scaled towards the side opposite the newcomer. For a left panel of width
        // 0.2, cw is 0.8 and a panel from 0 to 1 becomes 0.2 to 1; for a right panel it becomes 0
        // to 0.8. A newcomer as large as the whole area leaves no factor above 0, and nothing
        // moves.
        switch (client->area) {
        case AreaLeft:
            if (cw > 0) {
                ed[EdgeLeft] = (ed[EdgeLeft] - 1) * cw + 1;
                ed[EdgeRight] = (ed[EdgeRight] - 1) * cw + 1;
            }
            break;
        case AreaRight:
            if (cw > 0) {
                ed[EdgeLeft] *= cw;
                ed[EdgeRight] *= cw;
            }
            break;
        case AreaTop:
            if (ch > 0) {
                ed[EdgeTop] = (ed[EdgeTop] - 1) * ch + 1;
                ed[EdgeBottom] = (ed[EdgeBottom] - 1) * ch + 1;
            }
            break;
        case AreaBottom:
            if (ch > 0) {
                ed[EdgeTop] *= ch;
                ed[EdgeBottom] *= ch;
            }
            break;
        default:
            break;
        }
    }
}

// The reverse of makeRoomForClient. The client must still be shown when this runs: clientBounds
// skips hidden panels, so its room would be missing from `whole` and nothing would grow.
void WindowService::giveBackRoomOfClient(WindowClient* client)
{
    std::vector<WindowClient*> list = collectAreaClients(client->area);
    list.erase(std::remove(list.begin(), list.end(), client), list.end());
    if (list.empty()) {
        shareWithNeighbour(client, false);
        return;
    }
    // The others of its area spread over the whole area, so that the area
    // keeps its extent and the areas beside it keep theirs.
    const bool vertical = stacksVertically(client->area);
    const int32_t s = vertical ? EdgeTop : EdgeLeft, e = vertical ? EdgeBottom : EdgeRight;
    const auto whole = clientBounds([&](WindowClient* c) { return c->area == client->area; });
    const auto rest = clientBounds([&](WindowClient* c) { return c != client && c->area == client->area; });
    if (whole == std::array<float, 4>{} || rest == std::array<float, 4>{})
        return;
    // With an area from 0 to 1 and the leaving panel at 0.8 to 1, the rest spans 0 to 0.8 and the
    // scale is 1.25, so a panel from 0.4 to 0.8 becomes 0.5 to 1. If the leaving panel lies
    // between others, the scale is 1 and the gap stays until stackAreaClients closes it.
    const double scale = (static_cast<double>(whole[e]) - whole[s]) / (static_cast<double>(rest[e]) - rest[s]);
    for (WindowClient* c : list) {
        c->edges[s] = static_cast<float>(whole[s] + (c->edges[s] - rest[s]) * scale);
        c->edges[e] = static_cast<float>(whole[s] + (c->edges[e] - rest[s]) * scale);
    }
}

bool WindowService::shareWithNeighbour(WindowClient* client, bool entering)
{
    // The areas an area takes its room from when it opens, and gives it back
    // to when it closes, first choice first: the side columns from the
    // middle column (top, bottom and centre), so that the other column
    // keeps its width; top and bottom from the centre, else from each
    // other; the centre from the top area above it (the bottom keeps its
    // height), else from the bottom, else from a side column.
    struct Neighbour {
        std::array<bool, AreaCount> areas;
        bool vertical;
    };
    const Neighbour middle{{false, false, true, true, true}, false};
    const auto only = [](int32_t area, bool vertical) {
        Neighbour n{{}, vertical};
        n.areas[static_cast<size_t>(area)] = true;
        return n;
    };
    std::vector<Neighbour> choices;
    switch (client->area) {
    case AreaLeft:
        choices = {middle, only(AreaRight, false)};
        break;
    case AreaRight:
        choices = {middle, only(AreaLeft, false)};
        break;
    case AreaTop:
        choices = {only(AreaCenter, true), only(AreaBottom, true)};
        break;
    case AreaBottom:
        choices = {only(AreaCenter, true), only(AreaTop, true)};
        break;
    case AreaCenter:
        choices = {only(AreaTop, true), only(AreaBottom, true), only(AreaRight, false), only(AreaLeft, false)};
        break;
    default:
        return false;
    }
    // The first choice that has shown panels gives or takes all of the room; the later ones are
    // left as they are.
    for (const Neighbour& n : choices) {
        const auto inNeighbour = [&](WindowClient* c) {
            return c != client && c->area >= 0 && c->area < AreaCount && n.areas[static_cast<size_t>(c->area)];
        };
        const std::array<float, 4> box = clientBounds(inNeighbour);
        if (box == std::array<float, 4>{})
            continue;
        const int32_t s = n.vertical ? EdgeTop : EdgeLeft, e = n.vertical ? EdgeBottom : EdgeRight;
        const int32_t cs = n.vertical ? EdgeLeft : EdgeTop, ce = n.vertical ? EdgeRight : EdgeBottom;
        // The client sits on the neighbour's side that faces its own area.
        const bool atStart = client->area == AreaLeft || client->area == AreaTop ||
                             (client->area == AreaCenter && (n.areas[AreaBottom] || n.areas[AreaRight]));
        float from0 = box[s], from1 = box[e], to0 = from0, to1 = from1;
        if (entering) {
            const float span = from1 - from0;
            // A panel whose place lies inside the neighbour, at the side
            // facing its own area, comes back to the room it gave that
            // neighbour when it left: it takes exactly that room again. Any
            // other place says nothing about this neighbour, and the panel
            // takes its extent up to a share of it.
            const bool returning = atStart ? near(client->edges[s], from0) && client->edges[e] < from1
                                           : near(client->edges[e], from1) && client->edges[s] > from0;
            // Against a neighbour from 0 to 1, a left panel with edges 0 and 0.7 counts as
            // returning and takes 0.7. With edges 0.1 and 0.8 it does not, and takes 0.5 instead.
            float own = std::max(client->edges[e] - client->edges[s], minimumShare);
            if (!returning)
                own = std::min(own, span * largestShareTaken);
            client->edges[cs] = box[cs];
            client->edges[ce] = box[ce];
            // The neighbour's new box, to0 to to1, begins or ends where the panel's place does: a
            // left panel taking 0.2 of a neighbour from 0 to 1 gets 0 to 0.2 and leaves 0.2 to 1.
            if (atStart) {
                client->edges[s] = from0;
                client->edges[e] = to0 = from0 + own;
            } else {
                client->edges[e] = from1;
                client->edges[s] = to1 = from1 - own;
            }
        } else {
            // The neighbour grows over the leaving panel's place and never shrinks: a panel from 0
            // to 0.2 beside a neighbour from 0.2 to 1 gives a box from 0 to 1 and a scale of 1.25.
            to0 = std::min(from0, client->edges[s]);
            to1 = std::max(from1, client->edges[e]);
        }
        // The divisor is above zero, because clientBounds gives all zeros for a box without extent
        // and such a neighbour was passed over.
        const double scale = (static_cast<double>(to1) - to0) / (static_cast<double>(from1) - from0);
        for (WindowClient* c : clients) {
            if (c->isHidden() || !inNeighbour(c))
                continue;
            c->edges[s] = static_cast<float>(to0 + (c->edges[s] - from0) * scale);
            c->edges[e] = static_cast<float>(to0 + (c->edges[e] - from0) * scale);
        }
        return true;
    }
    return false;
}

void WindowService::takeGroupPlace(WindowClient* client)
{
    for (WindowClient* c : std::vector<WindowClient*>(clients)) {
        if (c == client || !c->isGrouped() || c->area != client->area || c->floating || c->isHidden())
            continue;
        // The place is copied while the panel is still shown; then it is hidden, so the newcomer
        // appears exactly where its group was.
        std::copy(c->edges, c->edges + 4, client->edges);
        c->setVisible(false);
    }
}

void WindowService::setClientGrouped(WindowClient* client, bool grouped)
{
    if (grouped) {
        client->group += 10000;
    } else {
        client->group = 0;
        if (client->isHidden())
            client->setVisible(true);
    }
    // Gathered after the group value has changed, so that the docked members are those of the new
    // state.
    std::vector<WindowClient*> members;
    for (WindowClient* c : clients)
        if (c->isGrouped() && !c->floating && c->area == client->area)
            members.push_back(c);
    // A group shows one member at a time: the panel that joins is the one shown, and the others
    // are hidden.
    if (grouped) {
        if (client->isHidden())
            client->setVisible(true);
        for (WindowClient* c : members)
            if (c != client && !c->isHidden())
                c->setVisible(false);
    } else if (!members.empty() &&
               std::none_of(members.begin(), members.end(), [](WindowClient* c) { return !c->isHidden(); })) {
        // The panel that left may have been the shown one. The first member then takes over, or
        // the group would disappear from the layout.
        members.front()->setVisible(true);
    }
    relayout();
}

void WindowService::paintSeparators()
{
    if (!target)
        return;
    DrawScope bracket(*this, 0, 0, pixelWidth, pixelHeight, true);
    const int32_t s = separatorSize();
    const float sf = static_cast<float>(s);
    // The separators are filled in a first pass and the borders drawn in a second, so that no
    // panel's separator covers a border drawn before it.
    for (WindowClient* c : clients) {
        if (c->isHidden() || c->isFloating())
            continue;
        const Rect& r = c->clientRect;
        // The panel's rectangle starts below its tab strip, so the strip's height is added back at
        // the top.
        const int32_t t = c->groupTab ? c->groupTab->height() : 0;
        // The outermost panel gets no separator: with a mainWidth of 1002 and separators of 4, a
        // panel ending at 999 gives 1003 and is passed over, while one ending at 497 gives 501 and
        // gets its strip.
        if (r.x + r.width + s < mainWidth)
            fillRectangle(static_cast<float>(r.x + r.width), static_cast<float>(r.y - t),
                          static_cast<float>(r.x + r.width) + sf, static_cast<float>(r.y + r.height),
                          styleBrushes[StyleBrush::WindowSeparator]);
        if (r.y + r.height + s < mainHeight)
            fillRectangle(static_cast<float>(r.x), static_cast<float>(r.y + r.height),
                          static_cast<float>(r.x + r.width) + sf, static_cast<float>(r.y + r.height) + sf,
                          styleBrushes[StyleBrush::WindowSeparator]);
    }
    // A hovering pointer fills dragSet too, so the highlight also asks for a held press.
    const bool dragging = isPressHeld();
    for (WindowClient* c : clients) {
        if (c->isHidden() || c->isFloating())
            continue;
        const Rect& r = c->clientRect;
        const int32_t t = c->groupTab ? c->groupTab->height() : 0;
        const bool inSet = dragging && std::find(dragSet.begin(), dragSet.end(), c) != dragSet.end();
        drawRectangle(r.x - 1, r.y - t - 1, r.x + r.width + 1, r.y + r.height + 1,
                      styleBrushes[inSet ? StyleBrush::BorderFocus : StyleBrush::WindowBorder]);
    }
}

void WindowService::paintEmptyArea()
{
    if (!target)
        return;
    if (std::any_of(clients.begin(), clients.end(), [](WindowClient* c) { return !c->isHidden(); }))
        return;
    DrawScope bracket(*this, 0, 0, pixelWidth, pixelHeight, true);
    const int32_t s = separatorSize();
    // Covers the same pixels as a single panel with edges from 0 to 1 would by dockedRect.
    fillRectangle(1, 0, static_cast<float>(mainWidth - s + 1), static_cast<float>(mainHeight - s),
                  styleBrushes[StyleBrush::Background]);
    drawRectangle(0, -1, mainWidth - s + 2, mainHeight - s + 1, styleBrushes[StyleBrush::WindowBorder]);
}

void WindowService::procMouseMove(int32_t x, int32_t y)
{
    // The call is needed for its side effect too: it sets dragHorizontal, which resizeCursor
    // reads.
    if (findSeparator(x, y)) {
        if (WindowMouseService* mouse = WindowMouseService::instance())
            mouse->currentCursor = resizeCursor();
    }
}

void WindowService::procLButtonDown(int32_t x, int32_t y)
{
    // Finding the pair is not enough to start: without the other panels on the line, the drag
    // would tear their edges apart.
    if (findSeparator(x, y) && extendSeparator()) {
        startDrag(x, y, resizeCursor());
        paintSeparators();
    }
}

void WindowService::procMouseDrag(int32_t dx, int32_t dy)
{
    // The set can be empty while the button is still down, after a swap that left no separator to
    // go on with.
    if (!dragSet.empty())
        dragSeparator(dx, dy);
}

void WindowService::procPressEnd()
{
    if (!dragSet.empty()) {
        // Emptied before painting, so that the borders come out without the highlight.
        dragSet.clear();
        paintSeparators();
    }
}

} // namespace Window
