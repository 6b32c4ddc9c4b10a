#pragma once

#include "media/RenderTarget.h"
#include "resource/ResourceService.h"
#include "system/Timer.h"
#include "window/StyleBrushList.h"
#include "window/WindowControl.h"

#include <functional>
#include <string>

namespace Control {

// The base of every clickable control: it acts on the press (the click
// callback runs inside the button-down handler), shows pressed until the
// press ends, repaints on enter, leave and press end, and shows its tooltip
// when the pointer rests on it.
class ButtonControl : public Window::WindowControlRenderTarget {
public:
    using WindowControlRenderTarget::WindowControlRenderTarget;

    void procLButtonDown(int32_t x, int32_t y) override;
    void procMouseEnter() override { procPaint(); }
    void procMouseLeave() override { procPaint(); }
    void procPressEnd() override { procPaint(); }
    void procHover() override;

    void setClickCallback(std::function<void(ButtonControl*)> callback) { clickCallback = std::move(callback); }
    void setToolTipText(std::wstring text) { toolTipText = std::move(text); }

    std::function<void(ButtonControl*)> clickCallback;
    std::wstring toolTipText;

protected:
    // Disabled, pressed, hovered or at rest.
    const Platform::Draw2D::Brush& stateBrush();
    const Platform::Draw2D::Brush& textBrush();
    // The frame over the whole control.
    void drawFrame();
    void fillControl(const Platform::Draw2D::Brush& brush);
};

// A button with a text: centred (0), left-aligned with a drop-down mark (1),
// or centred and cut with an ellipsis (2).
class TextButtonControl : public ButtonControl, public Resource::FontResource {
public:
    enum Mode { Centered = 0, DropDown = 1, Ellipsis = 2 };

    TextButtonControl(Window::WindowControlContainer* container, int32_t x, int32_t y, int32_t w, int32_t h,
                      int32_t mode = Centered);
    TextButtonControl(Window::WindowControl* parent, int32_t x, int32_t y, int32_t w, int32_t h,
                      int32_t mode = Centered);

    void procPaint() override;

    // The width the text may take: the button less its padding and, in a
    // drop-down button, the mark, which stands beside the text.
    int32_t textRoom() const;
    // The width that shows the whole text and the mark.
    int32_t neededWidth() const;

    std::shared_ptr<Platform::Text::TextFormat> textFormat;
    std::wstring text;
    int32_t mode;
};

// A button drawn with a vector icon.
class IconButtonControl : public ButtonControl {
public:
    using ButtonControl::ButtonControl;

    void procPaint() override;

    Media::Icon icon;
    bool selected = false;
    const Platform::Draw2D::Brush* backgroundBrush = nullptr;
    const Platform::Draw2D::Brush* iconBrush = nullptr;
};

// A text button that also takes the wheel while the pointer is over it.
class TextButtonWheelControl : public TextButtonControl {
public:
    using TextButtonControl::TextButtonControl;

    void procMouseEnter() override;
    void procMouseLeave() override;
    void procMouseWheel(int32_t x, int32_t y, int32_t delta) override;
    bool procWheelEnable() override;

    std::function<void(TextButtonWheelControl*, int32_t)> wheelCallback;
    std::function<bool(TextButtonWheelControl*)> wheelAccept;
};

// An icon button that clicks once at the press, again after the keyboard
// repeat delay and then at the keyboard repeat rate until the press ends.
class RepeatClickButtonControl : public IconButtonControl {
public:
    using IconButtonControl::IconButtonControl;
    RepeatClickButtonControl(Window::WindowControlContainer* container, int32_t x, int32_t y, int32_t w, int32_t h,
                             const Media::Icon& icon);
    RepeatClickButtonControl(Window::WindowControl* parent, int32_t x, int32_t y, int32_t w, int32_t h,
                             const Media::Icon& icon);
    ~RepeatClickButtonControl() override;

    void procLButtonDown(int32_t x, int32_t y) override;
    void procPressEnd() override;

    std::function<void(RepeatClickButtonControl*)> pressCallback;
    std::function<void(RepeatClickButtonControl*)> releaseCallback;
    System::Timer repeatTimer;
};

// A button drawn with a bitmap.
class BitmapButtonControl : public ButtonControl {
public:
    using ButtonControl::ButtonControl;

    void procPaint() override;

    const Platform::Draw2D::Bitmap* bitmap = nullptr;
    bool selected = false;
    const Platform::Draw2D::Brush* backgroundBrush = nullptr;
};

// A two-state button; the owner reads and sets the state.
class CheckButtonControl : public ButtonControl {
public:
    CheckButtonControl(Window::WindowControlContainer* container, int32_t x, int32_t y, int32_t w, int32_t h);
    CheckButtonControl(Window::WindowControl* parent, int32_t x, int32_t y, int32_t w, int32_t h);

    void procPaint() override;
    virtual void drawContent();

    // The click inverts the state, then calls the callback.
    void setCheckCallback(std::function<void(CheckButtonControl*)> callback);

    bool checked = false;
    bool framed = true;
    const Platform::Draw2D::Brush* plainBrush = nullptr;
    std::function<void(CheckButtonControl*)> checkCallback;
    std::function<const Platform::Draw2D::Brush*()> plainBrushFunction;
};

// A bitmap button with two bitmaps for its two states.
class CheckBitmapButtonControl : public CheckButtonControl {
public:
    using CheckButtonControl::CheckButtonControl;

    void drawContent() override;

    const Platform::Draw2D::Bitmap* onBitmap = nullptr;
    const Platform::Draw2D::Bitmap* offBitmap = nullptr;
};

// A check button that shows its state by the colour of its text.
class CheckTextButtonControl : public CheckButtonControl, public Resource::FontResource {
public:
    CheckTextButtonControl(Window::WindowControlContainer* container, int32_t x, int32_t y, int32_t w, int32_t h);

    void drawContent() override;

    std::shared_ptr<Platform::Text::TextFormat> textFormat;
    std::wstring text;
};

// A text button with an icon square at its right end that is a press target
// of its own (the owner says what a press there does).
class TextIconButtonControl : public ButtonControl, public Resource::FontResource {
public:
    TextIconButtonControl(Window::WindowControlContainer* container, int32_t x, int32_t y, int32_t w, int32_t h);

    void procPaint() override;
    void procMove() override;

    // The width the text may take: the button less its padding and the
    // icon's square, which stands beside the text.
    int32_t textRoom() const;
    // The width that shows the whole text and the icon.
    int32_t neededWidth() const;

    // The pointer target over the icon square.
    class IconControl : public Window::WindowMouse {
    public:
        explicit IconControl(TextIconButtonControl& owner);
        void procLButtonDown(int32_t x, int32_t y) override;
        void procMouseEnter() override { owner.procPaint(); }
        void procMouseLeave() override { owner.procPaint(); }
        void procPressEnd() override { owner.procPaint(); }
        // The icon's tooltip, one cursor height under the pointer.
        void procHover() override;

        TextIconButtonControl& owner;
        std::wstring toolTipText;
        Window::Rect rect;
        std::function<void()> pressCallback;
    };

    std::shared_ptr<Platform::Text::TextFormat> textFormat;
    std::wstring text;
    IconControl iconControl;
    const Platform::Draw2D::Bitmap* iconBitmap = nullptr;
};

// The cross of close and clear buttons, in fractions of the icon's box.
const Media::Icon& crossIcon();

} // namespace Control
