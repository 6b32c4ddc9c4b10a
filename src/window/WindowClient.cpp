#include "window/WindowClient.h"

#include "setting/SettingService.h"
#include "system/GlobalSetting.h"
#include "system/Singleton.h"
#include "window/DockLayoutMemory.h"
#include "window/Menu.h"
#include "window/PlacementMenu.h"
#include "window/RenderTargetWindow.h"
#include "window/Translation.h"
#include "window/WindowCanvas.h"
#include "window/WindowFloating.h"
#include "window/WindowGroupTab.h"
#include "window/WindowService.h"

#include <QMenu>

#include <algorithm>
#include <cmath>

namespace Window {

namespace {

constexpr int32_t defaultGroupTabHeight = 20;
// A client joining a group sorts after the members already there.
constexpr int32_t joiningGroup = 10000;

// A panel is in the docked layout (the service's client list) exactly while
// its placement says docked, from the moment it says so: a panel floated or
// docked again is rebuilt only after the handler that asked for it has
// returned, and every layout in between must already see the panel where
// its placement puts it, or its area is stacked again against a panel that
// is leaving it, or without one that is coming back. One docked again keeps
// its floating window until it is rebuilt; the main window draws it only
// then.
void followPlacement(WindowClient& client)
{
    WindowService* service = client.service;
    if (!service)
        return;
    auto& listed = service->clients;
    const bool docked = client.floatingFlag == 0;
    const bool isListed = std::find(listed.begin(), listed.end(), &client) != listed.end();
    if (docked && !isListed) {
        listed.push_back(&client);
    } else if (!docked && isListed) {
        listed.erase(std::remove(listed.begin(), listed.end(), &client), listed.end());
        auto& dragSet = service->dragSet;
        dragSet.erase(std::remove(dragSet.begin(), dragSet.end(), &client), dragSet.end());
    }
}

int32_t groupTabHeight()
{
    auto* settings = System::Singleton<Setting::SettingService>::instance();
    return settings ? settings->layout.value("GroupTabHeight").toInt(defaultGroupTabHeight) : defaultGroupTabHeight;
}

std::wstring menuText(const wchar_t* text)
{
    return translate(Translate::TranslateMap::Menu, text);
}

QString qs(const std::wstring& text)
{
    return QString::fromStdWString(text);
}

} // namespace

WindowClient::WindowClient(const std::wstring& clientTitle, const char* sectionName,
                           const WindowClientPlacement& placement, int32_t clientKind)
    : WindowMouse(nullptr, &clientRect, 100), service(WindowService::instance()), title(clientTitle),
      kind(clientKind), section(sectionName), leftParameter(section, "left", &edges[0], placement.left),
      topParameter(section, "top", &edges[1], placement.top), rightParameter(section, "right", &edges[2], placement.right),
      bottomParameter(section, "bottom", &edges[3], placement.bottom),
      areaParameter(section, "area", &area, placement.area),
      hideParameter(section, "hide", &hide, placement.visible ? 0 : 1), groupParameter(section, "group", &group, 0),
      // "x", "y": the top-left corner of the frame the desktop draws around
      // the floating window, where it is put back; "w", "h": the window's
      // own size inside that frame. While maximised they keep the place it
      // is restored to.
      floatingParameter(section, "floating", &floatingFlag, 0), xParameter(section, "x", &floatX, 0),
      yParameter(section, "y", &floatY, 0), wParameter(section, "w", &floatWidth, 0),
      hParameter(section, "h", &floatHeight, 0), zoomParameter(section, "zoom", &floatZoom, 0)
{
    section.load(System::GlobalSetting::get());
    sectionBinding_.emplace(section, System::GlobalSetting::get());
    // A panel that cannot leave the main window ignores a floating flag
    // stored for it (by an earlier version, or by hand): it docks, and the
    // flag is written back cleared.
    if (kind == KindFixed)
        floatingFlag = 0;
    if (isHidden())
        clientRect = hiddenRect;
    if (floatingFlag != 0)
        floating = std::make_unique<WindowFloating>(this);
    hostWindow = floating ? floating->window : (service ? service->mainWindow : nullptr);
    if (service) {
        service->registerClient(this);
        followPlacement(*this);
    }
}

WindowClient::~WindowClient()
{
    if (service)
        service->unregisterClient(this);
    sectionBinding_.reset();
    groupTab.reset();
    floating.reset();
}

RenderTargetWindow* WindowClient::hostTarget() const
{
    if (floating)
        return floating.get();
    return service;
}

std::wstring WindowClient::getTitle()
{
    return menuText(title.c_str());
}

void WindowClient::setVisible(bool visible)
{
    hide = visible ? 0 : 1;
    updateClientRect(false);
}

void WindowClient::updateClientRect(bool notify)
{
    if (isHidden()) {
        groupTab.reset();
        if (!(clientRect == hiddenRect)) {
            clientRect = hiddenRect;
            procMove();
        } else if (notify) {
            procMove();
        }
        return;
    }
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (floating) {
        // Inside the frame the window draws itself, if any.
        const int32_t frame = floating->frameWidth();
        x0 = y0 = frame;
        x1 = std::max(floating->pixelWidth - frame, frame);
        y1 = std::max(floating->pixelHeight - frame, frame);
    } else if (service) {
        const double w = service->mainWidth, h = service->mainHeight;
        const int32_t s = service->separatorSize();
        x0 = static_cast<int32_t>(w * edges[0]) + 1;
        y0 = static_cast<int32_t>(h * edges[1]);
        x1 = std::max(static_cast<int32_t>(w * edges[2]) - s, static_cast<int32_t>(w * edges[0])) + 1;
        y1 = std::max(static_cast<int32_t>(h * edges[3]) - s, static_cast<int32_t>(h * edges[1]));
    }
    updateGroupTab(y0, y1);
    const Rect next{x0, y0, x1 - x0, y1 - y0};
    if (next == clientRect && !notify)
        return;
    clientRect = next;
    procMove();
    procPaint();
}

void WindowClient::updateGroupTab(int32_t& top, int32_t bottom)
{
    if (!isGrouped() || floating) {
        groupTab.reset();
        return;
    }
    if (!groupTab)
        groupTab = std::make_unique<WindowGroupTab>(this);
    const int32_t height = std::min(groupTabHeight(), (bottom - top) / 2);
    top += height;
    groupTab->place(height, top);
}

void WindowClient::procContextMenu(int32_t, int32_t)
{
    QMenu menu;
    buildContextMenu(menu);
    Window::trackPopupMenu(menu);
}

void WindowClient::buildContextMenu(QMenu& menu)
{
    QMenu* placement = menu.addMenu(qs(menuText(L"ウィンドウ配置")));
    if (floating) {
        QObject::connect(placement->addAction(qs(menuText(L"ウィンドウを統合"))), &QAction::triggered,
                         [this] { setFloating(false); });
    } else {
        addPlacementItems(*placement, *this, this);
    }
    placement->addSeparator();
    QObject::connect(placement->addAction(qs(menuText(L"ウィンドウを閉じる"))), &QAction::triggered,
                     [this] { toggleVisible(); });
}

void WindowClient::setArea(int32_t newArea)
{
    if (!service)
        return;
    if (!isGrouped() || floating) {
        if (floating || isHidden() || newArea == area) {
            area = newArea;
            if (!floating)
                service->relayout();
            return;
        }
        // The area it leaves and the area it joins share their room as when
        // it is hidden there and shown here.
        service->giveBackRoomOfClient(this);
        area = newArea;
        service->makeRoomForClient(this);
        service->relayout();
        return;
    }
    if (!isHidden()) {
        // Another member of the old group takes this client's place.
        for (WindowClient* other : service->clients) {
            if (other != this && other->isGrouped() && !other->floating && other->area == area) {
                service->takeGroupPlace(other);
                other->setVisible(true);
                break;
            }
        }
    }
    area = newArea;
    group = joiningGroup;
    service->takeGroupPlace(this);
    setVisible(true);
    service->relayout();
}

void WindowClient::setFloating(bool floatingWanted)
{
    if ((floatingFlag != 0) == floatingWanted || !service)
        return;
    // Such a panel cannot be rebuilt in a window of its own.
    if (floatingWanted && kind == KindFixed)
        return;
    if (isGrouped()) {
        group = 0;
        if (isHidden())
            setVisible(true);
        bool anyVisible = false;
        WindowClient* firstMember = nullptr;
        for (WindowClient* other : service->clients) {
            if (other->isGrouped() && !other->floating && other->area == area) {
                anyVisible = anyVisible || !other->isHidden();
                if (!firstMember)
                    firstMember = other;
            }
        }
        if (!anyVisible && firstMember)
            firstMember->setVisible(true);
        service->relayout();
    }
    floatingFlag = floatingWanted ? 1 : 0;
    if (floatingWanted) {
        QPoint corner(clientRect.x, clientRect.y);
        if (service->mainWindow)
            corner = service->mainWindow->mapToGlobal(corner);
        // The window's own frame, if any, goes around the panel where it was.
        const int32_t frame = WindowFloating::frameWidthFor(kind);
        floatX = corner.x() - frame;
        floatY = corner.y() - frame;
        floatWidth = clientRect.width + 2 * frame;
        floatHeight = clientRect.height + 2 * frame;
    }
    DockLayoutMemory::prepareDockedChange(this, !floatingWanted);
    followPlacement(*this);
    // The panel is rebuilt once the handler that asked for it has returned.
    service->postRecreate(this);
}

void WindowClient::swapWithNeighbour(int step)
{
    if (!service)
        return;
    auto sorted = service->sortedAreaClients(area);
    auto found = std::find(sorted.begin(), sorted.end(), this);
    if (sorted.size() < 2 || found == sorted.end())
        return;
    const auto index = found - sorted.begin() + step;
    if (index < 0 || index >= static_cast<std::ptrdiff_t>(sorted.size()))
        return;
    std::swap_ranges(edges, edges + 4, sorted[static_cast<size_t>(index)]->edges);
    service->relayout();
}

void WindowClient::moveUp()
{
    swapWithNeighbour(-1);
}

void WindowClient::moveDown()
{
    swapWithNeighbour(1);
}

void WindowClient::moveToEnd(bool last)
{
    if (!service)
        return;
    const auto list = service->collectAreaClients(area);
    if (list.size() < 2)
        return;
    const float cw = edges[2] - edges[0];
    const float ch = edges[3] - edges[1];
    const auto box = service->clientBounds([this](WindowClient* c) { return c->area == area; });
    for (WindowClient* other : list) {
        if (other == this)
            continue;
        if (!last) {
            if (other->edges[0] < edges[0]) {
                other->edges[0] += cw;
                other->edges[2] += cw;
            }
            if (other->edges[1] < edges[1]) {
                other->edges[1] += ch;
                other->edges[3] += ch;
            }
        } else {
            if (other->edges[2] > edges[2]) {
                other->edges[0] -= cw;
                other->edges[2] -= cw;
            }
            if (other->edges[3] > edges[3]) {
                other->edges[1] -= ch;
                other->edges[3] -= ch;
            }
        }
    }
    edges[0] = last ? box[2] - cw : box[0];
    edges[2] = edges[0] + cw;
    edges[1] = last ? box[3] - ch : box[1];
    edges[3] = edges[1] + ch;
    service->relayout();
}

void WindowClient::moveToFirst()
{
    moveToEnd(false);
}

void WindowClient::moveToLast()
{
    moveToEnd(true);
}

void WindowClient::toggleVisible()
{
    if (!service)
        return;
    const bool wasHidden = isHidden();
    if (!floating)
        DockLayoutMemory::prepareDockedChange(this, wasHidden);
    setVisible(wasHidden);
    service->updateLayout();
}

WindowClientRenderTarget::WindowClientRenderTarget(const std::wstring& clientTitle, const char* sectionName,
                                                   const WindowClientPlacement& placement, int32_t clientKind)
    : WindowClient(clientTitle, sectionName, placement, clientKind)
{
    RenderTargetWindow* window = hostTarget();
    if (window) {
        root = window;
        target = window->target;
        direct2D = window->direct2D;
        styleBrushes = &window->styleBrushes;
        styleBitmaps = &window->styleBitmaps;
    } else {
        styleBrushes = nullptr;
        styleBitmaps = nullptr;
    }
}

bool WindowClientRenderTarget::canPaint() const
{
    return !isHidden() && clientRect.width > 0 && clientRect.height > 0 && root && root->target;
}

WindowClientRenderTarget::ClientScope::ClientScope(WindowClientRenderTarget& client)
    : DrawScope(client, client.clientRect.x, client.clientRect.y, client.clientRect.x + client.clientRect.width,
                client.clientRect.y + client.clientRect.height, true)
{
    client.target = client.root->target;
}

} // namespace Window
