#pragma once

#include "resource/ResourceService.h"
#include "window/WindowControl.h"

#include <functional>
#include <memory>
#include <string>

namespace Control {

// A static label: left and vertically centred (0), centred both ways (1), or
// left and cut with an ellipsis (2). It takes no pointer input.
class TextControl : public Window::WindowControlRenderTarget, public Resource::FontResource {
public:
    enum Mode { Left = 0, Centered = 1, Ellipsis = 2 };

    TextControl(Window::WindowControlContainer* container, int32_t x, int32_t y, int32_t w, int32_t h,
                std::wstring text, int32_t mode);
    TextControl(Window::WindowControl* parent, int32_t x, int32_t y, int32_t w, int32_t h, std::wstring text,
                int32_t mode);

    void procPaint() override;

    // The width that shows the whole text.
    int32_t neededWidth() const;

    std::wstring text;
    int32_t mode;
    std::shared_ptr<Platform::Text::TextFormat> textFormat;
    const Platform::Draw2D::Brush* textBrush = nullptr;
    const Platform::Draw2D::Brush* backgroundBrush = nullptr;
    const Platform::Draw2D::Brush* frameBrush = nullptr;

private:
    void setUp();
};

// The title strip at the top of a list panel: the title and an optional sub
// text; hidden and without space in a floating panel.
class TitleHeaderControl : public Window::WindowControlRenderTarget, public Resource::FontResource {
public:
    TitleHeaderControl(Window::WindowControlContainer* container, std::wstring title);

    void procPaint() override;
    void procLayout() override;

    std::wstring title;
    std::wstring subText;
};

// An invisible node that places its children in a fractional part of its
// anchored rectangle. It takes no pointer input.
class LayoutControl : public Window::WindowControl {
public:
    LayoutControl(Window::WindowControlContainer* container, int32_t x, int32_t y, int32_t w, int32_t h,
                  float left = 0, float top = 0, float right = 1, float bottom = 1);
    LayoutControl(Window::WindowControl* parent, int32_t x, int32_t y, int32_t w, int32_t h, float left = 0,
                  float top = 0, float right = 1, float bottom = 1);

    void procPaint() override {}
    void procLayout() override;

    float fractionLeft, fractionTop, fractionRight, fractionBottom;
};

// A filled rectangle with an optional paint of the owner's.
class RectControl : public Window::WindowControlRenderTarget {
public:
    using WindowControlRenderTarget::WindowControlRenderTarget;

    void procPaint() override;

    const Platform::Draw2D::Brush* fillBrush = nullptr;
    std::function<void(RectControl*)> paintCallback;
};

} // namespace Control
