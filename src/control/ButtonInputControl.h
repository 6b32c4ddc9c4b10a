#pragma once

#include "control/ButtonControl.h"
#include "control/EditControl.h"

#include <functional>
#include <optional>
#include <regex>
#include <string>

namespace Control {

// A value shown on a button that turns into an inline editor when pressed.
// Typing reports each accepted value through the change callback; one
// editing period that changed something is framed by the change-began and
// change-ended callbacks.
class ButtonInputControl : public Window::WindowControlRenderTarget, public Resource::FontResource {
public:
    ButtonInputControl(Window::WindowControlContainer* container, int32_t x, int32_t y, int32_t w, int32_t h);

    void procPaint() override;
    void procMove() override;

    // The value becomes the first group of the pattern's whole match (the
    // whole text without a pattern), the default text when it does not
    // match. Returns true.
    bool setText(const std::wstring& value, bool copyToEditor, bool notify);
    void beginEdit(bool on);
    void setValuePattern(const std::wstring& pattern) { valuePattern.emplace(pattern); }

    class Button : public ButtonControl {
    public:
        explicit Button(ButtonInputControl* owner);
        void procPaint() override;
        void procLButtonDown(int32_t x, int32_t y) override;
        ButtonInputControl* owner;
    };

    class Edit : public EditControl {
    public:
        explicit Edit(ButtonInputControl* owner);
        bool procKeyDown(int32_t virtualKey) override;
        void procFocusLost(Window::WindowMouse* next) override;
        // Ends the editing period (its undo step), the editor staying open.
        void procCommitEdit() override;
        void takeFocus(bool take) override;
        bool mayTakeFocus() override { return owner->shown && owner->enabled; }
        ButtonInputControl* owner;
    };

    std::wstring text;
    std::wstring defaultText;
    std::wstring emptyText;
    std::shared_ptr<Platform::Text::TextFormat> textFormat;
    bool changeBegan = false;
    std::optional<std::wregex> valuePattern;
    std::function<void(ButtonInputControl*)> changeCallback;
    std::function<void(ButtonInputControl*)> changeBeganCallback;
    std::function<void(ButtonInputControl*)> changeEndedCallback;
    Button button;
    Edit editor;

private:
    void editorChanged();
    void endChange();
};

} // namespace Control
