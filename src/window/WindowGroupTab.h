#pragma once

#include "resource/ResourceService.h"
#include "window/WindowControl.h"

#include <memory>
#include <vector>

namespace Window {

class WindowClient;

// The tab strip above the visible member of a group of docked panels: one
// tab per member; clicking a tab shows that member in the same place,
// dragging the visible member's tab reorders the tabs. Owned by the visible
// member; made and removed by its rectangle update.
class WindowGroupTab {
public:
    class Control : public WindowControlRenderTarget, public Resource::FontResource {
    public:
        Control(WindowControlContainer* container, int32_t height);

        void procMouseMove(int32_t x, int32_t y) override;
        void procMouseDrag(int32_t dx, int32_t dy) override;
        void procLButtonDown(int32_t x, int32_t y) override;
        void procMouseLeave() override;
        void procPressEnd() override;
        void procContextMenu(int32_t x, int32_t y) override;
        void procPaint() override;
        void procLayout() override;

        // The grouped docked clients of the owner's area in tab order,
        // renumbered 1 .. n.
        void sortTabs();
        WindowClient* tabAt(int32_t x) const;

        WindowClient* hoveredTab = nullptr;
        std::vector<WindowClient*> tabs;

    private:
        WindowClient* owner() const;
        WindowClient* hoveredOrUnderPointer();
    };

    explicit WindowGroupTab(WindowClient* client);
    ~WindowGroupTab();

    // The strip's height; the client's rectangle begins at `clientTop`.
    void place(int32_t height, int32_t clientTop);
    void paint();
    int32_t height() const { return control_ ? control_->layoutH : 0; }
    Control& control() { return *control_; }

private:
    WindowControlContainer container_;
    std::unique_ptr<Control> control_;
};

} // namespace Window
