#pragma once

#include "resource/ResourceService.h"
#include "window/WindowControl.h"

#include <functional>
#include <memory>
#include <string>

namespace Control {

// A text label that shows a clear button at its right end while the pointer
// is over it (and the owner allows clearing).
class TextClearButtonControl : public Window::WindowControlRenderTarget, public Resource::FontResource {
public:
    TextClearButtonControl(Window::WindowControlContainer* container, int32_t x, int32_t y, int32_t w, int32_t h);

    void procMouseEnter() override;
    void procMouseLeave() override;
    void procMouseMove(int32_t x, int32_t y) override;
    void procLButtonDown(int32_t x, int32_t y) override;
    void procHover() override;
    void procPaint() override;

    std::shared_ptr<Platform::Text::TextFormat> textFormat;
    std::wstring text;
    bool clearShown = false;
    bool clearHot = false;
    std::function<void(TextClearButtonControl*)> clearCallback;
    std::function<void(TextClearButtonControl*)> hoverCallback;
    std::function<bool(TextClearButtonControl*)> clearAllowed;
    std::function<const Platform::Draw2D::Brush*()> backgroundBrushFunction;
};

} // namespace Control
