#pragma once

#include "control/ButtonControl.h"
#include "window/WindowControl.h"

#include <functional>

namespace Control {

class EditControl;

// A vertical or horizontal scroll bar with two auto-repeating arrow buttons
// and a draggable thumb. It never moves itself: arrows, track presses, the
// wheel and thumb drags request a new visible start through the position
// callback, and the owner sets the position again.
class ScrollBarControl : public Window::WindowControlRenderTarget {
public:
    // h <= 0 (reaching the bottom): vertical; else w <= 0: horizontal; else
    // vertical exactly when narrower than high (then without arrow icons).
    ScrollBarControl(Window::WindowControlContainer* container, int32_t x, int32_t y, int32_t w, int32_t h);
    ScrollBarControl(Window::WindowControl* parent, int32_t x, int32_t y, int32_t w, int32_t h);

    void procPaint() override;
    void procMove() override;
    void procLButtonDown(int32_t x, int32_t y) override;
    void procMouseWheel(int32_t x, int32_t y, int32_t delta) override;

    void setRange(int32_t minimum, int32_t maximum);
    // Shows the page start..end (clamped into the range) without a callback.
    void setPosition(int32_t start, int32_t end);
    // Asks the owner to show the page from `start` (clamped so that the page
    // stays inside the range); nothing when it is already there.
    void requestPosition(int32_t start);
    // Centres the page on the fraction of the range, without a callback.
    void scrollToRatio(float fraction);

    // The thumb: hit before the bar itself.
    class BarMouse : public Window::WindowMouse {
    public:
        static constexpr int32_t thumbDepth = 300;
        explicit BarMouse(ScrollBarControl& bar);
        void procLButtonDown(int32_t x, int32_t y) override;
        void procMouseDrag(int32_t dx, int32_t dy) override;
        void procMouseEnter() override { bar.procPaint(); }
        void procMouseLeave() override { bar.procPaint(); }
        void procPressEnd() override { bar.procPaint(); }

        ScrollBarControl& bar;
        Window::Rect rect;
    };

    const Platform::Draw2D::Brush* backgroundBrush = nullptr;
    int32_t rangeMinimum = 0;
    int32_t rangeMaximum = 0;
    int32_t visibleStart = 0;
    int32_t visibleEnd = 0;
    int32_t step = 1;
    bool vertical = true;
    int32_t arrowSize = 0;
    int32_t trackLength = 0;
    float thumbStartFraction = 0.0f;
    float thumbEndFraction = 1.0f;
    float thumbStart = 0;
    float thumbEnd = 0;
    int32_t dragStartPosition = 0;
    std::function<void(ScrollBarControl*, int32_t)> positionCallback = [](ScrollBarControl*, int32_t) {};
    RepeatClickButtonControl backwardButton;
    RepeatClickButtonControl forwardButton;
    BarMouse thumb;

private:
    void setUp();
    void updateThumb();
};

// A vertical scroll bar bound to a text editor: it follows the editor's
// scrolling and scrolls the editor, and the editor passes it its wheel.
class EditScrollBarControl : public ScrollBarControl {
public:
    EditScrollBarControl(Window::WindowControl* parent, EditControl* editor, int32_t x, int32_t w);
    ~EditScrollBarControl() override;

    // Takes the range and page from the editor's text and scroll.
    void synchronize();

    // Null once the editor is gone.
    EditControl* editor;
};

} // namespace Control
