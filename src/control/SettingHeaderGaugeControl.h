#pragma once

#include "edit/Object.h"
#include "resource/ResourceService.h"
#include "window/WindowControl.h"

#include <functional>
#include <string>
#include <utility>

namespace Window {
class PopupMenu;
}

namespace Control {

// The followed object's length as a bar with its section points, the
// section shown in the settings window and the current frame, with the
// position and the length as times under it. A press or drag moves the
// current frame inside the object; a press on a point jumps to it. Main
// thread only.
class SettingHeaderGaugeControl : public Window::WindowControlRenderTarget, public Resource::FontResource {
public:
    // What the gauge reads of the settings window.
    struct Source {
        std::function<int32_t()> currentSection;
        std::function<int32_t()> sectionCount;
        // True when the window marks the current section as a range (the
        // default when unset); otherwise the section under the pointer is
        // marked.
        std::function<bool()> showsSectionRange;
        // Appends the window's option entries to the gauge's menu.
        std::function<void(Window::PopupMenu&)> appendOptions;
    };

    SettingHeaderGaugeControl(Window::WindowControl* parent, int32_t x, int32_t y, int32_t w, int32_t h);

    void procMouseMove(int32_t x, int32_t y) override;
    void procMouseDrag(int32_t dx, int32_t dy) override;
    void procLButtonDown(int32_t x, int32_t y) override;
    void procMouseLeave() override;
    void procHover() override;
    void procPaint() override;
    void procMove() override;

    int32_t hitTestPoint(int32_t x) const;
    void setFrameFromX(int32_t x);
    void showContextMenu();
    // P(i): the object's start, its section points, then its end + 1.
    int32_t pointFrame(int32_t i) const;
    int32_t frameX(int32_t frame) const;
    int64_t frameOffsetAt(int32_t x) const;

    Source source;
    Edit::ObjectPtr object;
    int32_t start = 0;
    int32_t length = 0;
    int32_t currentFrame = 0;
    int32_t innerWidth = 0;
    int32_t innerHeight = 0;
    int32_t hoveredPoint = -1;
    int32_t hoveredSection = -1;
    int32_t markHeight = 8;
    int32_t sideMargin = 12;
    int32_t topMargin = 12;

private:
    void updateInnerSize();
    std::shared_ptr<Platform::Text::TextFormat> font() const;
    std::pair<float, float> textSize(const std::wstring& text) const;
    // Right-aligned at `right`; the text's width.
    float drawTextRight(const std::wstring& text, int32_t right, int32_t top, const Platform::Draw2D::Brush& brush);
    int32_t sectionOf(int32_t frame) const;
    bool showsSectionRange() const { return !source.showsSectionRange || source.showsSectionRange(); }
    int32_t pressX_ = 0;
};

} // namespace Control
