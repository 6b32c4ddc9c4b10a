/*
 * Implements the push, text, icon, bitmap, check and repeat buttons on one shared press path.
 * ButtonControl::procLButtonDown marks the button pressed, repaints it and runs the click callback
 * on the press, not on the release. Check buttons toggle inside that callback, and repeat buttons
 * run it again from a timer until procPressEnd. The paint methods first ask canPaint, then open a
 * ControlScope and draw the body, the content and at last the frame. The icon inside a text button
 * is a mouse area of its own with separate hover and press states.
 */
#include "control/ButtonControl.h"

#include "media/IconLines.h"
#include "resource/TextLayout.h"
#include "setting/SettingService.h"
#include "system/Singleton.h"
#include "window/TextSize.h"
#include "window/WindowCanvas.h"
#include "window/WindowLinks.h"
#include "window/WindowMouseService.h"

#include <QCursor>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Control {

using Window::StyleBrush;

namespace {

// How far below the pointer a tooltip appears: the height of the pointer.
constexpr int32_t cursorHeight = 20;
constexpr int32_t frameWidth = 2;
// One more than the frame's width, so text does not touch the frame.
constexpr int32_t minimumTextOffset = 3;
// A check button's text keeps this far from its edges.
constexpr int32_t checkTextOffset = 2;
// What a text cut with an ellipsis keeps clear at the right edge.
constexpr int32_t ellipsisInset = 4;
// The drop-down mark: its half height is the text height over the divisor,
// its right corner the text height times the inset from the right edge.
constexpr float dropDownMarkDivisor = 5.0f;
constexpr float dropDownMarkInset = 0.25f;

} // namespace

// Built on the first call and kept until the program ends, so the reference can be held. The icon
// stores the address of the line data and does not copy it.
const Media::Icon& crossIcon()
{
    static const Media::Icon icon{nullptr, nullptr, &Media::iconLines().cross};
    return icon;
}

void ButtonControl::procLButtonDown(int32_t, int32_t)
{
    // Pressed without drag mode: no drag events, pressed look until the end.
    if (mouseService && mouseService->pressedReceiver == this) {
        // Set only when this button holds the press. Called in any other way, the method still
        // runs the callback, but without the pressed look.
        pressed = true;
        mouseService->dragStarted = true;
    }
    // Painted before the callback, so the pressed look is up while a callback that opens a menu is
    // still running. Nothing of the button is used after the callback here.
    procPaint();
    if (clickCallback)
        clickCallback(this);
}

// The position is in screen coordinates: a pointer at (300, 200) puts the tooltip at (300, 220).
void ButtonControl::procHover()
{
    if (toolTipText.empty() || !Window::windowLinks().showTooltip)
        return;
    const QPoint at = QCursor::pos();
    Window::windowLinks().showTooltip(toolTipText, at.x(), at.y() + cursorHeight);
}

// The order of the tests is the rank of the states: disabled hides pressed, and pressed hides
// hovered.
const Platform::Draw2D::Brush& ButtonControl::stateBrush()
{
    Window::StyleBrushList& brushes = *styleBrushes;
    if (!enabled)
        return brushes[StyleBrush::ButtonBodyDisable];
    if (pressed)
        return brushes[StyleBrush::ButtonBodyPress];
    if (hovered)
        return brushes[StyleBrush::ButtonBodyHover];
    return brushes[StyleBrush::ButtonBody];
}

const Platform::Draw2D::Brush& ButtonControl::textBrush()
{
    return (*styleBrushes)[enabled ? StyleBrush::Text : StyleBrush::TextDisable];
}

void ButtonControl::drawFrame()
{
    drawRectangle(0, 0, controlRect.width, controlRect.height, (*styleBrushes)[StyleBrush::Border], frameWidth);
}

void ButtonControl::fillControl(const Platform::Draw2D::Brush& brush)
{
    fillRectangle(0, 0, static_cast<float>(controlRect.width), static_cast<float>(controlRect.height), brush);
}

TextButtonControl::TextButtonControl(Window::WindowControlContainer* container, int32_t x, int32_t y, int32_t w,
                                     int32_t h, int32_t layoutMode)
    : ButtonControl(container, x, y, w, h), mode(layoutMode)
{
    textFormat = textFormats->formats[Resource::TextFormatList::Control].format.createResource();
}

TextButtonControl::TextButtonControl(Window::WindowControl* parent, int32_t x, int32_t y, int32_t w, int32_t h,
                                     int32_t layoutMode)
    : ButtonControl(parent, x, y, w, h), mode(layoutMode)
{
    textFormat = textFormats->formats[Resource::TextFormatList::Control].format.createResource();
}

namespace {

// The size of `text` laid out in `format`, in whole pixels.
std::pair<int32_t, int32_t> textSize(const std::shared_ptr<Platform::Text::TextFormat>& format,
                                     const std::wstring& text)
{
    Resource::TextLayout layout;
    layout.layout.set(Resource::TextLayout::create(format, text));
    const auto metrics = layout.getMetrics();
    // Rounded up, so that a text 40.2 pixels wide counts as 41 and does not lose its edge in a
    // room of that size.
    return {static_cast<int32_t>(std::ceil(metrics.width)), static_cast<int32_t>(std::ceil(metrics.height))};
}

// The drop-down mark's extent left of the button's right edge, for a text
// `textHeight` pixels high: the mark itself, its inset and a gap before it.
int32_t dropDownMarkExtent(int32_t textHeight)
{
    // The mark is three fifths of the text height wide. For a height of 20 that is 12, plus an
    // inset of 5 and the gap of 3, which makes 20 pixels.
    const float h = static_cast<float>(textHeight);
    return static_cast<int32_t>(std::ceil(h * dropDownMarkInset + 3.0f * h / dropDownMarkDivisor)) +
           minimumTextOffset;
}

} // namespace

// In a drop-down only the height of the text matters, as the mark is sized by it. A width of 100
// with text 20 high leaves 100 - 3 - 20 = 77; the other modes get 94. A button too narrow for its
// margins gives 0 and not a negative room.
int32_t TextButtonControl::textRoom() const
{
    if (mode != DropDown)
        return std::max(0, controlRect.width - 2 * minimumTextOffset);
    const int32_t th = textSize(textFormat, text).second;
    return std::max(0, controlRect.width - std::max(th / 6, minimumTextOffset) - dropDownMarkExtent(th));
}

// In a drop-down this is textRoom solved for the width: text of 50 by 20 needs 3 + 50 + 20 = 73,
// and textRoom at 73 is 50 again. A change to the margins must be made in both.
int32_t TextButtonControl::neededWidth() const
{
    const auto [tw, th] = textSize(textFormat, text);
    if (mode != DropDown)
        return tw + 2 * minimumTextOffset;
    return std::max(th / 6, minimumTextOffset) + tw + dropDownMarkExtent(th);
}

void TextButtonControl::procPaint()
{
    if (!canPaint())
        return;
    ControlScope scope(*this);
    fillControl(stateBrush());
    const int32_t width = controlRect.width, height = controlRect.height;
    const auto [tw, th] = textSize(textFormat, text);
    // Centred, but never higher than the minimum offset: in a height of 18, text 16 high starts at
    // 3 and not at 1.
    const int32_t y = std::max((height - th) / 2, minimumTextOffset);
    switch (mode) {
    case DropDown:
        // Left of the drop-down mark, which stands beside the text.
        drawSpanText(text, textFormat, textBrush(), std::max(th / 6, minimumTextOffset), textRoom(), y,
                     TextAlign::Left);
        break;
    case Ellipsis: {
        // Centred as measured whole; cut 4 pixels before the right edge.
        const int32_t x = std::max((width - tw) / 2, minimumTextOffset);
        // The room runs from x to the inset. In a width of 100, text 60 wide starts at 20 with a
        // room of 76, while text 120 wide starts at 3 with a room of 93.
        drawSpanText(text, textFormat, textBrush(), x, width - ellipsisInset - x, y, TextAlign::Left);
        break;
    }
    default:
        drawSpanText(text, textFormat, textBrush(), minimumTextOffset, textRoom(), y, TextAlign::Centre);
        break;
    }
    if (mode == DropDown) {
        // The drop-down mark: a filled triangle pointing down near the right
        // end, sized by the text height.
        const float c = static_cast<float>(th) / dropDownMarkDivisor;
        const float d = static_cast<float>(width) - static_cast<float>(th) * dropDownMarkInset;
        const float e = static_cast<float>(height) * 0.5f;
        // Upper right, upper left and lower corner. With width 100, height 30 and text 20 high
        // they are (95, 11), (83, 11) and (89, 19). The left corner is 17 pixels from the edge,
        // which is dropDownMarkExtent without its gap; keep the two in step.
        const float corners[] = {d, e - c, d - 3.0f * c, e - c, d - 1.5f * c, e + c};
        fillPath(corners, (*styleBrushes)[StyleBrush::Text]);
    }
    drawFrame();
}

void IconButtonControl::procPaint()
{
    if (!canPaint())
        return;
    ControlScope scope(*this);
    // With an icon brush the state shows in the body, and a background brush replaces the body
    // while the button is neither hovered nor pressed. A selected button without an icon brush
    // gets the state body as well. Otherwise the body is the background brush, or is not filled at
    // all.
    if (selected || iconBrush) {
        if (backgroundBrush && iconBrush && !hovered && !pressed)
            fillControl(*backgroundBrush);
        else
            fillControl(stateBrush());
    } else if (backgroundBrush) {
        fillControl(*backgroundBrush);
    }
    // With neither an icon brush nor a selection, the icon itself is drawn in the state brush, and
    // that is how hovering and pressing show.
    const Platform::Draw2D::Brush& brush = iconBrush ? *iconBrush : selected ? textBrush() : stateBrush();
    drawIcon(icon, 0, 0, static_cast<float>(controlRect.width), static_cast<float>(controlRect.height), brush);
    if (selected)
        drawFrame();
}

void BitmapButtonControl::procPaint()
{
    if (!canPaint())
        return;
    ControlScope scope(*this);
    // Without a background brush nothing is filled, so hovering and pressing leave no mark on such
    // a button.
    if (backgroundBrush)
        fillControl(selected || hovered || pressed ? stateBrush() : *backgroundBrush);
    if (bitmap)
        drawBitmap(*bitmap, 0, 0, controlRect.width, controlRect.height, 1.0f);
    if (selected)
        drawFrame();
}

CheckButtonControl::CheckButtonControl(Window::WindowControlContainer* container, int32_t x, int32_t y, int32_t w,
                                       int32_t h)
    : ButtonControl(container, x, y, w, h)
{
    // Without a style list at this point, plainBrush keeps its initial value. It only counts as
    // long as no plainBrushFunction is set.
    if (styleBrushes)
        plainBrush = &(*styleBrushes)[StyleBrush::Grouping];
}

CheckButtonControl::CheckButtonControl(Window::WindowControl* parent, int32_t x, int32_t y, int32_t w, int32_t h)
    : ButtonControl(parent, x, y, w, h)
{
    if (styleBrushes)
        plainBrush = &(*styleBrushes)[StyleBrush::Grouping];
}

// Takes over clickCallback, which does the toggling. Setting clickCallback directly afterwards
// would therefore stop it, while an empty `callback` still toggles.
void CheckButtonControl::setCheckCallback(std::function<void(CheckButtonControl*)> callback)
{
    checkCallback = std::move(callback);
    clickCallback = [this](ButtonControl*) {
        // Flipped first, so the callback reads the new state. The press was painted before this,
        // and the new state shows with the next paint.
        checked = !checked;
        if (checkCallback)
            checkCallback(this);
    };
}

void CheckButtonControl::procPaint()
{
    if (!canPaint())
        return;
    ControlScope scope(*this);
    // Only a framed button fills its body when checked; without a frame the content alone shows
    // the state.
    if (hovered || pressed || (framed && checked)) {
        fillControl(stateBrush());
    } else {
        // The function is asked at every paint and goes before the fixed brush. A null from it
        // leaves the ground unfilled.
        const Platform::Draw2D::Brush* plain = plainBrushFunction ? plainBrushFunction() : plainBrush;
        if (plain)
            fillControl(*plain);
    }
    drawContent();
    if (framed)
        drawFrame();
}

// The tick is measured in the shorter side s, so a button that is not square has it in its upper
// left square. For s 20 it runs from (4, 10) over (8, 15) to (16, 5), 2.2 pixels thick.
void CheckButtonControl::drawContent()
{
    if (!checked)
        return;
    const float s = static_cast<float>(std::min(controlRect.width, controlRect.height));
    const auto& brush = (*styleBrushes)[StyleBrush::Text];
    // These lines go straight to the target, so the control's origin must be added by hand; the
    // fill and frame helpers take coordinates within the control.
    const float ox = static_cast<float>(origin.x), oy = static_cast<float>(origin.y);
    const float width = 0.11f * s;
    target->drawLine({ox + 0.2f * s, oy + 0.5f * s}, {ox + 0.4f * s, oy + 0.75f * s}, brush, width);
    target->drawLine({ox + 0.4f * s, oy + 0.75f * s}, {ox + 0.8f * s, oy + 0.25f * s}, brush, width);
}

} // namespace Control

namespace Control {

// The wheel flag is held from enter to leave. A callback set while the pointer is already inside
// counts from the next enter on.
void TextButtonWheelControl::procMouseEnter()
{
    if (wheelCallback)
        wheel = true;
    procPaint();
}

void TextButtonWheelControl::procMouseLeave()
{
    if (wheelCallback)
        wheel = false;
    procPaint();
}

void TextButtonWheelControl::procMouseWheel(int32_t, int32_t, int32_t delta)
{
    if (procWheelEnable())
        wheelCallback(this, delta);
}

// False without a callback; procMouseWheel relies on this and calls it without a test of its own.
bool TextButtonWheelControl::procWheelEnable()
{
    if (!wheelCallback)
        return false;
    // A popup that the button opened takes the pointer, so the button is no
    // longer hovered while it is open; its acceptance test decides then.
    return wheelAccept ? wheelAccept(this) : hovered;
}

RepeatClickButtonControl::RepeatClickButtonControl(Window::WindowControlContainer* container, int32_t x, int32_t y,
                                                   int32_t w, int32_t h, const Media::Icon& shape)
    : IconButtonControl(container, x, y, w, h)
{
    icon = shape;
}

RepeatClickButtonControl::RepeatClickButtonControl(Window::WindowControl* parent, int32_t x, int32_t y, int32_t w,
                                                   int32_t h, const Media::Icon& shape)
    : IconButtonControl(parent, x, y, w, h)
{
    icon = shape;
}

RepeatClickButtonControl::~RepeatClickButtonControl()
{
    // The timer's functions hold `this`, so they must be stopped before the button goes.
    repeatTimer.clear();
}

// The order is pressCallback, the first click, then the timer. With a delay of 500 and an interval
// of 30 the clicks come at 0, 500, 530 and 560, until procPressEnd.
void RepeatClickButtonControl::procLButtonDown(int32_t x, int32_t y)
{
    if (pressCallback)
        pressCallback(this);
    // Makes the first click. The timer member is used after it, so the click callback must not
    // destroy the button.
    ButtonControl::procLButtonDown(x, y);
    auto* settings = System::Singleton<Setting::SettingService>::instance();
    const int delay = settings ? settings->keyRepeatDelay : Setting::SettingService::keyRepeatDelayOf(1);
    const int interval = settings ? settings->keyRepeatInterval : Setting::SettingService::keyRepeatIntervalOf(31);
    // `interval` is captured by value because the local is gone when the timer fires. The limit of
    // 1 keeps a negative setting from turning into a huge unsigned delay.
    repeatTimer.set(static_cast<uint32_t>(std::max(delay, 1)), [this, interval] {
        // From the second click on, the timer runs at the repeat rate.
        repeatTimer.set(static_cast<uint32_t>(std::max(interval, 1)), [this] {
            if (clickCallback)
                clickCallback(this);
        });
        // Comes after the timer has been set again: a callback that ends the press then clears the
        // repeat as well.
        if (clickCallback)
            clickCallback(this);
    });
}

void RepeatClickButtonControl::procPressEnd()
{
    // Stopped before the release callback, so that no click follows it.
    repeatTimer.clear();
    procPaint();
    if (releaseCallback)
        releaseCallback(this);
}

void CheckBitmapButtonControl::drawContent()
{
    const Platform::Draw2D::Bitmap* bitmap = checked ? onBitmap : offBitmap;
    // A state without a bitmap shows only the body.
    if (bitmap)
        drawBitmap(*bitmap, 0, 0, controlRect.width, controlRect.height, 1.0f);
}

CheckTextButtonControl::CheckTextButtonControl(Window::WindowControlContainer* container, int32_t x, int32_t y,
                                               int32_t w, int32_t h)
    : CheckButtonControl(container, x, y, w, h)
{
    textFormat = textFormats->formats[Resource::TextFormatList::Control].format.createResource();
}

void CheckTextButtonControl::drawContent()
{
    const auto [tw, th] = textSize(textFormat, text);
    const int32_t y = std::max(checkTextOffset, (controlRect.height - th) / 2);
    // The offset from the edges gives way before the text: a short text (a
    // one-letter toggle in a narrow window) that fits the part of the
    // button on screen only without it still shows whole.
    const int32_t shown = std::min(controlRect.width, visibleRect.width);
    // In a button 20 wide, text of 16 keeps the offset of 2. Text of 17 fits only without it and
    // gets 0. Text of 25 fits neither way and keeps the 2.
    const int32_t offset = tw > shown - 2 * checkTextOffset && tw <= shown ? 0 : checkTextOffset;
    // The dimmed brush here means unchecked, not disabled.
    drawSpanText(text, textFormat, (*styleBrushes)[checked ? StyleBrush::Text : StyleBrush::TextDisable], offset,
                 controlRect.width - 2 * offset, y, TextAlign::Centre);
}

// The area hands its own `rect` to the base by address, so procMove can move it by writing to that
// member. Its depth is one more than the button's.
TextIconButtonControl::IconControl::IconControl(TextIconButtonControl& button)
    : WindowMouse(button.hostWindow, &rect, button.depth + 1), owner(button)
{
    // Stays hidden until procMove finds an icon and a visible square for it.
    shown = false;
}

void TextIconButtonControl::IconControl::procHover()
{
    if (toolTipText.empty() || !Window::windowLinks().showTooltip)
        return;
    const QPoint at = QCursor::pos();
    Window::windowLinks().showTooltip(toolTipText, at.x(), at.y() + cursorHeight);
}

// The same press steps as ButtonControl's, but with a callback of its own: the button's click
// callback does not run for a press on the icon.
void TextIconButtonControl::IconControl::procLButtonDown(int32_t, int32_t)
{
    if (mouseService && mouseService->pressedReceiver == this) {
        pressed = true;
        mouseService->dragStarted = true;
    }
    // The area draws nothing itself; its look is part of the button's paint.
    owner.procPaint();
    if (pressCallback)
        pressCallback();
}

TextIconButtonControl::TextIconButtonControl(Window::WindowControlContainer* container, int32_t x, int32_t y,
                                             int32_t w, int32_t h)
    : ButtonControl(container, x, y, w, h), iconControl(*this)
{
    textFormat = textFormats->formats[Resource::TextFormatList::Control].format.createResource();
    procMove();
}

void TextIconButtonControl::procMove()
{
    // The icon's square at the right end, cut to the part of the button on
    // screen: a button scrolled out of its panel takes no press over what
    // is shown there instead.
    const int32_t left = std::max(controlRect.x + controlRect.width - controlRect.height, visibleRect.x);
    const int32_t right = std::min(controlRect.x + controlRect.width, visibleRect.x + visibleRect.width);
    const int32_t top = std::max(controlRect.y, visibleRect.y);
    const int32_t bottom = std::min(controlRect.y + controlRect.height, visibleRect.y + visibleRect.height);
    // For a button at (100, 50) of 80 by 20 of which only the part from y 60 down is on screen,
    // this gives {160, 60, 20, 10}. When the square is wholly cut away a size becomes 0, and the
    // next line hides the area.
    iconControl.rect = {left, top, std::max(0, right - left), std::max(0, bottom - top)};
    iconControl.shown = shown && iconBitmap != nullptr && iconControl.rect.width > 0 && iconControl.rect.height > 0;
}

// The icon takes a square as wide as the button is high: 80 by 20 leaves 80 - 20 - 6 = 54 for the
// text, or 74 without an icon.
int32_t TextIconButtonControl::textRoom() const
{
    const int32_t icon = iconBitmap ? controlRect.height : 0;
    return std::max(0, controlRect.width - icon - 2 * minimumTextOffset);
}

// Depends on the button's height when there is an icon, so the height must be set before the width
// is asked for.
int32_t TextIconButtonControl::neededWidth() const
{
    const int32_t icon = iconBitmap ? controlRect.height : 0;
    return textSize(textFormat, text).first + 2 * minimumTextOffset + icon;
}

void TextIconButtonControl::procPaint()
{
    if (!canPaint())
        return;
    // An icon or a visibility set since the last move reaches the mouse area here.
    procMove();
    ControlScope scope(*this);
    fillControl(stateBrush());
    // The text is centred in the part left of the icon and never runs
    // under it.
    const int32_t th = textSize(textFormat, text).second;
    const int32_t y = std::max(minimumTextOffset, (controlRect.height - th) / 2);
    drawSpanText(text, textFormat, textBrush(), minimumTextOffset, textRoom(), y, TextAlign::Centre);
    if (iconBitmap) {
        const int32_t left = controlRect.width - controlRect.height, size = controlRect.height;
        // The icon's square gets its own body only while the pointer is over it, apart from the
        // state of the button around it.
        if (iconControl.hovered) {
            const StyleBrush fill = !iconControl.enabled ? StyleBrush::ButtonBodyDisable
                                    : iconControl.pressed ? StyleBrush::ButtonBodyPress
                                                          : StyleBrush::ButtonBodyHover;
            fillRectangle(static_cast<float>(left), 0, static_cast<float>(left + size), static_cast<float>(size),
                          (*styleBrushes)[fill]);
        }
        // The icon is inset by 3 on each side and drawn at 0.7 opacity until hovered. In a button
        // of 80 by 20 it fills (63, 3) to (77, 17).
        drawBitmap(*iconBitmap, left + minimumTextOffset, minimumTextOffset, left + size - minimumTextOffset,
                   size - minimumTextOffset, iconControl.hovered ? 1.0f : 0.7f);
    }
    // Drawn last, over the icon's body, which reaches to the edges of the button.
    drawFrame();
}

} // namespace Control
