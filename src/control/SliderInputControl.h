#pragma once

#include "control/ButtonControl.h"
#include "control/EditControl.h"

#include <functional>
#include <string>

namespace Control {

// The number field of the settings windows: a bar that shows a number and
// changes it by dragging, two auto-repeating arrow buttons, the arrow keys
// during a press, and an inline editor that takes a typed number or, when
// allowed, an arithmetic expression. The value is an integer count of steps;
// the owner's numbers are decimals with a fixed number of digits. Changes
// are reported through the value-changed callback, and one user action is
// framed by the change-began and change-ended callbacks.
class SliderInputControl : public Window::WindowControlRenderTarget, public Resource::FontResource {
public:
    // Reaches the parent's right edge.
    SliderInputControl(Window::WindowControl* parent, int32_t x, int32_t y, int32_t h);
    SliderInputControl(Window::WindowControlContainer* container, int32_t x, int32_t y, int32_t w, int32_t h);

    void procPaint() override;
    void procMove() override;

    // Steps are 1 / `step` per unit; the value becomes `defaultValue`.
    void setRange(double defaultValue, double minimum, double maximum, double step);
    // Does not call the value-changed callback.
    void setValue(double x);
    double getValue() const;
    void updateText();
    // A typed text (extra 0) or a wheel turn over the editor (extra -1 or +1).
    void applyText(int32_t extra);
    void beginEdit(bool on);
    // Shows or hides the slider with its bar, editor and arrows: the mouse
    // finds parts by their own flag, so a hidden slider's parts would still
    // take clicks and typing meant for a control laid over them.
    void setShown(bool on);

    class SliderButton : public ButtonControl {
    public:
        explicit SliderButton(SliderInputControl* owner);
        void procLButtonDown(int32_t x, int32_t y) override;
        void procLButtonUp(int32_t x, int32_t y) override;
        void procMouseDrag(int32_t dx, int32_t dy) override;
        void procMouseMove(int32_t x, int32_t y) override;
        bool procPressKey(int32_t virtualKey) override;
        void procPressEnd() override;
        // A press taken away (a shortcut) ends the drag as the release does:
        // its step closes.
        void procPressCancel() override { procPressEnd(); }
        void procPaint() override;

        SliderInputControl* owner;
        int32_t startValue = 0;
        int32_t pressX = 0;
        bool fine = false;
        bool direct = false;

    private:
        void readModifiers(bool& fineNow, bool& directNow) const;
        // The pointer's x inside the bar for a drag offset.
        int32_t pointerX(int32_t dx) const { return pressX + dx; }
    };

    class SliderEdit : public EditControl {
    public:
        explicit SliderEdit(SliderInputControl* owner);
        bool procKeyDown(int32_t virtualKey) override;
        void procLButtonDown(int32_t x, int32_t y) override;
        void procFocusLost(Window::WindowMouse* next) override;
        // Ends the typed change (its undo step), the editor staying open.
        void procCommitEdit() override;
        void procMouseWheel(int32_t x, int32_t y, int32_t delta) override;
        void takeFocus(bool take) override;
        bool mayTakeFocus() override { return owner->shown && owner->enabled; }
        SliderInputControl* owner;
    };

    // How a typed number between two steps becomes a step.
    enum class TypedRounding {
        Nearest,    // halves away from zero
        TowardZero, // the fraction is dropped, for owners that count whole units only
    };

    int32_t numberWidth = 0;
    int32_t value = INT32_MAX;
    int32_t defaultValue = 0;
    int32_t minimum = 0;
    int32_t maximum = 0;
    int32_t stepsPerUnit = 1;
    int32_t digits = 0;
    float dragStepsPerPixel = 1.0f;
    int32_t coarseDragQuantum = 1;
    int32_t fineDragStep = 1;
    bool hidePointerWhileDragging = false;
    bool noArrowButtons = false;
    bool arrowButtonsAlways = false;
    std::wstring valueText;
    std::wstring zeroText;
    bool emptyZero = false;
    std::shared_ptr<Platform::Text::TextFormat> textFormat;
    bool lowMark = false;
    bool highMark = false;
    bool positionBar = false;
    bool changeBegan = false;
    bool expressionsAllowed = false;
    TypedRounding typedRounding = TypedRounding::Nearest;
    bool hasConversion = false;
    double conversionStep = 1.0;
    std::function<double(double, bool)> toInternal;
    std::function<double(double, bool)> toOwner;
    std::function<void(SliderInputControl*)> valueChangedCallback;
    std::function<void(SliderInputControl*)> changeBeganCallback;
    std::function<void(SliderInputControl*)> changeEndedCallback;
    RepeatClickButtonControl decrementButton;
    RepeatClickButtonControl incrementButton;
    SliderButton bar;
    SliderEdit editor;

private:
    void setUp();
    bool upperEnd() const { return highMark && !lowMark; }
    void beginChange();
    void endChange();
    // Stores a value from the bar or the arrows: clamped, shown in both
    // children, reported.
    void changeValue(int64_t next);
    // Stores a value read from the editor's text: clamped, shown on the bar,
    // reported; the editor's text stays as typed.
    void takeTypedValue(int64_t next);
    void updateDragScale();
    int32_t clampValue(int64_t v) const;
};

} // namespace Control
