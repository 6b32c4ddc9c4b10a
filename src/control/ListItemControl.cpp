/*
 * Stacks row controls in key order and scrolls them inside the view. layoutItems places the rows
 * by their heights and sums contentHeight; setScroll, which reads that sum and so must run after
 * it, clamps the offset, passes it to the bar and shows or hides the bar. The rows move only when
 * itemContainer is laid out afterwards. The wheel goes through the bar, whose callback ends in
 * scrollAndLayout; right-dragging calls that directly.
 */
#include "control/ListItemControl.h"

#include "setting/StyleValue.h"
#include "window/StyleBrushList.h"
#include "window/WindowMouseService.h"

#include <algorithm>

namespace Control {

namespace {

// The pointer must pass a neighbour's swap line by this much.
constexpr int32_t swapSlack = 4;

// Keeps pointers to both rectangles, so they must outlive the inner container. It returns the
// container so that fixedContainer can be made ready in the initializer list, before the bar is
// built in it.
Window::WindowControlContainer& prepared(Window::WindowControlContainer& inner, Window::WindowControlContainer* outer,
                                         const Window::Rect* clip, const Window::Rect* source)
{
    inner.owner = outer->owner;
    inner.depth = outer->depth + 1;
    inner.clip = clip;
    inner.source = source;
    inner.updateLayout();
    return inner;
}

} // namespace

void ListItemBase::dragTo(int32_t y)
{
    if (!dragEnabled || !list || !control)
        return;
    // Each call scrolls by half the overshoot: a pointer 20 above the top gives d = -20 and moves
    // the offset by -10.
    const int32_t d = y - list->controlRect.y;
    const int32_t height = list->controlRect.height;
    // Past either end the list scrolls toward the pointer; the rows must
    // follow the scroll before the swap checks below read their places.
    if (d < 0 || d > height)
        list->scrollAndLayout(list->itemContainer.scrollY + (d < 0 ? d / 2 : (d - height) / 2));
    if (!mayMove())
        return;
    const int32_t e = y - control->controlRect.y;
    const int32_t h = control->controlRect.height;
    auto& rows = list->items;
    const auto self = std::find(rows.begin(), rows.end(), this);
    if (self == rows.end())
        return;
    // At most one swap is made per call, since a swap sorts `rows` again and leaves `self` at
    // another row.
    if (self != rows.begin()) {
        ListItemBase* before = *(self - 1);
        const int32_t hp = before->control->controlRect.height;
        // With h = 20 and hp = 40, moving up needs e below -14. At e = -15 the row moves up by 40
        // and e becomes 25, short of the 34 that would swap it back down, so the pair does not
        // flicker.
        if (e < std::min((h - hp) / 2, 0) - swapSlack) {
            swapWith(before);
            return;
        }
    }
    if (self + 1 != rows.end()) {
        ListItemBase* after = *(self + 1);
        const int32_t hn = after->control->controlRect.height;
        if (e > std::min(hn, (h + hn) / 2) + swapSlack)
            swapWith(after);
    }
}

void ListItemBase::swapWith(ListItemBase* other)
{
    if (!other || !mayMove() || !other->mayMove())
        return;
    const int key = getOrderKey();
    setOrderKey(other->getOrderKey());
    other->setOrderKey(key);
    list->sortItems();
    list->layoutItems();
    list->procMove();
    list->procPaint();
}

ListItemControl::ListItemControl(Window::WindowControlContainer* container, int32_t x, int32_t y, int32_t w, int32_t h)
    : WindowControlRenderTarget(container, x, y, w, h),
      scrollBar(&prepared(fixedContainer, container, &visibleRect, &controlRect), -1, 0, 1, 0)
{
    prepared(itemContainer, container, &visibleRect, &controlRect);
    wheel = true;
    rightButton = true;
    scrollBar.shown = false;
    // Passes the hidden state on to the arrows and the thumb, which have their own flags.
    scrollBar.procMove();
    scrollBar.positionCallback = [this](ScrollBarControl*, int32_t p) { scrollAndLayout(p); };
}

void ListItemControl::addItem(ListItemBase* item)
{
    item->list = this;
    items.push_back(item);
    // The sort is stable, so rows that keep the default key 0 stay in the order they were added.
    sortItems();
    layoutItems();
    setScroll(itemContainer.scrollY);
}

void ListItemControl::removeItem(ListItemBase* item)
{
    items.erase(std::remove(items.begin(), items.end(), item), items.end());
    layoutItems();
    setScroll(itemContainer.scrollY);
}

void ListItemControl::sortItems()
{
    std::stable_sort(items.begin(), items.end(),
                     [](ListItemBase* a, ListItemBase* b) { return a->getOrderKey() < b->getOrderKey(); });
}

void ListItemControl::layoutItems()
{
    contentHeight = 0;
    const int32_t width = scrollBar.shown ? -Setting::Style::scrollBarSize : 0;
    for (ListItemBase* item : items) {
        Window::WindowControl* row = item->control;
        // The row's requested height does not depend on the width, so contentHeight stays the same
        // when the bar comes or goes.
        const int32_t height = row->layoutH;
        row->setLayout(0, contentHeight, width, height);
        contentHeight += height;
    }
}

void ListItemControl::setScroll(int32_t position)
{
    const int32_t view = controlRect.height;
    position = std::clamp(position, 0, std::max(contentHeight - view, 0));
    scrollBar.setRange(std::min(contentHeight, 0), std::max(contentHeight, 0));
    scrollBar.setPosition(scrollBar.visibleStart, scrollBar.visibleEnd);
    scrollBar.setPosition(position, position + view);
    itemContainer.scrollY = position;
    const int32_t size = Setting::Style::scrollBarSize;
    if (contentHeight > view && !scrollBar.shown) {
        scrollBar.shown = true;
        // Twice the average row height: 10 rows of 30 give 300 * 2 / 10 = 60.
        scrollBar.step = items.empty() ? 1 : contentHeight * 2 / static_cast<int32_t>(items.size());
        scrollBar.setLayout(-size, 0, size, 0);
        layoutItems();
    } else if (contentHeight <= view && scrollBar.shown) {
        scrollBar.shown = false;
        scrollBar.procMove();
        layoutItems();
    }
}

void ListItemControl::scrollAndLayout(int32_t position)
{
    setScroll(position);
    itemContainer.updateLayout();
    procPaint();
}

void ListItemControl::procMove()
{
    fixedContainer.updateLayout();
    // The view's height may have changed, so the offset is clamped again before the rows are
    // placed by it.
    setScroll(itemContainer.scrollY);
    itemContainer.updateLayout();
}

void ListItemControl::procMouseWheel(int32_t x, int32_t y, int32_t delta)
{
    scrollBar.procMouseWheel(x + visibleRect.x - scrollBar.visibleRect.x, y + visibleRect.y - scrollBar.visibleRect.y,
                             delta);
}

void ListItemControl::procRButtonDown(int32_t x, int32_t y)
{
    startDrag(x, y, &Window::MouseCursor::move);
    dragStartScroll = itemContainer.scrollY;
}

void ListItemControl::procMouseDrag(int32_t, int32_t dy)
{
    // The distance counts from the press, not from the last move: pressed at offset 100, dragging
    // 30 down gives 70.
    scrollAndLayout(dragStartScroll - dy);
}

void ListItemControl::procPaint()
{
    if (!canPaint())
        return;
    ControlScope scope(*this);
    // Only the area below the last row is filled here; the rows have to cover their own.
    if (contentHeight < controlRect.height)
        fillRectangle(0, static_cast<float>(contentHeight), static_cast<float>(controlRect.width),
                      static_cast<float>(controlRect.height), (*styleBrushes)[Window::StyleBrush::Background]);
    for (Window::WindowControl* child : fixedContainer.children)
        child->procPaint();
    for (Window::WindowControl* child : itemContainer.children)
        child->procPaint();
}

} // namespace Control
