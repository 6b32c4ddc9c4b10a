#pragma once

#include "media/RenderTarget.h"
#include "resource/ResourceService.h"

#include <string>

namespace Window {

class RenderTargetWindow;
class WindowMouseService;

// The status line at the bottom of the main window: a status message with a
// progress bar (and the wait cursor while it is shown), or else the left
// text; the right text at its right end. Drawn on the main window's target
// whenever its content changes and on every layout and paint of the main
// window. Owned by the window service; main thread only.
class WindowFooter : public Media::RenderTarget, public Resource::FontResource {
public:
    explicit WindowFooter(RenderTargetWindow& window);

    // An empty message clears the status. The same text with another
    // progress only redraws the bar.
    void setStatus(const std::wstring& message, const std::wstring* detail = nullptr, float progress = 0.0f);
    // Null keeps a text.
    void setSubText(const std::wstring* left, const std::wstring* right);
    // Draws the strip at the bottom of the window (inside the caller's
    // drawing bracket or its own).
    void paint();

    const std::wstring& statusText() const { return status_; }
    const std::wstring& leftText() const { return left_; }
    const std::wstring& rightText() const { return right_; }
    float progress() const { return progress_; }

private:
    RenderTargetWindow& window_;
    std::wstring left_;
    std::wstring right_;
    std::wstring status_;
    float progress_ = 0.0f;
};

} // namespace Window
