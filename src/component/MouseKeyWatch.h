#pragma once

#include "edit/EditLinks.h"

namespace Component {

// The edit service's view of the mouse service: the control waiting for a
// key release (Ctrl while objects are picked one by one) and whether a
// control has the keyboard. Main thread only.
class MouseKeyWatch : public Edit::KeyWatchLink {
public:
    bool hasKeyReleaseWatcher() const override;
    int keyReleaseWatcherCode() const override;
    void setKeyReleaseWatcher(Window::WindowMouse* control, int keyCode) override;
    bool hasKeyboardCapture() const override;
    bool isControlKeyDown() const override;
};

} // namespace Component
