#pragma once

#include "resource/ResourceService.h"
#include "system/Timer.h"
#include "window/WindowControl.h"

#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace Platform::Text {
class TextLayout;
class TextFormat;
struct HitTestMetrics;
} // namespace Platform::Text

namespace Window {
class PopupMenu;
}

namespace Control {

// Editors linked for Tab cycling. Every member holds the same shared list;
// destroying any member empties the whole list, so that no member reaches
// a destroyed one.
class EditFocusGroup {
public:
    using Members = std::shared_ptr<std::vector<EditFocusGroup*>>;

    virtual ~EditFocusGroup();
    // Takes (true) or gives up (false) the keyboard focus.
    virtual void takeFocus(bool take) = 0;
    virtual bool mayTakeFocus() = 0;

    // Joins the list and appends itself.
    void setGroup(Members members);

    Members group;
};

// The text-entry control: a multi-line editor drawn by the program, with
// caret, selection, clipboard, keyboard navigation, input method, scrolling
// that keeps the caret in view, an optional character filter, a right-click
// menu and Tab cycling through a focus group. Text positions count the wide
// characters of the text (one per character on this platform), so the caret
// can never stand inside a character. Main thread only.
class EditControl : public Window::WindowControlRenderTarget, public EditFocusGroup, public Resource::FontResource {
public:
    // The text origin lies this far inside the control's top-left corner.
    static constexpr int32_t textInset = 4;

    // Fills the whole container.
    explicit EditControl(Window::WindowControlContainer* container);
    // On a parent control: x and width, the full height.
    EditControl(Window::WindowControl* parent, int32_t x, int32_t w);
    ~EditControl() override;

    void procMouseMove(int32_t x, int32_t y) override;
    void procMouseDrag(int32_t x, int32_t y) override;
    void procLButtonDown(int32_t x, int32_t y) override;
    void procRButtonDown(int32_t x, int32_t y) override;
    void procMouseWheel(int32_t x, int32_t y, int32_t delta) override;
    bool procWheelEnable() override { return true; }
    bool procKeyDown(int32_t virtualKey) override;
    // Function keys, and keys held with Ctrl other than those the field
    // edits with (Ctrl+Z, C, V, X, A, the caret keys, Delete, Backspace,
    // Tab, Insert, Return).
    bool passesKeyToShortcuts(int32_t virtualKey) override;
    bool procChar(wchar_t character) override;
    bool procImeText(const std::wstring& text) override;
    // Leaving the field, or a shortcut pressed in it, puts what was typed
    // and still waits for the edit lock into the project first.
    void procFocusLost(Window::WindowMouse* next) override;
    void procCommitEdit() override;
    bool procFocusIme(Window::ImeState* state) override;
    void procHover() override;
    void procPaint() override;

    void takeFocus(bool take) override;
    bool mayTakeFocus() override { return shown && enabled; }

    // Fills the right-click menu; each item sends its character to procChar.
    virtual void buildContextMenu(Window::PopupMenu& menu);

    // Normalises line breaks, clamps the caret and lays the text out again.
    void updateTextLayout();
    // Scrolls so that the caret is in view (centring text that fits when
    // asked to) and reports the scroll.
    void updateScroll();
    void updateImePosition();
    // The text index at a point relative to the control.
    int32_t getTextPosition(int32_t x, int32_t y);
    void editCursorUp(int32_t lines);
    void editCursorDown(int32_t lines);
    void drawCursor(bool visible);
    void drawSelectRange();

    // Replaces the text, puts the caret at its end and scrolls to it: what
    // owners do when they set a value.
    void setText(const std::wstring& value);
    // Selects the whole text with the caret at its end.
    void selectAll();
    void restartCaretBlink();
    bool hasSelection() const { return selectStart < selectEnd; }

    int32_t selectStart = 0;
    int32_t selectEnd = 0;
    int32_t scrollX = 0;
    int32_t scrollY = 0;
    std::shared_ptr<Platform::Text::TextFormat> textFormat;
    std::wstring text;
    int32_t caret = 0;
    int32_t anchor = 0;
    int32_t length = 0;
    int32_t textWidth = 0;
    int32_t textHeight = 0;
    bool centerHorizontal = false;
    bool centerVertical = false;
    System::Timer caretTimer;
    bool caretVisible = false;
    bool contextMenuOption = false;
    // A bound scroll bar: wheel turns over the editor are passed to it.
    Window::WindowControl* scrollBar = nullptr;
    std::shared_ptr<Platform::Text::TextLayout> textLayout;
    const Platform::Draw2D::Brush* backgroundBrush = nullptr;

    std::function<void(EditControl*)> changeCallback;
    std::function<void(EditControl*, int32_t, int32_t)> scrollCallback;
    std::function<bool(int32_t)> keyCallback;
    std::function<void()> hoverCallback;
    // Called with the text a copy or cut put on the clipboard.
    std::function<void(const std::wstring&)> copyCallback;
    // Called with the clipboard's text before it is pasted, whoever put it
    // there: the clipboard outlives every project.
    std::function<void(const std::wstring&)> pasteCallback;
    // Characters that may be typed or pasted (ECMAScript); none = all.
    std::optional<std::wregex> inputFilter;
    void setInputFilter(const std::wstring& pattern) { inputFilter.emplace(pattern); }

private:
    void setUp();
    Platform::Text::HitTestMetrics caretCell();
    // The scroll margins: a quarter of the view, at most two (one) lines.
    int32_t marginX() const;
    int32_t marginY() const;
    int32_t innerWidth() const;
    int32_t innerHeight() const;
    void centreWhenFitting();
    void autoScroll(int32_t x, int32_t y);
    void selectBetween(int32_t a, int32_t b);
    void selectWord();
    void deleteRange(int32_t from, int32_t to);
    void insertText(const std::wstring& value);
    std::wstring filtered(const std::wstring& value) const;
    void afterEdit();
    // With `extend`, selects from the anchor to the caret; otherwise the
    // anchor moves to the caret and nothing stays selected.
    void extendOrCollapseSelection(bool extend);
    void afterCaretMove(bool shift);
    // Tab cycling; false when no other member may take the focus.
    bool cycleFocus(bool backwards);
    void hideMouseCursor();
};

} // namespace Control
