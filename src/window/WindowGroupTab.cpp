/*
 * Draws a strip of equal tabs above a client's rectangle and turns pointer events on it into
 * showing, reordering or a placement menu. Each paint gathers the tabs afresh from the service's
 * clients, and the pointer handlers look positions up in the list that the last sort left. The
 * order is stored in the clients' own group numbers, not in the strip, so it outlives the strip.
 * The hovered tab is shared state: moves and presses set it, drags carry it and painting
 * highlights it.
 */
#include "window/WindowGroupTab.h"

#include "window/Menu.h"
#include "window/PlacementMenu.h"
#include "window/RenderTargetWindow.h"
#include "window/StyleBrushList.h"
#include "window/TextSize.h"
#include "window/Translation.h"
#include "window/WindowCanvas.h"
#include "window/WindowClient.h"
#include "window/WindowMouseService.h"
#include "window/WindowService.h"

#include <QCursor>
#include <QMainWindow>
#include <QMenu>
#include <QTimer>

#include <algorithm>

namespace Window {

WindowGroupTab::WindowGroupTab(WindowClient* client)
{
    // The container is filled before the control is created from it. Clip and source point into
    // the client itself, so the client must outlive the strip.
    container_.owner = client;
    container_.depth = 200;
    container_.clip = &client->clientRect;
    container_.source = &client->clientRect;
    control_ = std::make_unique<Control>(&container_, 0);
    control_->contextMenu = true;
}

WindowGroupTab::~WindowGroupTab()
{
    control_.reset();
}

void WindowGroupTab::place(int32_t height, int32_t)
{
    // Just stores the height; the strip's rectangles follow at the next layout, which paint runs
    // first.
    control_->layoutH = height;
}

void WindowGroupTab::paint()
{
    container_.updateLayout();
    control_->procPaint();
}

WindowGroupTab::Control::Control(WindowControlContainer* owner, int32_t height)
    : WindowControlRenderTarget(owner, 0, 0, 0, height)
{
}

WindowClient* WindowGroupTab::Control::owner() const
{
    return container->owner;
}

void WindowGroupTab::Control::procLayout()
{
    // Replaces the anchored rule, because the strip lies outside the rectangle its container clips
    // to: with the client at y 100 and a height of 20 it covers 80 to 100. Clipping it as usual
    // would leave nothing visible.
    const Rect& c = owner()->clientRect;
    const Rect strip{c.x, c.y - layoutH, c.width, layoutH};
    controlRect = strip;
    visibleRect = strip;
}

void WindowGroupTab::Control::sortTabs()
{
    tabs.clear();
    WindowService* service = owner()->service;
    if (!service)
        return;
    for (WindowClient* c : service->clients)
        if (c->isGrouped() && c->area == owner()->area && !c->floating)
            tabs.push_back(c);
    // Equal numbers keep the order of the service's client list, and the renumbering then makes
    // them distinct: 2, 5, 5 becomes 1, 2, 3. Drags rely on distinct numbers, since swapping equal
    // ones would change nothing.
    std::stable_sort(tabs.begin(), tabs.end(), [](WindowClient* a, WindowClient* b) { return a->group < b->group; });
    int32_t number = 1;
    for (WindowClient* c : tabs)
        c->group = number++;
}

WindowClient* WindowGroupTab::Control::tabAt(int32_t x) const
{
    if (tabs.empty() || visibleRect.width <= 0)
        return nullptr;
    const auto n = static_cast<int32_t>(tabs.size());
    // In a strip 300 wide with three tabs, x 150 gives 150 * 3 / 300 = 1, the second tab. The
    // clamp gives positions beyond either end to the end tabs, as happens when a drag leaves the
    // strip.
    const int32_t index = std::clamp(x * n / visibleRect.width, 0, n - 1);
    return tabs[static_cast<size_t>(index)];
}

WindowClient* WindowGroupTab::Control::hoveredOrUnderPointer()
{
    if (hoveredTab)
        return hoveredTab;
    if (!hostWindow)
        return nullptr;
    const QPoint at = hostWindow->mapFromGlobal(QCursor::pos());
    return tabAt(at.x() - visibleRect.x);
}

void WindowGroupTab::Control::procMouseMove(int32_t x, int32_t)
{
    WindowClient* tab = tabAt(x);
    // Repaints when the pointer crosses into another tab, not on every movement.
    if (tab != hoveredTab) {
        hoveredTab = tab;
        procPaint();
    }
}

void WindowGroupTab::Control::procMouseLeave()
{
    hoveredTab = nullptr;
    procPaint();
}

void WindowGroupTab::Control::procLButtonDown(int32_t x, int32_t)
{
    // A press can come without a movement before it, so the tab is looked up here too.
    if (!hoveredTab)
        hoveredTab = tabAt(x);
    WindowClient* tab = hoveredTab;
    if (!tab)
        return;
    if (tab != owner()) {
        // Showing the member hides the owner and deletes this strip: it runs
        // once this handler has returned.
        WindowService* service = owner()->service;
        if (!service)
            return;
        // The name is kept instead of the pointer, because the client may be gone when the timer
        // fires; the registry is asked again then.
        const std::wstring name = tab->title;
        QTimer::singleShot(0, service->mainFrame(), [service, name] {
            auto found = service->registry.find(name);
            if (found != service->registry.end() && found->second.client)
                service->showClient(found->second.client);
        });
        return;
    }
    // Drag offsets are positions within the strip.
    startDrag(0, 0, &MouseCursor::swapVertical);
    procPaint();
}

void WindowGroupTab::Control::procMouseDrag(int32_t dx, int32_t)
{
    WindowClient* target = tabAt(dx);
    if (target && hoveredTab && target != hoveredTab) {
        // The two tabs trade places rather than shifting those between: dragging the first of 1,
        // 2, 3 straight onto the third exchanges their ends. The hovered tab stays the dragged
        // one, so it follows the pointer.
        std::swap(target->group, hoveredTab->group);
        sortTabs();
        procPaint();
    }
}

void WindowGroupTab::Control::procPressEnd()
{
    if (mouseService) {
        // The press ends before the repaint, because procPaint asks isPressHeld whether to draw
        // the drag border.
        mouseService->cancelPress();
        mouseService->currentCursor = mouseService->defaultCursor;
    }
    procPaint();
}

void WindowGroupTab::Control::procContextMenu(int32_t x, int32_t)
{
    WindowClient* tab = hoveredTab ? hoveredTab : tabAt(x);
    if (!tab)
        return;
    QMenu menu;
    addPlacementItems(menu, *tab, owner());
    Window::trackPopupMenu(menu);
}

void WindowGroupTab::Control::procPaint()
{
    if (!canPaint())
        return;
    // The pointer handlers paint without going through the container's layout, so the strip is
    // placed again from the client's present rectangle.
    procLayout();
    ControlScope scope(*this);
    StyleBrushList& brushes = *styleBrushes;
    const int32_t w = controlRect.width, h = controlRect.height;
    fillRectangle(0, 0, static_cast<float>(w), static_cast<float>(h), brushes[StyleBrush::Grouping]);
    sortTabs();
    const auto n = static_cast<int32_t>(tabs.size());
    auto format = textFormats->formats[Resource::TextFormatList::Control].format.createResource();
    const bool dragging = isPressHeld();
    for (int32_t i = 0; i < n; ++i) {
        WindowClient* tab = tabs[static_cast<size_t>(i)];
        // Both edges come from the same formula, so neighbours meet without gaps and the last tab
        // ends at w: 100 pixels for three tabs give 0 to 33, 33 to 66 and 66 to 100.
        const int32_t left = std::min(w * i / n, w), right = std::min(w * (i + 1) / n, w);
        const int32_t tw = right - left;
        const bool visible = !tab->isHidden();
        if (visible)
            fillRectangle(static_cast<float>(left), 0, static_cast<float>(right), static_cast<float>(h),
                          brushes[StyleBrush::GroupingSelect]);
        else if (tab == hoveredTab)
            fillRectangle(static_cast<float>(left), 0, static_cast<float>(right), static_cast<float>(h),
                          brushes[StyleBrush::GroupingHover]);
        const std::wstring text = tab->getShortTitle();
        const TextSize size = measureText(format, text);
        // A title too wide to centre starts at 2, so its beginning stays readable and the cell
        // cuts its end: 70 pixels of text in a 60 pixel tab would otherwise start at -5.
        int32_t tx = (tw - size.width) / 2;
        if (tx < 3)
            tx = 2;
        const int32_t ty = (h - size.height) / 2;
        {
            DrawScope cell(*this, left, 0, right, h, false);
            drawText(text, format, brushes[visible ? StyleBrush::Text : StyleBrush::TextDisable], tx, ty);
        }
        if (dragging && tab == hoveredTab)
            drawRectangle(left, 0, right, h, brushes[StyleBrush::BorderFocus], 2);
        else
            drawRectangle(left, 0, right, h, brushes[StyleBrush::WindowBorder], 1);
    }
}

} // namespace Window
