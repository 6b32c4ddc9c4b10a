#pragma once

#include "component/AnchorControl.h"

#include <functional>

namespace Component {

class PreviewControl;

// The frame image of the preview with the handles over it. The wheel, the
// context menu and dropped files go to the preview panel.
class PreviewVideoControl : public Anchor::AnchorControl {
public:
    PreviewVideoControl(PreviewControl& view, Window::WindowControl* parent, int32_t x, int32_t y, int32_t w,
                        int32_t h);

    void procPaint() override;
    void procMouseWheel(int32_t x, int32_t y, int32_t delta) override;
    void procContextMenu(int32_t x, int32_t y) override;
    bool procDragOver(int32_t x, int32_t y, Window::DropRecord* record) override;
    bool procDrop(int32_t x, int32_t y, Window::DropRecord* record) override;
    void procDragLeave() override;

    // Set by the panel.
    std::function<void(int32_t delta)> wheelCallback;
    std::function<void(int32_t x, int32_t y)> contextMenuCallback;
    std::function<bool(int32_t x, int32_t y, Window::DropRecord* record)> dragOverCallback;
    std::function<bool(int32_t x, int32_t y, Window::DropRecord* record)> dropCallback;

    PreviewControl& view;
};

} // namespace Component
