/*
 * Lets the user set a number by dragging, by arrow buttons or keys, and by typing. The value is
 * held as a whole number of steps; setValue and getValue convert between it and the owner's
 * number, so setRange has to come first. Buttons, drags and keys go through changeValue, typed
 * text and the wheel through applyText and takeTypedValue, and both paths clamp before calling
 * valueChangedCallback. The bar and the editor share one place, and beginEdit swaps them.
 * beginChange and endChange bracket a run of changes, so that the owner can treat it as one.
 */
#include "control/SliderInputControl.h"

#include "media/IconLines.h"
#include "plugin/ScriptService.h"
#include "resource/TextLayout.h"
#include "setting/SettingService.h"
#include "system/GlobalSetting.h"
#include "system/Log.h"
#include "system/Singleton.h"
#include "system/Strings.h"
#include "window/StyleBrushList.h"
#include "window/VirtualKey.h"
#include "window/WindowMouseService.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <string_view>

namespace Control {

using Window::StyleBrush;
namespace VirtualKey = Window::VirtualKey;

namespace {

const Media::Icon minusIcon{nullptr, nullptr, &Media::iconLines().minusShifted};
const Media::Icon plusIcon{nullptr, nullptr, &Media::iconLines().plusShifted};

// The widest number the field is made to show.
constexpr const wchar_t* widestNumber = L"-999999.000";
// Width in pixels of the position column. Painting subtracts it from the bar's width, so that at
// the maximum the column ends at the right edge.
constexpr int32_t positionColumn = 4;
// Characters that make a typed text an expression (the range "+-." also
// holds the comma).
constexpr std::wstring_view expressionCharacters = L"+,-./*%^()";

// A sign, digits and at most one point: a number as it is written (or the
// start of one, which is no number either way), read the same without the
// script engine, whose lock a render frame holds for as long as its
// scripts run.
bool isPlainNumber(std::wstring_view text)
{
    // "-1.5" passes, while "1-2" and "1.2.3" do not. An empty text or a lone sign passes too and
    // is left to the number reader in applyText.
    if (!text.empty() && (text.front() == L'-' || text.front() == L'+'))
        text.remove_prefix(1);
    bool point = false;
    for (wchar_t c : text) {
        if (c == L'.' && !point)
            point = true;
        else if (c < L'0' || c > L'9')
            return false;
    }
    return true;
}

// The slider options of the settings window ("Setting" in plomer2.ini).
int sliderOption(const char* key, int fallback)
{
    // Nothing is cached, so a changed option counts from the next call. The fallback also serves
    // while there is no settings object.
    if (!System::Singleton<System::GlobalSetting>::instance())
        return fallback;
    System::IniFile& file = System::GlobalSetting::get();
    if (!file.hasSection("Setting"))
        return fallback;
    return file.getSection("Setting").findValue(key).toInt(fallback);
}

bool sliderDirectMove()
{
    return sliderOption("SliderDirectMove", 0) != 0;
}

// The next of the nice steps below n: halves for even n, two fifths for odd.
int32_t nextNiceStep(int32_t n)
{
    // From 100 this gives 50, 25, 10, 5, 2, 1 and then 0, which ends the loops in updateDragScale.
    return n % 2 == 0 ? n / 2 : 2 * n / 5;
}

} // namespace

// The button places given here are provisional: setUp ends in procMove, which lays out the
// buttons, the bar and the editor.
SliderInputControl::SliderInputControl(Window::WindowControl* parent, int32_t x, int32_t y, int32_t h)
    : WindowControlRenderTarget(parent, x, y, 0, h), decrementButton(this, 0, 0, 1, 0, minusIcon),
      incrementButton(this, -1, 0, 1, 0, plusIcon), bar(this), editor(this)
{
    setUp();
}

SliderInputControl::SliderInputControl(Window::WindowControlContainer* container, int32_t x, int32_t y, int32_t w,
                                       int32_t h)
    : WindowControlRenderTarget(container, x, y, w, h), decrementButton(this, 0, 0, 1, 0, minusIcon),
      incrementButton(this, -1, 0, 1, 0, plusIcon), bar(this), editor(this)
{
    setUp();
}

void SliderInputControl::setUp()
{
    textFormat = textFormats->formats[Resource::TextFormatList::EditControl].format.createResource();
    numberWidth = Resource::TextLayout::getSize(textFormat, widestNumber);
    editor.textFormat = textFormat;
    editor.updateTextLayout();
    for (RepeatClickButtonControl* button : {&decrementButton, &incrementButton}) {
        const int32_t direction = button == &incrementButton ? 1 : -1;
        // Press and release bracket the repeated clicks, so holding a button down makes one change
        // with many steps.
        button->pressCallback = [this](RepeatClickButtonControl*) { beginChange(); };
        // Added in 64 bits, so a step beyond the int32 limits reaches clampValue without overflow.
        button->setClickCallback([this, direction](ButtonControl*) { changeValue(int64_t{value} + direction); });
        button->releaseCallback = [this](RepeatClickButtonControl*) { endChange(); };
    }
    procMove();
}

void SliderInputControl::beginChange()
{
    // Further calls inside a change do nothing, which lets applyText call this for each edit of
    // the text while the owner is told once.
    if (changeBegan)
        return;
    changeBegan = true;
    if (changeBeganCallback)
        changeBeganCallback(this);
}

void SliderInputControl::endChange()
{
    // Without an open change this does nothing, so beginEdit can call it on each switch.
    if (!changeBegan)
        return;
    changeBegan = false;
    if (changeEndedCallback)
        changeEndedCallback(this);
}

int32_t SliderInputControl::clampValue(int64_t v) const
{
    if (v > maximum)
        return maximum;
    if (v < minimum)
        return minimum;
    return static_cast<int32_t>(v);
}

// Turns the owner's numbers into counts of steps. A step of 0.01 with the range -100 to 100 gives
// minimum -10000, maximum 10000, 100 steps per unit and 2 digits.
void SliderInputControl::setRange(double defaultNumber, double low, double high, double step)
{
    double d = defaultNumber, lo = low, hi = high;
    if (hasConversion) {
        d = toInternal(defaultNumber, false);
        lo = toInternal(low, false);
        hi = toInternal(high, true);
        step = conversionStep;
    }
    // Written as a negated comparison so that NaN is caught as well as zero and negative steps.
    if (!(step > 0) || !std::isfinite(step)) {
        System::Log::warn("Control::SliderInputControl::setRange", "step %g counts as 1", step);
        step = 1;
    }
    const auto toSteps = [step](double x) {
        // Clamped before the cast, because converting a double outside the int32 range is
        // undefined.
        return static_cast<int32_t>(std::clamp<double>(std::round(x / step), INT32_MIN, INT32_MAX));
    };
    defaultValue = toSteps(d);
    minimum = toSteps(lo);
    maximum = toSteps(hi);
    const double perUnit = std::round(1 / step);
    // Kept at 1 or more, since getValue divides by it and the next lines take its logarithm.
    stepsPerUnit = perUnit < 1 || perUnit > INT32_MAX ? 1 : static_cast<int32_t>(perUnit);
    if (perUnit < 1)
        System::Log::warn("Control::SliderInputControl::setRange", "steps per unit %g counts as 1", perUnit);
    digits = static_cast<int32_t>(std::log10(stepsPerUnit));
    // Needs the new limits and steps per unit, so it comes after them. It gets the unconverted
    // default because setValue does the conversion itself.
    setValue(defaultNumber);
    updateDragScale();
}

void SliderInputControl::setValue(double x)
{
    if (hasConversion)
        x = toInternal(x, upperEnd());
    // With 100 steps per unit, 1.234 becomes 123. Infinities are clamped to finite limits here,
    // while NaN passes through and keeps the present value on the next line.
    const double steps = std::clamp<double>(std::round(static_cast<double>(stepsPerUnit) * x), INT64_MIN / 2.0,
                                            INT64_MAX / 2.0);
    const int32_t v = std::isfinite(steps) ? clampValue(static_cast<int64_t>(steps)) : value;
    // Neither a callback nor a repaint follows from here, unlike in changeValue.
    if (v == value)
        return;
    value = v;
    updateText();
    editor.setText(valueText);
}

double SliderInputControl::getValue() const
{
    const double x = static_cast<double>(value) / stepsPerUnit;
    return hasConversion ? toOwner(x, upperEnd()) : x;
}

void SliderInputControl::updateText()
{
    // The painter shows zeroText in place of this empty text.
    if (value == 0 && emptyZero) {
        valueText.clear();
        return;
    }
    // The absolute value is taken in 64 bits because INT32_MIN has no positive int32 counterpart.
    std::wstring text = std::to_wstring(std::abs(int64_t{value}));
    if (digits > 0) {
        // Zeros are added until one digit stands before the point: -5 with 2 digits goes from "5"
        // to "005", "0.05" and "-0.05".
        if (static_cast<int32_t>(text.size()) < digits + 1)
            text.insert(0, static_cast<size_t>(digits + 1) - text.size(), L'0');
        text.insert(text.size() - static_cast<size_t>(digits), 1, L'.');
    }
    if (value < 0)
        text.insert(0, 1, L'-');
    valueText = text;
}

void SliderInputControl::changeValue(int64_t next)
{
    const int32_t v = clampValue(next);
    // Dragging on beyond the end of the range ends here, without repeated callbacks.
    if (v == value)
        return;
    value = v;
    updateText();
    editor.setText(valueText);
    editor.procPaint();
    bar.procPaint();
    // Called last, so the owner finds the value, text and display already up to date.
    if (valueChangedCallback)
        valueChangedCallback(this);
}

// Works out how many steps a pixel of dragging is worth. Mode 1 spreads the range over the screen
// width, mode 0 moves one unit per pixel, and other modes spread the range over the visible width
// of the control.
void SliderInputControl::updateDragScale()
{
    double span = static_cast<double>(int64_t{maximum} - minimum);
    const int32_t e = stepsPerUnit;
    const int mode = sliderOption("SliderMoveMode", 1);
    double pixels = 1;
    if (mode == 1) {
        auto* settings = System::Singleton<Setting::SettingService>::instance();
        pixels = settings ? settings->screenWidth : 1920;
    } else if (mode == 0) {
        span = e;
    } else {
        pixels = std::max(visibleRect.width, 1);
    }
    const double ratio = sliderOption("SliderMoveRatio", 100) / 100.0;
    // Limited to ten units per pixel before the ratio is applied, and to at least 0.05 steps after
    // it. A span of 20000 steps on 1920 pixels at ratio 100 gives about 10.4.
    dragStepsPerPixel = static_cast<float>(std::max(0.05, ratio * std::min(10.0 * e, span / pixels)));
    coarseDragQuantum = 1;
    // Takes the largest nice step that one pixel covers, so that plain drags move in round
    // amounts: 10 for 10.4 steps per pixel at 100 per unit.
    for (int32_t n = e; n >= 1; n = nextNiceStep(n)) {
        if (n <= dragStepsPerPixel) {
            coarseDragQuantum = n;
            break;
        }
    }
    fineDragStep = 1;
    // The same search at a tenth of the speed: 10.4 steps per pixel give 1. If nothing fits, it
    // stays at 1.
    for (int32_t n = e; n >= 1; n = nextNiceStep(n)) {
        if (10.0 * n <= dragStepsPerPixel) {
            fineDragStep = n;
            break;
        }
    }
}

void SliderInputControl::procMove()
{
    const int32_t a = controlRect.height / 2;
    // The arrows appear only if the widest number still fits between them. arrowButtonsAlways
    // skips that test, but noArrowButtons overrules both.
    const bool arrows = !noArrowButtons && (arrowButtonsAlways || controlRect.width >= numberWidth + 2 * a);
    decrementButton.shown = incrementButton.shown = arrows && shown;
    if (arrows) {
        decrementButton.setLayout(0, 0, a, 0);
        incrementButton.setLayout(-a, 0, a, 0);
        bar.setLayout(a, 0, -a, 0);
        editor.setLayout(a, 0, -a, 0);
    } else {
        bar.setLayout(0, 0, 0, 0);
        editor.setLayout(0, 0, 0, 0);
    }
    // The drag speed can depend on the visible width, so it is worked out again after a move.
    updateDragScale();
}

void SliderInputControl::procPaint()
{
    if (!canPaint())
        return;
    ControlScope scope(*this);
    decrementButton.procPaint();
    incrementButton.procPaint();
    bar.procPaint();
    editor.procPaint();
}

void SliderInputControl::beginEdit(bool on)
{
    // Closes a change left open by a drag or a button, so that typing starts one of its own.
    endChange();
    if (on) {
        bar.shown = false;
        editor.shown = true;
        editor.setText(valueText);
        // With everything selected, the first typed character replaces the old number.
        editor.selectAll();
        editor.restartCaretBlink();
        editor.setFocus(true, false);
    } else {
        bar.shown = true;
        editor.shown = false;
        // procFocusLost also comes here, so the focus is given up only if the editor still has it.
        if (editor.focused)
            editor.setFocus(false);
    }
    bar.procPaint();
    editor.procPaint();
}

void SliderInputControl::setShown(bool on)
{
    if (!on) {
        // Ends a typed edit first; losing the focus shows the bar again.
        if (editor.focused)
            editor.setFocus(false);
        bar.shown = editor.shown = false;
    } else if (!shown) {
        bar.shown = true;
        editor.shown = false;
    }
    // The flag is set before procMove, which uses it to show or hide the arrow buttons. Showing a
    // control that is already shown leaves a running edit alone.
    shown = on;
    procMove();
}

// Reads the editor's text into the value; extra is a number of steps added on top, used by the
// wheel.
void SliderInputControl::applyText(int32_t extra)
{
    beginChange();
    const std::wstring& text = editor.text;
    double x = 0;
    bool read = false;
    if (expressionsAllowed && text.find_first_of(expressionCharacters) != std::wstring::npos && !isPlainNumber(text)) {
        if (auto* scripts = Plugin::ScriptService::instance()) {
            try {
                // "1+2*3" is run as "return 1+2*3" and gives 7. If the script fails, read stays
                // false and the text is tried as a number below.
                x = scripts->executeCalc("return " + System::toUtf8(text));
                read = true;
            } catch (const std::exception& e) {
                System::Log::info("Control::SliderInputControl::applyText", "%s", e.what());
            }
        }
    }
    if (!read) {
        try {
            x = System::String::toDouble(text);
            read = true;
        } catch (const std::exception&) {
            // Not a number ("invalid stod argument") or out of range: an empty
            // text means the default, any other keeps the value.
            if (text.empty())
                takeTypedValue(defaultValue);
            return;
        }
    }
    // A value that is no number (NaN) would pass every range check.
    if (std::isnan(x))
        return;
    const double scaled = std::clamp<double>(static_cast<double>(stepsPerUnit) * x, INT32_MIN, INT32_MAX);
    // A typed 1.239 at 100 steps per unit is 123.9 steps: 123 when rounding toward zero, otherwise
    // 124.
    const double steps = typedRounding == TypedRounding::TowardZero ? std::trunc(scaled) : std::round(scaled);
    takeTypedValue(static_cast<int64_t>(steps) + extra);
}

// Unlike changeValue, this leaves the bar unpainted as well; beginEdit paints it when typing ends.
void SliderInputControl::takeTypedValue(int64_t next)
{
    // The editor keeps the text as typed: rewriting it here would put the
    // caret behind a formatted number ("0.00") and the next key after it.
    const int32_t v = clampValue(next);
    if (v == value)
        return;
    value = v;
    updateText();
    if (valueChangedCallback)
        valueChangedCallback(this);
}

SliderInputControl::SliderButton::SliderButton(SliderInputControl* control)
    : ButtonControl(control, 0, 0, 0, 0), owner(control)
{
}

void SliderInputControl::SliderButton::readModifiers(bool& fineNow, bool& directNow) const
{
    const bool shift = VirtualKey::isKeyDown(VirtualKey::Shift);
    fineNow = shift;
    // With the direct option on, Shift turns direct mode off; with it off, Alt turns it on. In the
    // latter case fine and direct can both be set, and procMouseDrag then follows direct.
    directNow = sliderDirectMove() ? !shift : VirtualKey::isKeyDown(VirtualKey::Menu);
}

void SliderInputControl::SliderButton::procLButtonDown(int32_t x, int32_t y)
{
    owner->beginChange();
    startDrag(x, y, owner->hidePointerWhileDragging ? &Window::MouseCursor::hidden : &Window::MouseCursor::program130);
    startValue = owner->value;
    pressX = x + visibleRect.x - controlRect.x;
    readModifiers(fine, direct);
    // A direct press jumps to the pointer at once, using the start state stored just above.
    if (direct)
        procMouseDrag(0, 0);
    procPaint();
}

void SliderInputControl::SliderButton::procMouseDrag(int32_t dx, int32_t)
{
    bool fineNow = false, directNow = false;
    readModifiers(fineNow, directNow);
    if (fineNow != fine || directNow != direct) {
        // Continue from here: no jump when a modifier changes mid-drag.
        fine = fineNow;
        direct = directNow;
        // Moving the press point by the distance so far makes later distances count from here, to
        // match the new startValue.
        if (mouseService)
            mouseService->pressX += dx;
        pressX += dx;
        startValue = owner->value;
        dx = 0;
    }
    const int64_t lo = owner->minimum, hi = owner->maximum;
    int64_t next;
    if (direct) {
        const int64_t width = controlRect.width < 2 ? 1 : controlRect.width;
        // A range of 0 to 1000 on 200 pixels gives 250 at pixel 50. Positions outside the bar are
        // clamped by changeValue.
        next = lo + (hi - lo) * pointerX(dx) / width;
    } else if (fine) {
        next = int64_t{startValue} + int64_t{dx} * owner->fineDragStep;
    } else {
        const int64_t t = std::llround(static_cast<double>(dx) * owner->dragStepsPerPixel);
        // Dropping the remainder moves in whole quanta from the start value: 31 steps with a
        // quantum of 10 count as 30, and -31 as -30. A start of 7 thus goes to 37, not to a
        // multiple of 10.
        next = int64_t{startValue} + t - t % owner->coarseDragQuantum;
    }
    owner->changeValue(next);
}

void SliderInputControl::SliderButton::procMouseMove(int32_t, int32_t)
{
    if (!sliderDirectMove() && mouseService)
        mouseService->currentCursor = &Window::MouseCursor::program129;
}

void SliderInputControl::SliderButton::procLButtonUp(int32_t, int32_t)
{
    // A press that became a drag does not open the editor.
    if (!mouseService || mouseService->dragStarted)
        return;
    // In direct mode a single click has already set the value, so typing takes a double click.
    if (direct && !mouseService->doubleClick)
        return;
    owner->beginEdit(true);
}

bool SliderInputControl::SliderButton::procPressKey(int32_t key)
{
    if (key != VirtualKey::Left && key != VirtualKey::Right)
        return false;
    const int32_t delta = key == VirtualKey::Left ? -1 : 1;
    // The start value moves along, so a key pressed during a drag is not undone by the next mouse
    // move.
    startValue = owner->clampValue(int64_t{startValue} + delta);
    owner->changeValue(int64_t{owner->value} + delta);
    return true;
}

void SliderInputControl::SliderButton::procPressEnd()
{
    owner->endChange();
    procPaint();
}

void SliderInputControl::SliderButton::procPaint()
{
    if (!canPaint())
        return;
    ControlScope scope(*this);
    const int32_t width = controlRect.width, height = controlRect.height;
    Window::StyleBrushList& brushes = *styleBrushes;
    if (!owner->enabled) {
        fillControl(brushes[StyleBrush::Grouping]);
        return;
    }
    if (pressed || hovered) {
        fillControl(brushes[pressed ? StyleBrush::ButtonBodySelect : StyleBrush::ButtonBodyHover]);
        const int64_t span = int64_t{owner->maximum} - owner->minimum;
        // The span test keeps the division below from dividing by zero. Value 500 of 0 to 1000 on
        // 204 pixels puts the column at 500 * 200 / 1000 = 100.
        if (owner->positionBar && span > 0 && width > 8) {
            const auto x = static_cast<float>(std::llround(static_cast<double>(int64_t{owner->value} - owner->minimum) *
                                                           (width - positionColumn) / static_cast<double>(span)));
            fillRectangle(x, 0, x + positionColumn, static_cast<float>(height), brushes[StyleBrush::SliderCursor]);
        }
    } else {
        fillControl(brushes[StyleBrush::ButtonBody]);
        if (width > 8) {
            const auto h = static_cast<float>(height), w = static_cast<float>(width);
            if (owner->lowMark) {
                fillRectangle(0, 0, 2, h, brushes[StyleBrush::Border]);
                fillRectangle(3, 0, 4, h, brushes[StyleBrush::Border]);
            }
            if (owner->highMark) {
                fillRectangle(w - 4, 0, w - 3, h, brushes[StyleBrush::Border]);
                fillRectangle(w - 2, 0, w, h, brushes[StyleBrush::Border]);
            }
        }
    }
    const std::wstring& text = owner->value == 0 && owner->emptyZero ? owner->zeroText : owner->valueText;
    drawCentredText(text, owner->textFormat, brushes[StyleBrush::Text]);
}

SliderInputControl::SliderEdit::SliderEdit(SliderInputControl* control) : EditControl(control, 0, 0), owner(control)
{
    shown = false;
    centerHorizontal = true;
    centerVertical = true;
    wheel = true;
    setInputFilter(L"[0-9+-.]");
    // Each change the editor reports is applied at once, not only when the edit ends.
    changeCallback = [control](EditControl*) { control->applyText(0); };
}

bool SliderInputControl::SliderEdit::procKeyDown(int32_t key)
{
    if (key == VirtualKey::Return || key == VirtualKey::Escape) {
        // Both keys only give up the focus. The value was taken while typing, so Escape keeps it
        // as well.
        setFocus(false);
        return true;
    }
    return EditControl::procKeyDown(key);
}

void SliderInputControl::SliderEdit::procLButtonDown(int32_t x, int32_t y)
{
    EditControl::procLButtonDown(x, y);
    // Set again after the base handler, so the wheel stays on whatever that handler does;
    // procFocusLost does the same.
    wheel = true;
}

void SliderInputControl::SliderEdit::procFocusLost(Window::WindowMouse* next)
{
    EditControl::procFocusLost(next);
    wheel = true;
    owner->beginEdit(false);
    if (mouseService)
        mouseService->currentCursor = mouseService->defaultCursor;
}

void SliderInputControl::SliderEdit::procCommitEdit()
{
    // Ends the change but not the edit: more typing opens a new change through applyText.
    owner->endChange();
}

void SliderInputControl::SliderEdit::procMouseWheel(int32_t, int32_t, int32_t delta)
{
    // Turning up lowers the value by one step. The typed text is read first, so "1.50" at 100
    // steps per unit becomes 149 or 151.
    owner->applyText(delta > 0 ? -1 : 1);
    // takeTypedValue leaves the editor's text alone, so the new number is written here.
    setText(owner->valueText);
    procPaint();
}

void SliderInputControl::SliderEdit::takeFocus(bool take)
{
    // Goes through beginEdit so that the editor is shown in place of the bar before it gets the
    // focus.
    if (take)
        owner->beginEdit(true);
    else
        setFocus(false);
}

} // namespace Control
