/*
 * Drives the multi-line text editor through a real window canvas and checks the state it ends in.
 * Synthetic Qt key, mouse, clipboard and input-method events go to the canvas, and the tests then
 * read the control's own text, caret, selection and scroll fields, or the pixels of a grabbed
 * picture. Mouse positions come from the editor's text layout, so the layout has to be updated
 * before a test clicks. Within a test the steps build on each other: the caret, text, filter or
 * focus that one step leaves is the starting point of the next.
 */
#include "window/ControlPanel.h"

#include "control/EditControl.h"
#include "platform/text/TextLayout.h"
#include "setting/SettingService.h"
#include "support/Screenshots.h"
#include "support/WidgetDriver.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using ::Test::ControlPanel;
using ::Test::WindowSystem;

// The canvas point of text position `index` (its cell's middle).
QPoint pointOf(Control::EditControl& editor, int index)
{
    // The hit test answers in the text layout's own coordinates. Adding the control's corner and
    // the inset and taking off the scroll gives canvas coordinates, so the result is only right
    // for the scroll at the time of the call.
    const auto cell = editor.textLayout->hitTestTextPosition(static_cast<uint32_t>(index));
    return QPoint(editor.controlRect.x + Control::EditControl::textInset - editor.scrollX +
                      static_cast<int>(cell.left + cell.width / 2),
                  editor.controlRect.y + Control::EditControl::textInset - editor.scrollY +
                      static_cast<int>(cell.top + cell.height / 2));
}

std::wstring selected(const Control::EditControl& editor)
{
    // Needs selectStart <= selectEnd: a negative difference would become a huge count and return
    // the rest of the text. Equal ends give an empty string.
    return editor.text.substr(static_cast<size_t>(editor.selectStart),
                              static_cast<size_t>(editor.selectEnd - editor.selectStart));
}

// Shift+Tab as the X keyboard sends it: the back-tab key with no text.
void backtab(QWidget* canvas)
{
    // The empty QString is the point of this helper: an editor that recognises Tab by its text
    // would miss this key. sendEvent delivers at once, so events on the stack are enough.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier, QString());
    QApplication::sendEvent(canvas, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Backtab, Qt::ShiftModifier, QString());
    QApplication::sendEvent(canvas, &release);
}

// One editor in its own window, laid out and ready for input. The panel is built from the system,
// so the system must be declared first; it is then also destroyed last. The change callback holds
// this fixture's address, so a fixture must not be copied or moved.
struct EditorFixture {
    explicit EditorFixture(int x = 20, int y = 20, int w = 300, int h = 100)
        : system(500, 400), panel(system, L"editor")
    {
        editor = panel.add<Control::EditControl>();
        editor->setLayout(x, y, w, h);
        editor->changeCallback = [this](Control::EditControl*) { ++changes; };
        // Runs after setLayout so that controlRect is current when pointOf turns text positions
        // into clicks.
        system.service().updateLayout();
    }
    // The click also places the caret near the start of any text already there, so a test that
    // needs it elsewhere has to move it afterwards.
    void focus() { QTest::mouseClick(system.canvas(), Qt::LeftButton, {}, pointOf(*editor, 0)); }
    void key(Qt::Key k, Qt::KeyboardModifiers m = {}) { QTest::keyClick(system.canvas(), k, m); }
    void type(const char* text) { QTest::keyClicks(system.canvas(), text); }

    WindowSystem system;
    ControlPanel panel;
    Control::EditControl* editor;
    int changes = 0;
};

TEST(EditControl, TypingMovingAndSelectingByKeys)
{
    EditorFixture f;
    f.focus();
    ASSERT_TRUE(f.editor->focused);
    f.type("hello world");
    EXPECT_EQ(f.editor->text, L"hello world");
    // One change per typed character: "hello world" has 11.
    EXPECT_EQ(f.changes, 11);
    // Shift+Home selects back to the line start; typing replaces it.
    f.key(Qt::Key_Left);
    // Left moved the caret from 11 to 10, so the selection covers 0 to 10 and leaves out the final
    // "d".
    f.key(Qt::Key_Home, Qt::ShiftModifier);
    EXPECT_EQ(selected(*f.editor), L"hello worl");
    f.type("X");
    EXPECT_EQ(f.editor->text, L"Xd");
    EXPECT_EQ(f.editor->caret, 1);
    f.key(Qt::Key_Return);
    f.type("two");
    // Return at caret 1 gives "X\nd" with the caret at 2; typing "two" there moves it to 5, just
    // before the "d".
    EXPECT_EQ(f.editor->text, L"X\ntwod");
    // Down on the last line and Up on the first leave the caret.
    f.key(Qt::Key_Down);
    EXPECT_EQ(f.editor->caret, 5);
    f.key(Qt::Key_Up);
    // The caret was at column 3 of the second line, but the first line holds only "X", so Up stops
    // at that line's end, position 1.
    EXPECT_EQ(f.editor->caret, 1);
    f.key(Qt::Key_Up);
    EXPECT_EQ(f.editor->caret, 1);
    f.key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(f.editor->caret, 6);
    // From position 6, Backspace removes the "d", Home goes to 2, the start of the second line,
    // and Delete removes the "t". The caret is therefore at 2 for the select-all check below.
    f.key(Qt::Key_Backspace);
    f.key(Qt::Key_Home);
    f.key(Qt::Key_Delete);
    EXPECT_EQ(f.editor->text, L"X\nwo");
    // Ctrl+A selects everything; the caret stays.
    f.key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(selected(*f.editor), L"X\nwo");
    EXPECT_EQ(f.editor->caret, 2);
    ::Test::saveScreenshot(f.system.canvas()->grab().toImage().copy(0, 0, 340, 140), "edit-control-selection");
    // Losing the focus removes the selection.
    f.editor->setFocus(false);
    EXPECT_FALSE(f.editor->hasSelection());
}

// The relative luminance of a colour (sRGB), and the contrast of two.
double luminance(QColor c)
{
    // Undoes the sRGB transfer curve, which is linear near black and a power curve above it,
    // because luminance is a weighted sum of linear light.
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    // The weights add up to 1, so black gives 0 and white gives 1.
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
double contrast(QColor a, QColor b)
{
    const double la = luminance(a), lb = luminance(b);
    // The lighter colour goes on top, so the argument order does not matter and the result is at
    // least 1. White on black gives 1.05 / 0.05 = 21; the added 0.05 also keeps the divisor above
    // zero.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
QRgb shippedColor(const char* key)
{
    // Reads the colour from the loaded style file, so the test follows a changed style instead of
    // repeating its values.
    auto* settings = System::Singleton<Setting::SettingService>::instance();
    return ::Test::styleColor(settings->styleFile.getSection("Color").getValue(key).text.c_str());
}

TEST(EditControl, SelectedTextIsDrawnReadablyOnTheSelectionColour)
{
    EditorFixture f;
    f.focus();
    f.type("WWWW selected");
    f.key(Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(selected(*f.editor), L"WWWW selected");
    const QImage picture = f.system.canvas()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ::Test::saveScreenshot(picture.copy(0, 0, 340, 140), "edit-control-selected-text");

    // The selection of the first word: its background is the style's
    // selection colour and its text the text colour, far enough apart to
    // be read (the accessibility guideline asks 4.5 for body text).
    const QRgb selection = shippedColor("TextSelect");
    const QRgb text = shippedColor("Text");
    EXPECT_GE(contrast(QColor(selection), QColor(text)), 4.5);
    // Scanning from the middle of the first W to the middle of the fourth stays inside the
    // selection, away from its left and right edges.
    const QPoint from = pointOf(*f.editor, 0), to = pointOf(*f.editor, 3);
    const auto cell = f.editor->textLayout->hitTestTextPosition(0);
    int selectionPixels = 0, textPixels = 0;
    // The points lie at the cell's middle, so half a height each way covers the line. A cell 20
    // high gives the rows from 9 above the middle to 9 below it, which leaves out the top row.
    for (int y = from.y() - static_cast<int>(cell.height / 2) + 1; y < from.y() + static_cast<int>(cell.height / 2); ++y) {
        for (int x = from.x(); x <= to.x(); ++x) {
            const QColor pixel(picture.pixel(x, y));
            // QColor::rgb() has full alpha, so the style colour gets the same alpha bits before
            // the exact comparison. Smoothed glyph edges match neither colour, hence the
            // nearest-grey test in the other branch.
            if (pixel.rgb() == (selection | 0xFF000000u))
                ++selectionPixels;
            // Glyph pixels: nearer to the text colour than to the selection.
            else if (std::abs(qGray(pixel.rgb()) - qGray(text)) < std::abs(qGray(pixel.rgb()) - qGray(selection)))
                ++textPixels;
        }
    }
    EXPECT_GT(selectionPixels, 0);
    EXPECT_GT(textPixels, 0);
}

TEST(EditControl, ClipboardAndInputFilter)
{
    EditorFixture f;
    f.focus();
    QClipboard* clipboard = QApplication::clipboard();
    struct Case {
        const char* name;
        const wchar_t* filter; // null: none
        const wchar_t* pasted;
        const wchar_t* stored;
    };
    const Case cases[] = {
        {"windows breaks", nullptr, L"a\r\nb\rc", L"a\nb\nc"},
        {"number filter keeps the number", L"[0-9+-.]", L"ab12.5cd", L"12.5"},
        {"filter leaves nothing", L"[0-9+-.]", L"abc", L""},
    };
    for (const Case& c : cases) {
        // Each case starts with empty text and no filter, so neither the previous paste nor its
        // filter affects the result.
        f.editor->setText(L"");
        f.editor->inputFilter.reset();
        if (c.filter)
            f.editor->setInputFilter(c.filter);
        clipboard->setText(QString::fromWCharArray(c.pasted));
        f.key(Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(f.editor->text, c.stored) << c.name;
    }
    // With the number filter a typed letter inserts nothing.
    f.type("7x");
    // The last case left its filter set and the text empty, so only the "7" gets in.
    EXPECT_EQ(f.editor->text, L"7");

    f.editor->inputFilter.reset();
    f.editor->setText(L"cut this");
    // Selecting the whole text this way relies on setText leaving the caret at the end.
    f.key(Qt::Key_Home, Qt::ShiftModifier);
    f.key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), QStringLiteral("cut this"));
    f.key(Qt::Key_End);
    f.key(Qt::Key_Left, Qt::ShiftModifier);
    f.key(Qt::Key_Left, Qt::ShiftModifier);
    // Shift+Delete cuts a selection, and acts as Backspace without one.
    f.key(Qt::Key_Delete, Qt::ShiftModifier);
    // End dropped the old selection and put the caret at 8; two Shift+Left steps selected 6 to 8,
    // "is". The cut leaves the caret at 6, so the next Shift+Delete removes the "h" before it.
    EXPECT_EQ(clipboard->text(), QStringLiteral("is"));
    EXPECT_EQ(f.editor->text, L"cut th");
    f.key(Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(f.editor->text, L"cut t");
    // A character beyond the basic plane is one position: one step, one delete.
    f.editor->setText(L"a😀");
    f.key(Qt::Key_Left);
    EXPECT_EQ(f.editor->caret, 1);
    f.key(Qt::Key_Delete);
    EXPECT_EQ(f.editor->text, L"a");
}

TEST(EditControl, DoubleClickSelectsTheWordThenTheLine)
{
    EditorFixture f;
    f.editor->setText(L"f(abc) + x\nline two");
    f.focus();
    // Position 3 is the "b" in "f(abc) + x", so the word has to stop at the brackets on both
    // sides.
    const QPoint word = pointOf(*f.editor, 3);
    ::Test::doubleClickAt(f.system.canvas(), word);
    EXPECT_EQ(selected(*f.editor), L"abc");
    // A further double-click event at the same point, sent directly, widens the selection from the
    // word to its line, without the line break.
    QMouseEvent again(QEvent::MouseButtonDblClick, QPointF(word), f.system.canvas()->mapToGlobal(QPointF(word)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.system.canvas(), &again);
    // Lets go of the button so that the drag below starts from a fresh press.
    QTest::mouseRelease(f.system.canvas(), Qt::LeftButton, {}, word);
    EXPECT_EQ(selected(*f.editor), L"f(abc) + x");
    // A drag from the second line's start to its 4th character selects "line".
    QTest::mousePress(f.system.canvas(), Qt::LeftButton, {}, pointOf(*f.editor, 11) - QPoint(3, 0));
    // Three pixels left of a cell's middle falls in its left half, which resolves to the boundary
    // before that character. The press thus lands at 11, before the "l", and the release at 15,
    // after the "e".
    QTest::mouseMove(f.system.canvas(), pointOf(*f.editor, 13));
    QTest::mouseMove(f.system.canvas(), pointOf(*f.editor, 15) - QPoint(3, 0));
    QTest::mouseRelease(f.system.canvas(), Qt::LeftButton, {}, pointOf(*f.editor, 15) - QPoint(3, 0));
    EXPECT_EQ(selected(*f.editor), L"line");
}

TEST(EditControl, PageKeysAndCentredText)
{
    struct Case {
        int height;
        int lines; // lines Page Down moves
    };
    for (const Case c : {Case{100, -1}, Case{8, 1}}) {
        // The height is fixed when the fixture is built, so each case needs its own.
        EditorFixture f(20, 20, 200, c.height);
        std::wstring text;
        for (int i = 0; i < 30; ++i)
            text += L"line\n";
        f.editor->setText(text);
        // Puts caret and anchor together at the start: there is no selection, and the page is
        // counted from the first line.
        f.editor->caret = f.editor->anchor = 0;
        f.editor->takeFocus(true);
        f.key(Qt::Key_PageDown);
        const float lineHeight = std::max(f.editor->textLayout->lineHeight(), 1.0f);
        // A negative count means working it out from the height. With a line height of 16, (100 -
        // 8) / 16 gives 5 whole lines; a height of 8 leaves no room, yet Page Down must still move
        // one line.
        const int expected = c.lines > 0 ? c.lines : std::max(1, static_cast<int>((c.height - 8) / lineHeight));
        // Each "line\n" is 5 characters, so line n starts at 5 * n.
        EXPECT_EQ(f.editor->caret, expected * 5) << c.height;
    }
    EditorFixture f(20, 20, 300, 40);
    f.editor->centerHorizontal = true;
    f.editor->setText(L"ab");
    // Scroll is subtracted when text is placed, so a negative value moves the short text right,
    // towards the middle.
    EXPECT_LT(f.editor->scrollX, 0);
}

TEST(EditControl, TabWalksTheFocusGroupAndSkipsHiddenMembers)
{
    WindowSystem system(500, 400);
    ControlPanel panel(system, L"group");
    // The three editors share this one vector, and Tab is expected to walk them in the order in
    // which they were given the group.
    auto members = std::make_shared<std::vector<Control::EditFocusGroup*>>();
    std::vector<Control::EditControl*> editors;
    for (int i = 0; i < 3; ++i) {
        auto* editor = panel.add<Control::EditControl>();
        editor->setLayout(10, 10 + 40 * i, 200, 30);
        editor->setGroup(members);
        editors.push_back(editor);
    }
    system.service().updateLayout();
    QTest::mouseClick(system.canvas(), Qt::LeftButton, {}, pointOf(*editors[0], 0));
    QTest::keyClick(system.canvas(), Qt::Key_Tab);
    EXPECT_TRUE(editors[1]->focused);
    EXPECT_TRUE(editors[1]->text.empty());
    QTest::keyClick(system.canvas(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_TRUE(editors[0]->focused);
    QTest::keyClick(system.canvas(), Qt::Key_Tab, Qt::ShiftModifier);
    // Going back from the first member wraps round to the last.
    EXPECT_TRUE(editors[2]->focused);
    // The X keyboard gives Shift+Tab as its own key without a text.
    backtab(system.canvas());
    EXPECT_TRUE(editors[1]->focused);
    EXPECT_TRUE(editors[1]->text.empty());
    QTest::keyClick(system.canvas(), Qt::Key_Tab);
    EXPECT_TRUE(editors[2]->focused);
    ::Test::saveScreenshot(system.canvas()->grab().toImage().copy(0, 0, 220, 130), "edit-control-group");
    editors[0]->shown = false;
    editors[1]->shown = false;
    // With the other two hidden, Tab has nowhere to go: the focus stays and the key is still used
    // up, so no tab character is inserted.
    QTest::keyClick(system.canvas(), Qt::Key_Tab);
    EXPECT_TRUE(editors[2]->focused);
    EXPECT_TRUE(editors[2]->text.empty());
}

TEST(EditControl, TheInputMethodGetsTheFontAndItsCompositionIsShownAtTheCaret)
{
    EditorFixture f;
    f.editor->setText(L"ab");
    f.focus();
    QTest::keyClick(f.system.canvas(), Qt::Key_End);
    Window::WindowCanvas* canvas = f.system.canvas();
    // Taken after End, with the caret already in its final place, so that later differences come
    // from the composition.
    const QImage before = canvas->grab().toImage();

    QInputMethodEvent composing(QString::fromStdWString(L"かな"), {});
    QApplication::sendEvent(canvas, &composing);
    const QFont font = canvas->inputMethodQuery(Qt::ImFont).value<QFont>();
    EXPECT_EQ(font.family(), QString::fromStdWString(f.editor->textFormat->familyName()));
    // Fractional sizes are rounded up: 13.2 would be reported as 14.
    EXPECT_EQ(font.pixelSize(), static_cast<int>(std::ceil(f.editor->textFormat->fontSize())));
    // The composition starts right of the caret, in the editor.
    const QRect caret = canvas->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    // Position 2 is one past the last character of "ab", so its left edge is where the text ends.
    const auto end = f.editor->textLayout->hitTestTextPosition(2);
    EXPECT_EQ(caret.left(), f.editor->controlRect.x + Control::EditControl::textInset - f.editor->scrollX +
                                static_cast<int>(end.left));
    // Its pixels differ from the editor's where it is drawn, and the editor
    // holds nothing of it yet.
    const QImage shown = canvas->grab().toImage();
    ::Test::saveScreenshot(shown.copy(0, 0, 340, 140), "edit-control-composition");
    // Counts differing pixels in a strip 28 wide and as high as the caret. It starts 2 pixels to
    // the right, so that a change in the caret itself is not counted.
    auto changed = [&](const QImage& picture) {
        int count = 0;
        for (int y = caret.top(); y < caret.top() + caret.height(); ++y)
            for (int x = caret.left() + 2; x < caret.left() + 30; ++x)
                count += picture.pixel(x, y) != before.pixel(x, y);
        return count;
    };
    EXPECT_GT(changed(shown), 20);
    EXPECT_EQ(f.editor->text, L"ab");

    // This event carries no composition text, only the commit string, so it ends the composition
    // and inserts the characters in one step.
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromStdWString(L"かな"));
    QApplication::sendEvent(canvas, &commit);
    EXPECT_EQ(f.editor->text, L"abかな");
    EXPECT_TRUE(canvas->composition().isEmpty());
}

} // namespace
