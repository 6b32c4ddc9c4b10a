/*
 * Drives real dialogs built from DialogTemplate and checks their layout, position, buttons and the
 * way items take their values. Each test that opens a dialog adds its items, registers a callback
 * with whenModalOpens and only then calls create, which does not return until the dialog has
 * ended. The callback types and clicks while the dialog is open and copies what it sees into local
 * variables, which the test compares after create has returned. The return value of create tells
 * confirming from cancelling, and the item objects hold the accepted values.
 */
#include "dialog/DialogItemComboBox.h"
#include "dialog/DialogItemKeyCode.h"
#include "dialog/DialogItemNumber.h"
#include "dialog/DialogItemStatic.h"
#include "dialog/DialogItemText.h"
#include "dialog/DialogTemplate.h"
#include "support/WidgetDriver.h"
#include "window/Menu.h"
#include "window/ToolTips.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Compares the whole caption and searches nested children too. The null result is itself used by
// tests, to show that a dialog has no OK button.
QPushButton* findButton(QWidget* dialog, const QString& text)
{
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// Types into the line edit after emptying it.
void retype(QLineEdit* edit, const QString& text)
{
    // Goes through key events because QLineEdit::setText bypasses validators, and some tests
    // depend on which characters a field lets through.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// Gives each test a shown owner window with a fixed position and size, which the placement tests
// measure against. A tooltip can outlive the dialog that raised it, so it is hidden after each
// test.
class DialogTemplateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        owner.setGeometry(50, 50, 700, 500);
        owner.show();
    }
    void TearDown() override { Window::ToolTips::hide(); }
    QMainWindow owner;
};

TEST_F(DialogTemplateTest, OneTextItemHasNoOkButtonEnterConfirmsEscapeCancels)
{
    for (const bool confirm : {true, false}) {
        Dialog::DialogTemplate dialog(L"シーン名を変更");
        Dialog::DialogItemText* item = dialog.addText(L"old", true);
        // Starts as true so that the test fails if the callback never runs.
        bool sawOk = true;
        ::Test::whenModalOpens([&](QWidget* window) {
            sawOk = findButton(window, "OK") != nullptr;
            auto* edit = window->findChild<QLineEdit*>();
            retype(edit, "new name");
            QTest::keyClick(edit, confirm ? Qt::Key_Return : Qt::Key_Escape);
        });
        EXPECT_EQ(dialog.create(0, &owner), confirm);
        EXPECT_FALSE(sawOk);
        // The item is written only on confirming: after Escape it still holds "old" although the
        // field showed "new name".
        EXPECT_EQ(item->text, confirm ? L"new name" : L"old");
    }
}

// OK asks the items in the order they were added and stops at the first refusal. With "b", "0" and
// "60" typed, the first item takes "b", the second refuses 0 because its minimum is 1, and the
// third keeps 30.0 until a later OK gets past the second.
TEST_F(DialogTemplateTest, OkWithAnInvalidMiddleItemKeepsTheDialogOpen)
{
    Dialog::DialogTemplate dialog(L"設定");
    Dialog::DialogItemText* first = dialog.addText(L"a", true);
    Dialog::DialogItemInteger* second = dialog.addInteger(L"サンプリングレート", 44100, 1, 3072000);
    Dialog::DialogItemNumber* third = dialog.addNumber(L"フレームレート", 30.0, 0.001, 1000.0);
    std::wstring tipAfterFirstOk;
    bool openAfterFirstOk = false;
    std::wstring firstAfterFirstOk;
    double thirdAfterFirstOk = 0.0;
    ::Test::whenModalOpens([&](QWidget* window) {
        QList<QLineEdit*> edits = window->findChildren<QLineEdit*>();
        ASSERT_EQ(edits.size(), 3);
        retype(edits[0], "b");
        retype(edits[1], "0");
        retype(edits[2], "60");
        // Enter does not submit a dialog with an OK button while
        // "EnableEnterSubmit" is off.
        QTest::keyClick(edits[2], Qt::Key_Return);
        ASSERT_TRUE(window->isVisible());
        QPushButton* ok = findButton(window, "OK");
        ASSERT_NE(ok, nullptr);
        ::Test::saveScreenshot(window, "dialog-items");
        QTest::mouseClick(ok, Qt::LeftButton);
        // These values must be copied now, between the two clicks, because the second OK changes
        // the items and closes the dialog.
        openAfterFirstOk = window->isVisible();
        tipAfterFirstOk = Window::ToolTips::text();
        firstAfterFirstOk = first->text;
        thirdAfterFirstOk = third->value;
        ::Test::saveScreenshot(Window::ToolTips::window(), "dialog-invalid-tip");
        // The integer rule reads leading digits, so the unit is dropped and 48000 is stored. This
        // second OK passes all three items and ends the dialog.
        retype(edits[1], "48000Hz");
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    EXPECT_TRUE(dialog.create(0, &owner));
    EXPECT_TRUE(openAfterFirstOk);
    EXPECT_EQ(tipAfterFirstOk, L"値が不正です (1 - 3072000)");
    EXPECT_EQ(firstAfterFirstOk, L"b");      // took its value before the refusal
    EXPECT_DOUBLE_EQ(thirdAfterFirstOk, 30.0); // not asked yet
    EXPECT_EQ(second->value, 48000);
    EXPECT_DOUBLE_EQ(third->value, 60.0);
}

// A dialog is a modal frame with a caption and a close box: the window
// manager must not offer to minimise or maximise it.
TEST_F(DialogTemplateTest, DialogFrameHasACloseBoxButNoMinimiseOrMaximiseBox)
{
    Dialog::DialogTemplate dialog(L"レイヤー名を変更");
    dialog.addText(L"", false);
    Qt::WindowFlags flags;
    ::Test::whenModalOpens([&](QWidget* w) {
        // Read inside the callback, while the dialog window exists; the checks run after create
        // has returned.
        flags = w->windowFlags();
        QTest::keyClick(w, Qt::Key_Escape);
    });
    EXPECT_FALSE(dialog.create(0, &owner));
    // Without a customised frame the X11 window manager adds every box.
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
}

// The caption is longer than 63 characters and must arrive cut to 63. The two labels differ in
// length, so equal widths show that the column is sized for the longer one.
TEST_F(DialogTemplateTest, LayoutPutsLabelsInOneColumnAndCentresOnTheOwner)
{
    Dialog::DialogTemplate dialog(L"A title that is exactly seventy characters long, which is too long!!!");
    dialog.addInteger(L"短い", 1, 0, 10);
    dialog.addInteger(L"とても長いラベルの項目", 2, 0, 10);
    dialog.addMargin(10);
    QRect shortLabel, longLabel, firstField, secondField, window;
    QString title;
    ::Test::whenModalOpens([&](QWidget* w) {
        // For a top-level widget pos() includes the window frame while size() does not. The
        // comparison below therefore uses only the x position, against the owner's outer frame.
        window = QRect(w->pos(), w->size());
        title = w->windowTitle();
        QList<QLabel*> labels = w->findChildren<QLabel*>();
        QList<QLineEdit*> edits = w->findChildren<QLineEdit*>();
        shortLabel = labels[0]->geometry();
        longLabel = labels[1]->geometry();
        firstField = edits[0]->geometry();
        secondField = edits[1]->geometry();
        QTest::keyClick(w, Qt::Key_Escape);
    });
    EXPECT_FALSE(dialog.create(0, &owner));
    EXPECT_EQ(title.size(), 63);
    EXPECT_EQ(shortLabel.width(), longLabel.width());
    EXPECT_EQ(firstField.x(), secondField.x());
    // The field starts right after the label column, which itself begins at the left margin of 12.
    EXPECT_EQ(firstField.x(), 12 + longLabel.width());
    // QRect::right() is x + width - 1, so one is added to get the true edge. The same margin of 12
    // remains on the right.
    EXPECT_EQ(firstField.right() + 1, dialog.minimumWidth - 12);
    const QRect frame = owner.frameGeometry();
    EXPECT_EQ(window.x(), frame.x() + (frame.width() - dialog.minimumWidth) / 2);
    EXPECT_TRUE(dialog.centred);
    // The test sets neither this flag nor the one above; they hold these values by the time create
    // returns.
    EXPECT_TRUE(dialog.enterDoesNotSubmit);
}

TEST_F(DialogTemplateTest, ButtonModeThreeEndsOnlyByItsButtonsOrEscape)
{
    Dialog::DialogTemplate dialog(L"選択");
    dialog.buttonMode = Dialog::DialogTemplate::NoOkButtonCentred;
    dialog.addStatic(L"どれにしますか");
    int chosen = -1;
    // Only a handler that calls end closes the dialog, and the value passed to end becomes the
    // result of create.
    dialog.addExtraButton(L"左", [&] {
        chosen = 0;
        dialog.end(true);
    });
    // This handler does not call end, so the dialog stays open after the click. The variable thus
    // goes from -1 to 1 and then to 0 when the other button is clicked.
    const int rightId = dialog.addExtraButton(L"右", [&] { chosen = 1; });
    EXPECT_EQ(rightId, 10001);
    bool openAfterEnter = false;
    bool openAfterRight = false;
    ::Test::whenModalOpens([&](QWidget* w) {
        EXPECT_EQ(findButton(w, "OK"), nullptr);
        // Enter on no button (a focused button would take it as its click).
        if (QWidget* focused = w->focusWidget())
            focused->clearFocus();
        QTest::keyClick(w, Qt::Key_Return);
        openAfterEnter = w->isVisible();
        QTest::mouseClick(findButton(w, "右"), Qt::LeftButton);
        openAfterRight = w->isVisible();
        ::Test::saveScreenshot(w, "dialog-extra-buttons");
        QTest::mouseClick(findButton(w, "左"), Qt::LeftButton);
    });
    EXPECT_TRUE(dialog.create(0, &owner));
    EXPECT_TRUE(openAfterEnter);
    EXPECT_TRUE(openAfterRight);
    EXPECT_EQ(chosen, 0);
}

// The dialog is created inside the menu command, so its loop runs nested within menu.show(). Its
// position must come from where the menu opened and not from the cursor, which the command moves
// away first.
TEST_F(DialogTemplateTest, DialogOfAPopupMenuCommandOpensWhereTheMenuOpened)
{
    QCursor::setPos(owner.geometry().topLeft() + QPoint(100, 80));
    // Read back from the system, so the later comparison uses the position the cursor really took.
    const QPoint menuPoint = QCursor::pos();
    QPoint dialogAt;
    bool confirmed = false;
    Window::PopupMenu menu;
    menu.insertItem(L"名前を変更", [&] {
        QCursor::setPos(menuPoint + QPoint(200, 150)); // the mouse moved on
        Dialog::DialogTemplate dialog(L"名前");
        dialog.addText(L"x", false);
        ::Test::whenModalOpens([&](QWidget* w) {
            dialogAt = w->pos();
            QTest::keyClick(w->findChild<QLineEdit*>(), Qt::Key_Return);
        });
        confirmed = dialog.create(0, &owner);
    });
    ::Test::whenPopupOpens([](QWidget* popup) {
        // Down highlights the only entry and Return triggers it, which runs the command above.
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Return);
    });
    menu.show();
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(dialogAt, menuPoint);
}

TEST_F(DialogTemplateTest, DialogAtTheOwnersRightEdgeIsPulledInside)
{
    const QRect frame = owner.frameGeometry();
    // Ten pixels from the owner's right edge there is no room for the dialog, so opening at the
    // cursor would push it past the frame.
    QCursor::setPos(QPoint(frame.right() - 10, frame.y() + 40));
    Dialog::DialogTemplate dialog(L"名前");
    dialog.addText(L"", false);
    QRect at;
    ::Test::whenModalOpens([&](QWidget* w) {
        at = QRect(w->pos(), w->size());
        QTest::keyClick(w->findChild<QLineEdit*>(), Qt::Key_Escape);
    });
    dialog.create(0, &owner);
    // The dialog is shifted left just far enough for its right edge to meet the owner's. Both
    // sides are x plus width, which avoids the off-by-one of QRect::right().
    EXPECT_EQ(at.x() + dialog.minimumWidth, frame.x() + frame.width());
}

// Presses OK three times: first the name is refused for its dot, then the folder for its doubled
// backslash, then everything is accepted. Each refusal leaves the dialog open with a tooltip,
// which is saved before the next attempt replaces it.
TEST_F(DialogTemplateTest, ChoicesAndNamesTakeTheirValuesOnOk)
{
    Dialog::DialogTemplate dialog(L"エイリアスを作成");
    Dialog::DialogItemNameText* name = dialog.addNameText(L"名前", L"alias");
    auto* label = dialog.addItem(std::make_unique<Dialog::DialogItemNameFolderComboBox>(L""));
    label->label = L"ラベル";
    label->choices = {L"effects", L"effects\\blur"};
    Dialog::DialogItemListBox* video = dialog.addListBox(L"Video", 0);
    for (const wchar_t* choice : {L"RGB24bit", L"RGBA32bit", L"YUY2"})
        video->addString(choice);
    video->selectString(L"YUY2");
    // Selecting a string that is not in the list keeps the earlier selection, so the box must open
    // on YUY2.
    video->selectString(L"missing");
    std::vector<std::wstring> tips;
    ::Test::whenModalOpens([&](QWidget* w) {
        // An editable combo box holds a line edit of its own, so this list can be longer than the
        // number of text items. Index 0 is the name field, which was added first.
        QList<QLineEdit*> edits = w->findChildren<QLineEdit*>();
        QList<QComboBox*> combos = w->findChildren<QComboBox*>();
        ASSERT_EQ(combos.size(), 2);
        EXPECT_EQ(combos[1]->currentText(), "YUY2");
        QPushButton* ok = findButton(w, "OK");
        retype(edits[0], "my.alias");
        QTest::mouseClick(ok, Qt::LeftButton);
        tips.push_back(Window::ToolTips::text());
        retype(edits[0], "myalias");
        combos[0]->setCurrentIndex(1);
        // Typed text takes precedence over the entry picked just before, so the rule sees the
        // doubled backslash and not the valid second choice.
        combos[0]->setEditText("effects\\\\blur");
        QTest::mouseClick(ok, Qt::LeftButton);
        tips.push_back(Window::ToolTips::text());
        combos[0]->setEditText("effects\\blur");
        combos[1]->setCurrentIndex(1);
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    EXPECT_TRUE(dialog.create(0, &owner));
    ASSERT_EQ(tips.size(), 2u);
    // Finding the text at position 0 is a prefix test; the list of forbidden characters follows it
    // in the tooltip.
    EXPECT_EQ(tips[0].rfind(L"使用できない文字が含まれています", 0), 0u);
    // The tooltip is message, blank, detail. This error has no detail, so the trailing blank
    // remains.
    EXPECT_EQ(tips[1], L"フォーマットが正しくありません ");
    EXPECT_EQ(name->text, L"myalias");
    EXPECT_EQ(label->text, L"effects\\blur");
    EXPECT_EQ(video->selected, 1);
}

// The second field's range starts at 0, so the minus key is dropped while typing: "-7" leaves "7"
// and OK stores 7. The first field allows -100, so its minus sign is kept.
TEST_F(DialogTemplateTest, IntegerFieldsAcceptAMinusSignOnlyWithANegativeRange)
{
    Dialog::DialogTemplate dialog(L"数値");
    Dialog::DialogItemInteger* offset = dialog.addInteger(L"オフセット", 0, -100, 100);
    Dialog::DialogItemInteger* count = dialog.addInteger(L"個数", 5, 0, 100);
    ::Test::whenModalOpens([&](QWidget* w) {
        QList<QLineEdit*> edits = w->findChildren<QLineEdit*>();
        retype(edits[0], "-42");
        retype(edits[1], "-7");
        QTest::mouseClick(findButton(w, "OK"), Qt::LeftButton);
    });
    EXPECT_TRUE(dialog.create(0, &owner));
    EXPECT_EQ(offset->value, -42);
    EXPECT_EQ(count->value, 7);
}

TEST_F(DialogTemplateTest, KeyCodeFieldTakesTheNextKeyWithItsModifiers)
{
    Dialog::DialogTemplate dialog(L"ショートカット");
    // A dialog with a single item may have no OK button, and here Enter cannot confirm because the
    // field records it as a key.
    dialog.showOkButton = true;
    auto* key = dialog.addItem(std::make_unique<Dialog::DialogItemKeyCode>(0x2000 | 'A'));
    key->label = L"キー";
    std::vector<std::pair<int, QString>> seen;
    ::Test::whenModalOpens([&](QWidget* w) {
        auto* edit = w->findChild<QLineEdit*>();
        edit->setFocus();
        QApplication::processEvents();
        seen.push_back({key->code, edit->text()}); // emptied on focus
        QTest::keyClick(edit, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        seen.push_back({key->code, edit->text()});
        // Escape and Enter are keys here: the dialog stays open. Escape
        // has no key name, so it clears the code.
        QTest::keyClick(edit, Qt::Key_Escape);
        seen.push_back({key->code, edit->text()});
        EXPECT_TRUE(w->isVisible());
        QTest::keyClick(edit, Qt::Key_Return, Qt::ControlModifier);
        seen.push_back({key->code, edit->text()});
        ::Test::saveScreenshot(w, "dialog-key-code");
        QTest::mouseClick(findButton(w, "OK"), Qt::LeftButton);
    });
    EXPECT_TRUE(dialog.create(0, &owner));
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].second, QString());
    // The code is the key value combined with modifier bits: 0x2000 for Shift and 0x4000 for Ctrl,
    // as the text "Ctrl+Shift+S" confirms.
    EXPECT_EQ(seen[1].first, 0x4000 | 0x2000 | 'S');
    EXPECT_EQ(seen[1].second, QStringLiteral("Ctrl+Shift+S"));
    EXPECT_EQ(seen[2].first, 0);
    EXPECT_EQ(seen[2].second, QString());
    // 0x0D is the Return key; with Ctrl held the code is 0x400D, and OK keeps it unchanged.
    EXPECT_EQ(seen[3].first, 0x4000 | 0x0D);
    EXPECT_EQ(key->code, 0x4000 | 0x0D);
}

TEST_F(DialogTemplateTest, UpdateOfAnItemWithoutOneThrows)
{
    Dialog::DialogItemNumber number(1.0, 0.0, 2.0);
    // A plain number item has no update action, and calling it must raise an exception instead of
    // silently doing nothing.
    EXPECT_THROW(number.update(), std::exception);
}

} // namespace
