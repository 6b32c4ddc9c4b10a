#pragma once

#include "control/ScrollBarControl.h"
#include "window/WindowControl.h"

#include <vector>

namespace Control {

class ListItemControl;

// One row of a list: the owner's control (its height is the row's height)
// and the order the list keeps it in. Rows may be reordered by dragging.
class ListItemBase {
public:
    virtual ~ListItemBase() = default;
    virtual int getOrderKey() { return 0; }
    virtual void setOrderKey(int key) {}
    virtual bool mayMove() { return false; }

    // Called by the owner while the row is dragged, with the pointer's y in
    // window coordinates: scrolls near the list's edges and swaps with a
    // neighbour the pointer has passed.
    void dragTo(int32_t y);
    // Exchanges the order keys of two movable rows and reorders the list.
    void swapWith(ListItemBase* other);

    ListItemControl* list = nullptr;
    Window::WindowControl* control = nullptr;
    bool dragEnabled = false;
};

// A vertically scrolling list of row controls with its own scroll bar
// (shown only while the rows are taller than the view), scrolling by the
// wheel and by right-dragging, and rows kept in order of their keys.
class ListItemControl : public Window::WindowControlRenderTarget {
public:
    ListItemControl(Window::WindowControlContainer* container, int32_t x, int32_t y, int32_t w, int32_t h);

    void procPaint() override;
    void procMove() override;
    void procMouseWheel(int32_t x, int32_t y, int32_t delta) override;
    void procRButtonDown(int32_t x, int32_t y) override;
    void procMouseDrag(int32_t dx, int32_t dy) override;

    // Takes the row in (its control lives in `itemContainer`) and reorders.
    void addItem(ListItemBase* item);
    void removeItem(ListItemBase* item);
    void sortItems();
    void layoutItems();
    void setScroll(int32_t position);
    // Scrolls, places the rows at the new offset and repaints.
    void scrollAndLayout(int32_t position);

    int32_t contentHeight = 0;
    int32_t dragStartScroll = 0;
    Window::WindowControlContainer fixedContainer;
    std::vector<ListItemBase*> items;
    // The rows' container: its vertical offset is the scroll position.
    Window::WindowControlContainer itemContainer;
    ScrollBarControl scrollBar;
};

} // namespace Control
