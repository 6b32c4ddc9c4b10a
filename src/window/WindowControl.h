#pragma once

#include "media/RenderTarget.h"
#include "window/WindowMouse.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Window {

class WindowClient;
class WindowControl;
class RenderTargetWindow;
class StyleBrushList;
class StyleBitmapList;

// The root a panel gives its controls: their host window (the owner's), their
// depth, the rectangle they are laid out in (scrollable) and the one they are
// clipped to. Must outlive its controls.
struct WindowControlContainer {
    WindowClient* owner = nullptr;
    int32_t scrollX = 0;
    int32_t scrollY = 0;
    int32_t depth = 100;
    const Rect* clip = nullptr;
    const Rect* source = nullptr;
    // The source rectangle moved by the negative scroll offset.
    Rect inner;
    // In creation order; a control inside another comes after its parent.
    std::vector<WindowControl*> children;

    // Lays every control out again, parents before the controls inside them.
    void updateLayout();
};

// One control drawn by the program inside a panel: a receiver placed by four
// anchored values inside its bounds and clipped to its clip rectangle. Event
// coordinates are relative to the visible (clipped) rectangle.
class WindowControl : public WindowMouse {
public:
    WindowControl(WindowControlContainer* container, int32_t x, int32_t y, int32_t w, int32_t h);
    WindowControl(WindowControl* parent, int32_t x, int32_t y, int32_t w, int32_t h);
    ~WindowControl() override;

    virtual void procPaint() = 0;
    virtual void procMove() {}
    // The anchored rule: negative x or y count from the far edge, zero or
    // negative w or h stretch to the far edge less their size.
    virtual void procLayout();

    void setBounds(int32_t left, int32_t top, int32_t right, int32_t bottom);
    // New layout values, laid out at once.
    void setLayout(int32_t x, int32_t y, int32_t w, int32_t h);
    // A readout beside the control: the shared tip 2 pixels right of the
    // control at its top, kept until its owner replaces or hides it.
    void showToolTip(const std::wstring& text);

    WindowControlContainer* container;
    Rect visibleRect;
    Rect controlRect;
    int32_t layoutX, layoutY, layoutW, layoutH;
    const Rect* clipRect;
    const Rect* boundsRect;

protected:
    // For controls whose own layout runs later (after their members exist).
    struct NoLayout {};
    WindowControl(WindowControlContainer* container, int32_t x, int32_t y, int32_t w, int32_t h, NoLayout);
};

// A control that draws with its top-level window's target and style.
class WindowControlRenderTarget : public WindowControl, public Media::RenderTarget {
public:
    WindowControlRenderTarget(WindowControlContainer* container, int32_t x, int32_t y, int32_t w, int32_t h);
    WindowControlRenderTarget(WindowControl* parent, int32_t x, int32_t y, int32_t w, int32_t h);

    // Where a text sits across the span it is given.
    enum class TextAlign { Left, Centre };
    // One text as the control's last paint showed it: the whole text, what
    // of it was drawn (the whole, its start ended in "…", or nothing), the span of
    // the control it was given (x and width from the control's left edge,
    // its line's top and height), its format and where the shown text
    // stands in the window (its left edge, line top, width and height; no
    // width where nothing was drawn).
    struct ShownText {
        std::wstring text;
        std::wstring shown;
        Rect span;
        std::shared_ptr<const Platform::Text::TextFormat> format;
        Rect drawn;
    };

    StyleBrushList* styleBrushes;
    StyleBitmapList* styleBitmaps;
    // The texts of the last paint, in the order drawn.
    std::vector<ShownText> shownTexts;

protected:
    // A drawing level clipped to the control's visible rectangle, with the
    // control rectangle's corner as origin. Each paint of a control opens
    // one first.
    class ControlScope : public DrawScope {
    public:
        explicit ControlScope(WindowControlRenderTarget& control);
    };
    // Every text a control shows goes through here: one line, its top at
    // `top` of the control, in the horizontal span from `left` (from the
    // control's left edge) `width` pixels wide, from the span's start or
    // centred in it. Where the control's visible part shows only part of
    // the span, the text is placed in that part instead unless it shows
    // whole where it stands. A text wider than its room is cut after its
    // last character that fits and ends in an ellipsis (a room too narrow
    // for the ellipsis shows nothing); no text is ever cut through a
    // character, by its span or by the edge of what is shown.
    void drawSpanText(const std::wstring& text, const std::shared_ptr<Platform::Text::TextFormat>& format,
                      const Brush& brush, int32_t left, int32_t width, int32_t top, TextAlign align);
    // A text centred both ways in the whole control.
    void drawCentredText(const std::wstring& text, const std::shared_ptr<Platform::Text::TextFormat>& format,
                         const Brush& brush);
    // Whether there is anything to draw: shown with a positive visible size.
    bool canPaint() const;

private:
    void attach();
};

} // namespace Window
