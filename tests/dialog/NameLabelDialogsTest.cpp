/*
 * Types names and labels into the modal name dialogs, presses OK and checks which input is
 * refused. The callback registered before each show call does the typing; a window still visible
 * after OK means a refusal, and the callback then rejects it so that the waiting call can return.
 * The tip is shared by the dialogs, so its text is read while the dialog is open and it is hidden
 * before the next round.
 */
#include "dialog/NameLabelDialogs.h"

#include "dialog/EffectPresetDialog.h"

#include "support/WidgetDriver.h"
#include "window/ToolTips.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// The tip is reached through static calls and is not tied to one dialog, so it is hidden when a
// test ends; otherwise its text could be read by the next one.
struct NameLabelDialogTest : testing::Test {
    NameLabelDialogTest() { ::Test::clearQuitRequest(); }
    ~NameLabelDialogTest() override { Window::ToolTips::hide(); }
};

// Works through key events, so the field handles the text as it would a user's typing. The
// Backspace is needed for an empty text, where keyClicks sends nothing that would replace the
// selection.
void retype(QLineEdit* edit, const QString& text)
{
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// The click is delivered before mouseClick returns, so callers can look right away whether the
// window closed or a tip came up.
void pressOk(QWidget* window)
{
    for (QPushButton* button : window->findChildren<QPushButton*>())
        if (button->text() == "OK")
            QTest::mouseClick(button, Qt::LeftButton);
}

TEST_F(NameLabelDialogTest, NamesAndLabelsAreCheckedOnOk)
{
    // The tip is only a part of the expected text: it is searched for in the shown tip, and only
    // for refused rows.
    struct Case {
        const char* name;
        const char* label;
        bool accepted;
        std::wstring tip;
    };
    // A backslash separates the folders of a label. One at the start, at the end or doubled leaves
    // a folder without a name, which is a format error, while a slash counts as a forbidden
    // character. In a name, the dot and the equals sign are forbidden.
    const std::vector<Case> cases{
        {"preset", "", true, L""},
        {"preset", "Folder\\Sub", true, L""},
        {"", "x", false, L"必須項目です"},
        {"clip.object", "", false, L"使用できない文字が含まれています"},
        {"a=b", "", false, L"使用できない文字が含まれています"},
        {"preset", "\\Folder", false, L"フォーマットが正しくありません"},
        {"preset", "Folder\\", false, L"フォーマットが正しくありません"},
        {"preset", "A\\\\B", false, L"フォーマットが正しくありません"},
        {"preset", "A/B", false, L"使用できない文字が含まれています"},
    };
    for (const Case& c : cases) {
        std::wstring name = L"old", label = L"old label";
        bool stayed = false;
        std::wstring tip;
        ::Test::whenModalOpens([&](QWidget* window) {
            QList<QLineEdit*> edits = window->findChildren<QLineEdit*>();
            ASSERT_GE(edits.size(), 2);
            // The name field comes first, the label's editable box after it.
            std::sort(edits.begin(), edits.end(), [](QLineEdit* a, QLineEdit* b) {
                // Compared in global coordinates because the label's edit sits inside its combo
                // box, where its own y() would be relative to that box and not to the dialog.
                return a->mapToGlobal(QPoint()).y() < b->mapToGlobal(QPoint()).y();
            });
            retype(edits[0], c.name);
            retype(edits[1], c.label);
            pressOk(window);
            // Accepting closes the window, so still being visible is the sign of a refusal.
            stayed = window->isVisible();
            tip = Window::ToolTips::text();
            if (stayed)
                static_cast<QDialog*>(window)->reject();
        });
        Dialog::InputNameLabelFolderDialog dialog(L"プリセットの保存");
        // The name and label start with text that no row types, so any write by a refused dialog
        // would show up below.
        const bool confirmed = dialog.show(L"プリセット名", name, label, {L"Folder", L"Other"});
        EXPECT_EQ(confirmed, c.accepted) << c.name << " / " << c.label;
        EXPECT_EQ(stayed, !c.accepted) << c.name << " / " << c.label;
        if (!c.accepted) {
            EXPECT_NE(tip.find(c.tip), std::wstring::npos) << c.name << " / " << c.label;
            // Cancel leaves the caller's values.
            EXPECT_EQ(name, L"old");
            EXPECT_EQ(label, L"old label");
        } else {
            EXPECT_EQ(name, QString(c.name).toStdWString());
            EXPECT_EQ(label, QString(c.label).toStdWString());
        }
        // Without this, the tip of one refused row could satisfy the check of the next.
        Window::ToolTips::hide();
    }
}

TEST_F(NameLabelDialogTest, TheAliasDialogNamesWhatBecomesTheAlias)
{
    // The constructor takes only the object's name; the dialog puts the fixed part of the title in
    // front of it.
    Dialog::AliasDialog dialog(L"オブジェクト");
    EXPECT_EQ(dialog.titleText(), L"エイリアスを作成 - オブジェクト");
    QString shownTitle;
    QString shownName;
    ::Test::whenModalOpens([&](QWidget* window) {
        shownTitle = window->windowTitle();
        shownName = window->findChild<QLineEdit*>()->text();
        static_cast<QDialog*>(window)->reject();
    });
    std::wstring name = L"typed before", label;
    // Cancelled by the callback, hence false. The text passed in as name is what the first field
    // must show.
    EXPECT_FALSE(dialog.show(L"エイリアス名", name, label, {}));
    EXPECT_EQ(shownTitle.toStdWString(), L"エイリアスを作成 - オブジェクト");
    // A dialog shown again starts with the values typed so far.
    EXPECT_EQ(shownName, "typed before");
}

} // namespace

namespace {

// Every dialog whose name becomes the name of a file refuses a name the file
// system or the file's own format cannot take, in the dialog: the tip says
// why, the dialog stays open with what was typed, and nothing is handed on.
TEST_F(NameLabelDialogTest, EveryNameThatBecomesAFileNameIsRefusedInItsDialog)
{
    using Open = std::function<bool(std::wstring& name, std::wstring& label)>;
    // Gives the dialogs one common signature, so the same checks run on each, whatever else its
    // own call needs.
    struct Opener {
        const char* what;
        Open open;
    };
    const std::vector<Opener> dialogs{
        {"effect preset",
         [](std::wstring& name, std::wstring& label) {
             Effect::EffectPresetTargetList targets;
             targets.targets.push_back({L"ぼかし", 1, {{L"範囲", true}}});
             int following = 0;
             return Dialog::EffectPresetWindows().openPresetDialog(L"プリセットを作成 - ぼかし", name, label,
                                                                   following, targets, {L"Folder"});
         }},
        {"object alias",
         [](std::wstring& name, std::wstring& label) {
             return Dialog::AliasDialog(L"オブジェクト").show(L"エイリアス名", name, label, {});
         }},
        {"effect alias",
         [](std::wstring& name, std::wstring& label) {
             return Dialog::AliasDialog(L"ぼかし").show(L"エイリアス名", name, label, {});
         }},
        {"movement parameter preset",
         [](std::wstring& name, std::wstring& label) {
             return Dialog::InputNameLabelFolderDialog(L"プリセットを作成 - 時間制御")
                 .show(L"プリセット名", name, label, {});
         }},
    };
    // One forbidden character each: a dot, a slash and a colon. With four dialogs this makes
    // twelve rounds.
    const char* names[] = {"a.b", "v1/2", "x:y"};
    for (const Opener& d : dialogs) {
        for (const char* typed : names) {
            // Every round fails on the same source lines, so the trace tells which dialog and
            // which name it was.
            SCOPED_TRACE(std::string(d.what) + ": " + typed);
            bool stayed = false;
            QString kept;
            std::wstring tip;
            ::Test::whenModalOpens([&](QWidget* window) {
                QList<QLineEdit*> edits = window->findChildren<QLineEdit*>();
                ASSERT_FALSE(edits.isEmpty());
                std::sort(edits.begin(), edits.end(), [](QLineEdit* a, QLineEdit* b) {
                    return a->mapToGlobal(QPoint()).y() < b->mapToGlobal(QPoint()).y();
                });
                // Only the name is typed; the label keeps its starting value, so the name alone
                // can cause the refusal.
                retype(edits[0], typed);
                pressOk(window);
                stayed = window->isVisible();
                // Read before the reject: a refusal has to leave the typed text in the field for
                // the user to correct.
                kept = edits[0]->text();
                tip = Window::ToolTips::text();
                if (stayed)
                    static_cast<QDialog*>(window)->reject();
            });
            std::wstring name = L"old", label;
            EXPECT_FALSE(d.open(name, label));
            EXPECT_TRUE(stayed) << "the dialog took the name";
            EXPECT_EQ(kept, QString(typed)) << "what was typed is gone";
            EXPECT_NE(tip.find(L"使用できない文字が含まれています"), std::wstring::npos);
            // The text typed into the dialog must not reach the caller's string after the reject.
            EXPECT_EQ(name, L"old");
            Window::ToolTips::hide();
        }
    }
}

} // namespace
