/*
 * Keeps a text with a caret and a selection, changes them on keys, characters, mouse input and IME
 * text, and draws the result. procKeyDown moves the caret or passes editing keys to procChar,
 * which changes the text; updateTextLayout must follow a change, because hit tests, scrolling and
 * painting read the layout, length and size it sets. Then come updateScroll, updateImePosition and
 * procPaint in that order, as the later steps use the scroll offsets. The selection runs from the
 * fixed anchor to the moving caret and is stored as an ordered pair. changeCallback reports edits
 * made through input, not those made by setText.
 */
#include "control/EditControl.h"
#include "control/ScrollBarControl.h"
#include "edit/TypedEdits.h"

#include "platform/text/TextLayout.h"
#include "resource/TextLayout.h"
#include "setting/SettingService.h"
#include "system/Clipboard.h"
#include "system/Singleton.h"
#include "window/Menu.h"
#include "window/Shortcut.h"
#include "window/StyleBrushList.h"
#include "window/VirtualKey.h"
#include "window/WindowCanvas.h"
#include "window/WindowMouseService.h"

#include <QCursor>

#include <algorithm>
#include <cmath>

namespace Control {

using Window::StyleBrush;
namespace VirtualKey = Window::VirtualKey;

namespace {

constexpr int32_t frameWidth = 2;
constexpr int32_t caretWidth = 1;
constexpr int32_t defaultCaretBlink = 500;

// Control characters the editor acts on.
constexpr wchar_t selectAllChar = 1;
// These are the codes that Ctrl with a letter produces, the letter's place in the alphabet: Ctrl+C
// arrives as 3, Ctrl+V as 22 and Ctrl+X as 24.
constexpr wchar_t copyChar = 3;
constexpr wchar_t backspaceChar = 8;
constexpr wchar_t tabChar = 9;
constexpr wchar_t returnChar = 13;
constexpr wchar_t pasteChar = 22;
constexpr wchar_t cutChar = 24;
// Not below 32 like the others, so procChar handles it after its control character branch.
constexpr wchar_t deleteChar = 127;

// Word boundaries of a double click.
bool isWordSeparator(wchar_t c)
{
    static constexpr std::wstring_view separators = L" ,(){}[]=+-/*<>#|\"\n\t";
    return separators.find(c) != std::wstring_view::npos;
}

int32_t caretBlinkTime()
{
    auto* settings = System::Singleton<Setting::SettingService>::instance();
    const int time = settings ? settings->caretBlinkTime : defaultCaretBlink;
    // A zero or negative setting falls back to the default; cast to the timer's unsigned type, a
    // negative one would become a huge interval.
    return time > 0 ? time : defaultCaretBlink;
}

} // namespace

EditFocusGroup::~EditFocusGroup()
{
    // The list holds plain pointers, so the whole list is emptied when one member goes. The
    // remaining members then find no entry in cycleFocus, and Tab moves the focus nowhere.
    if (group)
        group->clear();
}

void EditFocusGroup::setGroup(Members members)
{
    group = std::move(members);
    // Members are appended as they join, so the order of the setGroup calls is the Tab order.
    if (group)
        group->push_back(this);
}

EditControl::EditControl(Window::WindowControlContainer* container) : WindowControlRenderTarget(container, 0, 0, 0, 0)
{
    setUp();
}

EditControl::EditControl(Window::WindowControl* parent, int32_t x, int32_t w)
    : WindowControlRenderTarget(parent, x, 0, w, 0)
{
    setUp();
}

EditControl::~EditControl()
{
    // The timer's callback holds this editor's pointer and must not run once the editor is gone.
    caretTimer.clear();
    // A bound scroll bar may outlive its editor (the panel that owns both
    // may destroy the editor first): it lets go of it here.
    if (auto* bar = dynamic_cast<EditScrollBarControl*>(scrollBar); bar && bar->editor == this)
        bar->editor = nullptr;
}

void EditControl::setUp()
{
    textFormat = textFormats->formats[Resource::TextFormatList::EditControl].format.createResource();
    if (styleBrushes)
        backgroundBrush = &(*styleBrushes)[StyleBrush::Background];
    // The layout has to exist before updateScroll, which reads the caret's cell and the line
    // height from it.
    updateTextLayout();
    updateScroll();
}

int32_t EditControl::innerWidth() const
{
    return std::max(visibleRect.width - 2 * textInset, 0);
}

int32_t EditControl::innerHeight() const
{
    return std::max(visibleRect.height - 2 * textInset, 0);
}

int32_t EditControl::marginX() const
{
    const auto lineHeight = static_cast<int32_t>(std::ceil(textLayout->lineHeight()));
    // The space kept between the caret and the edge. With a line height of 17.2, rounded up to 18,
    // a width of 200 gives 36, while a width of 100 is held to its quarter, 25.
    return std::min(visibleRect.width / 4, 2 * lineHeight);
}

int32_t EditControl::marginY() const
{
    const auto lineHeight = static_cast<int32_t>(std::ceil(textLayout->lineHeight()));
    return std::min(visibleRect.height / 4, lineHeight);
}

void EditControl::updateTextLayout()
{
    if (text.find(L'\r') != std::wstring::npos) {
        // The pair comes first in the pattern, so "\r\n" becomes one break instead of two. The
        // other methods can then search for '\n' alone and count a break as one position.
        static const std::wregex breaks(L"(\r\n|\r)");
        text = std::regex_replace(text, breaks, L"\n");
    }
    length = static_cast<int32_t>(text.size());
    caret = std::clamp(caret, 0, length);
    // A selection reaching past the new end is dropped as a whole instead of being shortened.
    if (hasSelection() && selectEnd > length) {
        anchor = caret;
        selectStart = selectEnd = 0;
    }
    textLayout = Resource::TextLayout::create(textFormat, text);
    const Platform::Text::TextMetrics metrics = textLayout->metrics();
    textWidth = static_cast<int32_t>(std::ceil(metrics.widthIncludingTrailingWhitespace));
    textHeight = static_cast<int32_t>(std::ceil(metrics.height));
}

Platform::Text::HitTestMetrics EditControl::caretCell()
{
    return textLayout->hitTestTextPosition(static_cast<uint32_t>(caret));
}

void EditControl::centreWhenFitting()
{
    const int32_t iw = innerWidth(), ih = innerHeight();
    // Centring uses a negative offset: a text 40 wide in a room of 100 gives -30, and since
    // drawing subtracts the offset, the text starts 30 further right. A text that does not fit
    // with half a margin to spare keeps its offset.
    if (centerHorizontal && textWidth + marginX() / 2 < iw)
        scrollX = (textWidth - iw) / 2;
    if (centerVertical && textHeight + marginY() / 2 < ih)
        scrollY = (textHeight - ih) / 2;
}

void EditControl::updateScroll()
{
    const auto cell = caretCell();
    const int32_t mx = marginX(), my = marginY();
    const int32_t iw = innerWidth(), ih = innerHeight();
    // Brings the caret into view with a margin on both sides; the left and top limits are applied
    // second and win when the room is too small for both.
    scrollX = std::max(scrollX, static_cast<int32_t>(cell.left + cell.width) + mx - iw);
    scrollX = std::min(scrollX, static_cast<int32_t>(cell.left) - mx);
    scrollY = std::max(scrollY, static_cast<int32_t>(cell.top + cell.height) + my - ih);
    scrollY = std::min(scrollY, static_cast<int32_t>(cell.top) - my);
    scrollX = std::max(scrollX, 0);
    scrollY = std::max(scrollY, 0);
    centreWhenFitting();
    // Stops half a margin past the text's end. With a room of 100, a margin of 20 and the caret at
    // the end of a text 150 wide, the steps above give 70 and this limit makes it 60. The limit is
    // never below 0, so a negative centring offset passes unchanged.
    scrollX = std::min(scrollX, std::max(0, mx / 2 + textWidth - iw));
    scrollY = std::min(scrollY, std::max(0, my / 2 + textHeight - ih));
    if (scrollCallback)
        scrollCallback(this, scrollX, scrollY);
}

void EditControl::autoScroll(int32_t x, int32_t y)
{
    int32_t nextX = scrollX, nextY = scrollY;
    // Scrolling speeds up with the distance: 20 outside the left edge moves by 5. Integer division
    // makes less than 4 a step of 0, hence the bounds.
    if (x < -3)
        nextX += x / 4;
    else if (x >= controlRect.width + 4)
        nextX += (x - controlRect.width) / 4;
    if (y < -3)
        nextY += y / 4;
    else if (y >= controlRect.height + 4)
        nextY += (y - controlRect.height) / 4;
    const int32_t mx = marginX(), my = marginY();
    nextX = std::clamp(nextX, 0, std::max(0, textWidth + mx / 2 - innerWidth()));
    nextY = std::clamp(nextY, 0, std::max(0, textHeight + my / 2 - innerHeight()));
    // After the swap nextX and nextY hold the old offsets. The comparison below therefore sees the
    // effect of clamping and centring together, and the callback is skipped when nothing moved.
    std::swap(nextX, scrollX);
    std::swap(nextY, scrollY);
    centreWhenFitting();
    if (scrollX == nextX && scrollY == nextY)
        return;
    if (scrollCallback)
        scrollCallback(this, scrollX, scrollY);
}

int32_t EditControl::getTextPosition(int32_t x, int32_t y)
{
    bool trailing = false;
    // Undoes the offset used for drawing: the scroll is added and the inset taken off. A hit on
    // the trailing half of a character gives the position after it, and callers clamp the result
    // to the text.
    const auto hit = textLayout->hitTestPoint(static_cast<float>(x + scrollX - textInset),
                                              static_cast<float>(y + scrollY - textInset), trailing);
    return static_cast<int32_t>(hit.textPosition) + (trailing ? 1 : 0);
}

void EditControl::updateImePosition()
{
    // The composition window belongs to the focused editor, so an editor without the focus must
    // not move it.
    if (!mouseService || mouseService->focusReceiver != this || !mouseService->imeState.associated || !hostWindow)
        return;
    const auto cell = caretCell();
    const int32_t x = controlRect.x + static_cast<int32_t>(cell.left) - scrollX + textInset;
    const int32_t y = controlRect.y + static_cast<int32_t>(cell.top) - scrollY + textInset + 1;
    hostWindow->setCompositionWindow(QRect(x, y, caretWidth, static_cast<int>(std::ceil(cell.height))),
                                     QRect(controlRect.x, controlRect.y, controlRect.width, controlRect.height));
}

bool EditControl::procFocusIme(Window::ImeState* state)
{
    if (!state->associated && hostWindow) {
        state->associated = true;
        state->window = hostWindow;
        hostWindow->setInputMethodEnabled(true);
    }
    const std::wstring family = textFormat->familyName();
    // The state keeps the height negated: a font size of 13.3 is stored as -14, and the window
    // below is given 14.
    const auto height = static_cast<int32_t>(-std::ceil(textFormat->fontSize()));
    if (family != state->compositionFontFamily || height != state->compositionFontHeight) {
        state->compositionFontFamily = family;
        state->compositionFontHeight = height;
    }
    // Each window keeps its own composition font: the one hosting this
    // editor gets it even when another window took the same font before.
    if (hostWindow)
        hostWindow->setCompositionFont(family, -height);
    updateImePosition();
    return true;
}

void EditControl::restartCaretBlink()
{
    // The caret starts out visible, so it does not vanish in the middle of typing or moving. The
    // timer then redraws the caret's column instead of the whole control; the first drawing is
    // left to the caller's procPaint.
    caretVisible = true;
    caretTimer.set(static_cast<uint32_t>(caretBlinkTime()), [this] {
        caretVisible = !caretVisible;
        drawCursor(caretVisible);
    });
}

void EditControl::takeFocus(bool take)
{
    if (!take) {
        setFocus(false);
        return;
    }
    restartCaretBlink();
    // The wheel is taken just while there is a scroll bar to pass it to; procFocusLost gives up
    // both the wheel and the right button again.
    wheel = scrollBar != nullptr;
    rightButton = contextMenuOption;
    setFocus(true, true);
    procPaint();
}

void EditControl::procFocusLost(Window::WindowMouse*)
{
    // What was typed goes in now when no frame reads the project; leaving
    // the field (Enter, a click elsewhere) never waits for one.
    Edit::TypedEdits::trySettleCurrent();
    wheel = false;
    rightButton = false;
    // The selection collapses but the caret keeps its place.
    anchor = caret;
    selectStart = selectEnd = 0;
    caretTimer.clear();
    caretVisible = false;
    procPaint();
}

void EditControl::procCommitEdit()
{
    Edit::TypedEdits::settleCurrent();
}

void EditControl::selectBetween(int32_t a, int32_t b)
{
    selectStart = std::min(a, b);
    selectEnd = std::max(a, b);
    // An empty range is stored as 0 and 0, so procChar may pass the pair to deleteRange without
    // asking first whether anything is selected.
    if (selectStart == selectEnd)
        selectStart = selectEnd = 0;
}

void EditControl::selectWord()
{
    const int32_t c = caret;
    int32_t start = 0;
    if (c > 0 && length > 0) {
        // Looks left from the character before the caret, then right from the one after it. In "ab
        // cd" with the caret at 4, the blank at 2 gives start 3, and finding no separator to the
        // right gives end 5, so "cd" is selected.
        for (int32_t i = std::min(length - 1, c - 1); i >= 0; --i) {
            if (isWordSeparator(text[static_cast<size_t>(i)])) {
                start = i + 1;
                break;
            }
        }
    }
    int32_t end = length;
    for (int32_t i = c; i < length; ++i) {
        if (isWordSeparator(text[static_cast<size_t>(i)])) {
            end = i;
            break;
        }
    }
    if (hasSelection() && selectStart == std::min(start, end) && selectEnd == std::max(start, end)) {
        // The word was already selected: take the whole line.
        const size_t before = c > 0 ? text.rfind(L'\n', static_cast<size_t>(c - 1)) : std::wstring::npos;
        start = before == std::wstring::npos ? 0 : static_cast<int32_t>(before) + 1;
        const size_t after = text.find(L'\n', static_cast<size_t>(c));
        end = after == std::wstring::npos ? length : static_cast<int32_t>(after);
    }
    selectBetween(start, end);
}

void EditControl::procLButtonDown(int32_t x, int32_t y)
{
    restartCaretBlink();
    wheel = scrollBar != nullptr;
    rightButton = contextMenuOption;
    setFocus(true, true);
    startDrag(-visibleRect.x + controlRect.x, -visibleRect.y + controlRect.y, &Window::MouseCursor::text);
    // The caret is set before the selection, since both branches below start from it. With Shift
    // held the anchor stays where it was, and the selection stretches to the new caret.
    caret = std::clamp(getTextPosition(x, y), 0, length);
    if (mouseService && mouseService->doubleClick)
        selectWord();
    else
        extendOrCollapseSelection(VirtualKey::isKeyDown(VirtualKey::Shift));
    updateImePosition();
    procPaint();
}

void EditControl::procMouseDrag(int32_t x, int32_t y)
{
    // Scrolling takes the raw pointer position, which may lie outside the control. The hit test
    // then uses the position held to the control and the new offsets, so the selection grows into
    // the text just scrolled into view.
    autoScroll(x, y);
    caret = std::clamp(getTextPosition(std::clamp(x, 0, controlRect.width), std::clamp(y, 0, controlRect.height)), 0,
                       length);
    anchor = std::clamp(anchor, 0, length);
    selectBetween(anchor, caret);
    procPaint();
}

void EditControl::procMouseMove(int32_t, int32_t)
{
    // Typing hides the pointer; moving the mouse brings the text cursor back.
    if (focused && mouseService)
        mouseService->currentCursor = &Window::MouseCursor::text;
}

void EditControl::procMouseWheel(int32_t x, int32_t y, int32_t delta)
{
    if (!scrollBar)
        return;
    // The position is converted to the bar's own coordinates: with the editor at 100 and the bar
    // at 300, an x of 20 becomes -180.
    scrollBar->procMouseWheel(x + visibleRect.x - scrollBar->visibleRect.x, y + visibleRect.y - scrollBar->visibleRect.y,
                              delta);
}

void EditControl::procHover()
{
    if (hoverCallback)
        hoverCallback();
}

void EditControl::editCursorUp(int32_t lines)
{
    const auto cell = caretCell();
    // Aims at the middle of the wanted line. With cells 20 high and the caret's cell at 40, one
    // line up gives 30 and two give 10. Three give -10, above the first line, and the caret stays
    // put.
    const float target = cell.top - 0.5f * cell.height - static_cast<float>(lines - 1) * cell.height;
    bool trailing = false;
    const auto hit = textLayout->hitTestPoint(cell.left, target, trailing);
    if (hit.top > target)
        return; // no line above
    int32_t position = static_cast<int32_t>(hit.textPosition);
    // Stepping past a break would put the caret at the start of the following line, so it stops
    // before the break.
    if (trailing && text[static_cast<size_t>(position)] != L'\n')
        ++position;
    caret = std::clamp(position, 0, length);
}

void EditControl::editCursorDown(int32_t lines)
{
    const auto cell = caretCell();
    // The middle of the wanted line below: from a cell at 0 with height 20, one line down gives 30
    // and two give 50. A target under the last line leaves the caret where it is.
    const float target = cell.top + 1.5f * cell.height + static_cast<float>(lines - 1) * cell.height;
    bool trailing = false;
    const auto hit = textLayout->hitTestPoint(cell.left, target, trailing);
    if (target > hit.top + hit.height)
        return; // no line below
    int32_t position = static_cast<int32_t>(hit.textPosition);
    if (trailing && position < length && text[static_cast<size_t>(position)] != L'\n')
        ++position;
    caret = std::clamp(position, 0, length);
}

void EditControl::hideMouseCursor()
{
    if (!mouseService)
        return;
    mouseService->currentCursor = &Window::MouseCursor::hidden;
    mouseService->updateWindowCursor();
}

void EditControl::extendOrCollapseSelection(bool extend)
{
    if (extend) {
        // The text may have become shorter since the anchor was set. With the anchor at 3, a caret
        // at 5 selects 3 to 5 and a caret at 2 selects 2 to 3.
        anchor = std::clamp(anchor, 0, length);
        selectBetween(anchor, caret);
    } else {
        anchor = caret;
        selectStart = selectEnd = 0;
    }
}

void EditControl::afterCaretMove(bool shift)
{
    extendOrCollapseSelection(shift);
    restartCaretBlink();
    updateScroll();
    updateImePosition();
    procPaint();
    hideMouseCursor();
}

bool EditControl::procKeyDown(int32_t key)
{
    // The callback comes first: a key it accepts moves no caret here, and its pending character
    // messages are discarded too.
    if (keyCallback && keyCallback(key)) {
        Window::ShortcutManager::discardCharMessages();
        return true;
    }
    const bool ctrl = VirtualKey::isKeyDown(VirtualKey::Control);
    const bool shift = VirtualKey::isKeyDown(VirtualKey::Shift);
    switch (key) {
    case VirtualKey::Prior:
    case VirtualKey::Next: {
        // A page is the number of whole lines that fit, at least one: a height of 108 with lines
        // of 20 gives 5. The lower bound of 1 on the line height prevents a division by zero.
        const float lineHeight = std::max(textLayout->lineHeight(), 1.0f);
        const int32_t lines =
            std::max(1, static_cast<int32_t>(static_cast<float>(std::max(visibleRect.height - 8, 0)) / lineHeight));
        if (key == VirtualKey::Prior)
            editCursorUp(lines);
        else
            editCursorDown(lines);
        break;
    }
    case VirtualKey::End:
        if (ctrl) {
            caret = length;
        } else {
            const size_t next = text.find(L'\n', static_cast<size_t>(caret));
            caret = next == std::wstring::npos ? length : static_cast<int32_t>(next);
        }
        break;
    case VirtualKey::Home:
        if (ctrl) {
            caret = 0;
        } else {
            // The search starts before the caret, so a break right after the caret is not taken
            // for the start of its line. In "ab\ncd" with the caret at 2 it finds none, and the
            // line starts at 0. At caret 0 there is nothing to search, and subtracting 1 would
            // wrap around.
            const size_t before = caret > 0 ? text.rfind(L'\n', static_cast<size_t>(caret - 1)) : std::wstring::npos;
            caret = before == std::wstring::npos ? 0 : static_cast<int32_t>(before) + 1;
        }
        break;
    case VirtualKey::Left:
        caret = std::max(caret - 1, 0);
        break;
    case VirtualKey::Right:
        caret = std::min(caret + 1, length);
        break;
    case VirtualKey::Up:
        editCursorUp(1);
        break;
    case VirtualKey::Down:
        editCursorDown(1);
        break;
    case VirtualKey::Insert:
        // The editing keys return through procChar, which does its own refresh; afterCaretMove
        // below is for keys that just move the caret.
        if (ctrl)
            return procChar(copyChar);
        if (shift)
            return procChar(pasteChar);
        return false;
    case VirtualKey::Delete:
        if (shift && !ctrl)
            return procChar(hasSelection() ? cutChar : backspaceChar);
        return procChar(deleteChar);
    default:
        return false;
    }
    afterCaretMove(shift);
    return true;
}

bool EditControl::passesKeyToShortcuts(int32_t key)
{
    if (key >= VirtualKey::F1 && key <= VirtualKey::F24)
        return true;
    // Without Ctrl a key other than a function key stays with the editor, so plain typing triggers
    // no shortcut. With Ctrl the combinations listed below stay here too, while one such as Ctrl+S
    // goes on to the shortcuts.
    if (!VirtualKey::isKeyDown(VirtualKey::Control))
        return false;
    switch (key) {
    case 'A':
    case 'C':
    case 'V':
    case 'X':
    case 'Z':
    case VirtualKey::Left:
    case VirtualKey::Right:
    case VirtualKey::Up:
    case VirtualKey::Down:
    case VirtualKey::Home:
    case VirtualKey::End:
    case VirtualKey::Prior:
    case VirtualKey::Next:
    case VirtualKey::Delete:
    case VirtualKey::Back:
    case VirtualKey::Tab:
    case VirtualKey::Insert:
    case VirtualKey::Return:
        return false;
    default:
        return true;
    }
}

void EditControl::deleteRange(int32_t from, int32_t to)
{
    // Callers may pass ends outside the text: Backspace at the start asks for -1 to 0, which
    // becomes an empty range, and nothing is deleted.
    from = std::clamp(from, 0, length);
    to = std::clamp(to, from, length);
    if (from == to)
        return;
    text.erase(static_cast<size_t>(from), static_cast<size_t>(to - from));
    // When 2 to 5 is removed, a caret at 8 moves to 5, and one inside the range, such as 4, lands
    // on 2.
    if (caret > from)
        caret = std::max(caret - (to - from), from);
    selectStart = selectEnd = 0;
    updateTextLayout();
}

std::wstring EditControl::filtered(const std::wstring& value) const
{
    if (!inputFilter)
        return value;
    std::wstring kept;
    // The matches are joined and the rest is dropped: a filter of [0-9]+ turns "1a2b" into "12".
    for (std::wsregex_iterator it(value.begin(), value.end(), *inputFilter), end; it != end; ++it)
        kept += it->str();
    return kept;
}

void EditControl::insertText(const std::wstring& value)
{
    const std::wstring kept = filtered(value);
    if (kept.empty())
        return;
    text.insert(static_cast<size_t>(caret), kept);
    caret += static_cast<int32_t>(kept.size());
    updateTextLayout();
    // Breaks may have been normalised: the caret stays inside the text.
    caret = std::min(caret, length);
}

void EditControl::afterEdit()
{
    anchor = caret;
    selectStart = selectEnd = 0;
    restartCaretBlink();
    updateScroll();
    updateImePosition();
    procPaint();
    hideMouseCursor();
    // Called last, so the callback finds the text, caret and scroll offsets in their final state.
    // It also runs when a key changed nothing, such as Backspace at the start.
    if (changeCallback)
        changeCallback(this);
}

bool EditControl::procChar(wchar_t c)
{
    // Copying is done ahead of the switch because cut needs it as well: cut goes on to delete the
    // selection there, while copy has nothing left to do. Without a selection the clipboard is
    // left alone.
    if (c < 32 && hasSelection() && (c == copyChar || c == cutChar)) {
        const std::wstring copied =
            text.substr(static_cast<size_t>(selectStart), static_cast<size_t>(selectEnd - selectStart));
        System::Clipboard::setText(copied);
        if (copyCallback)
            copyCallback(copied);
    }
    if (c < 32) {
        switch (c) {
        case selectAllChar:
            selectBetween(0, length);
            updateScroll();
            procPaint();
            hideMouseCursor();
            return true;
        case backspaceChar:
            if (hasSelection())
                deleteRange(selectStart, selectEnd);
            else
                deleteRange(caret - 1, caret);
            break;
        case tabChar:
            // Inside a focus group Tab moves the focus and is not inserted; the result is false
            // when no other member can take it.
            if (group)
                return cycleFocus(VirtualKey::isKeyDown(VirtualKey::Shift));
            deleteRange(selectStart, selectEnd);
            insertText(std::wstring(1, c));
            break;
        case returnChar:
            deleteRange(selectStart, selectEnd);
            insertText(L"\n");
            break;
        case pasteChar: {
            std::wstring pasted;
            // The clipboard is read before the selection is deleted, so a failed read leaves both
            // text and selection as they were.
            if (!System::Clipboard::getText(pasted))
                return true;
            if (pasteCallback)
                pasteCallback(pasted);
            deleteRange(selectStart, selectEnd);
            insertText(pasted);
            break;
        }
        case cutChar:
            deleteRange(selectStart, selectEnd);
            break;
        default:
            return true; // other control characters, and copy after its copy
        }
        afterEdit();
        return true;
    }
    if (c == deleteChar) {
        if (hasSelection()) {
            deleteRange(selectStart, selectEnd);
        } else if (VirtualKey::isKeyDown(VirtualKey::Control)) {
            // Deletes up to the line's end but keeps the break: in "ab\ncd" with the caret at 1,
            // the result is "a\ncd".
            const size_t next = text.find(L'\n', static_cast<size_t>(caret));
            deleteRange(caret, next == std::wstring::npos ? length : static_cast<int32_t>(next));
        } else {
            deleteRange(caret, caret + 1);
        }
        afterEdit();
        return true;
    }
    deleteRange(selectStart, selectEnd);
    const std::wstring typed(1, c);
    // Typed characters are tested one at a time, so a filter has to match a single character; one
    // such as [0-9]{2} would refuse all typing.
    if (!inputFilter || std::regex_search(typed, *inputFilter)) {
        text.insert(static_cast<size_t>(caret), typed);
        ++caret;
        updateTextLayout();
    }
    afterEdit();
    return true;
}

bool EditControl::procImeText(const std::wstring& value)
{
    deleteRange(selectStart, selectEnd);
    insertText(value);
    afterEdit();
    return true;
}

bool EditControl::cycleFocus(bool backwards)
{
    const auto& members = *group;
    const auto count = static_cast<int32_t>(members.size());
    const auto self = std::find(members.begin(), members.end(), this);
    if (count <= 1 || self == members.end())
        return false;
    const int32_t index = static_cast<int32_t>(self - members.begin());
    const int32_t step = backwards ? -1 : 1;
    for (int32_t n = 1; n < count; ++n) {
        // The remainder can be negative, so count is added before the second one: going back from
        // index 0 of 3 gives -1, then 2. The loop ends before it returns to this editor.
        EditFocusGroup* candidate = members[static_cast<size_t>(((index + n * step) % count + count) % count)];
        if (candidate->mayTakeFocus()) {
            takeFocus(false);
            candidate->takeFocus(true);
            return true;
        }
    }
    return false;
}

void EditControl::procRButtonDown(int32_t, int32_t)
{
    if (mouseService && mouseService->pressedReceiver == this) {
        pressed = true;
        mouseService->dragStarted = true;
    }
    Window::PopupMenu menu;
    buildContextMenu(menu);
    menu.show();
}

void EditControl::buildContextMenu(Window::PopupMenu& menu)
{
    // A menu item sends the character of the matching key, so menu and keyboard share the same
    // path through procChar.
    const auto send = [this](wchar_t c) { return [this, c] { procChar(c); }; };
    if (hasSelection()) {
        menu.insertItem(L"切り取り", send(cutChar));
        menu.insertItem(L"コピー", send(copyChar));
    }
    menu.insertItem(L"貼り付け", send(pasteChar));
    if (hasSelection())
        menu.insertItem(L"削除", send(deleteChar));
    else
        menu.insertItem(L"すべてを選択", send(selectAllChar));
}

void EditControl::setText(const std::wstring& value)
{
    text = value;
    selectStart = selectEnd = 0;
    // The layout comes before the caret, because it sets length, which normalised breaks may have
    // made smaller than the size of the given value. The input filter is not applied, and
    // repainting is left to the caller.
    updateTextLayout();
    caret = anchor = length;
    updateScroll();
}

void EditControl::selectAll()
{
    // The caret goes to the end, so the scroll follows it there; the select-all character in
    // procChar leaves the caret in place.
    caret = anchor = length;
    selectBetween(0, length);
    updateScroll();
}

void EditControl::drawSelectRange()
{
    if (!hasSelection())
        return;
    const float x0 = static_cast<float>(controlRect.x + textInset - scrollX);
    const float y0 = static_cast<float>(controlRect.y + textInset - scrollY);
    const auto& brush = (*styleBrushes)[StyleBrush::TextSelect];
    for (const auto& cell : textLayout->hitTestTextRange(static_cast<uint32_t>(selectStart),
                                                         static_cast<uint32_t>(selectEnd - selectStart)))
        target->fillRectangle({x0 + cell.left, y0 + cell.top, x0 + cell.left + cell.width, y0 + cell.top + cell.height},
                              brush);
}

void EditControl::drawCursor(bool visible)
{
    if (!focused || !canPaint())
        return;
    ControlScope scope(*this);
    const auto cell = caretCell();
    const int32_t x = controlRect.x + static_cast<int32_t>(cell.left) - scrollX + textInset;
    const int32_t y = controlRect.y + static_cast<int32_t>(std::lround(cell.top)) - scrollY + textInset;
    const auto height = static_cast<int32_t>(std::ceil(cell.height));
    // Drawing is confined to the caret's own column, so hiding the caret can redraw the text
    // without touching the pixels around it.
    DrawScope column(*this, x, y, x + caretWidth, y + height, true);
    const Platform::Draw2D::RectF box{static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + caretWidth),
                                      static_cast<float>(y + height)};
    if (visible) {
        target->fillRectangle(box, (*styleBrushes)[StyleBrush::Text]);
        return;
    }
    // The caret is erased by filling its column and drawing the text again, which restores any
    // part of a character it covered.
    target->fillRectangle(box, *backgroundBrush);
    target->drawTextLayout({static_cast<float>(controlRect.x + textInset - scrollX),
                            static_cast<float>(controlRect.y + textInset - scrollY)},
                           *textLayout, (*styleBrushes)[StyleBrush::Text]);
}

void EditControl::procPaint()
{
    if (!canPaint())
        return;
    ControlScope scope(*this);
    const int32_t width = controlRect.width, height = controlRect.height;
    fillRectangle(0, 0, static_cast<float>(width), static_cast<float>(height), *backgroundBrush);
    drawRectangle(0, 0, width, height, (*styleBrushes)[focused ? StyleBrush::BorderFocus : StyleBrush::Border],
                  frameWidth);
    {
        // The inner area keeps scrolled text off the frame. The selection is drawn before the
        // text, which would otherwise be covered by it.
        DrawScope inner(*this, controlRect.x + textInset, controlRect.y + textInset, controlRect.x + width - textInset,
                        controlRect.y + height - textInset, true);
        drawSelectRange();
        target->drawTextLayout({static_cast<float>(controlRect.x + textInset - scrollX),
                                static_cast<float>(controlRect.y + textInset - scrollY)},
                               *textLayout, (*styleBrushes)[StyleBrush::Text]);
    }
    // Drawn after the inner scope has closed, as drawCursor opens its own scopes; the blink timer
    // calls it without a full repaint.
    drawCursor(caretVisible);
}

} // namespace Control
