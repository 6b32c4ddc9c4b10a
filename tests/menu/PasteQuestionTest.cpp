// Text with script text entering a field of the running editor from outside
// the project: the question names where the text came from, and whatever
// the answer, the field and the project end as without a question.
#include "EditorFixture.h"
#include "EditorInput.h"
#include "SettingsFields.h"

#include "component/EffectItemControls.h"
#include "component/EffectTextSettingComponent.h"
#include "edit/EditCommand.h"
#include "edit/TypedEdits.h"
#include "effect/builtin/TextInput.h"
#include "plugin/ScriptService.h"
#include "system/Clipboard.h"

#include "support/TempDir.h"
#include "support/WidgetDriver.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <functional>
#include <string>

namespace {

using namespace ::Test;
namespace fs = std::filesystem;

const std::wstring selected = L"AURA 3";
const std::wstring pasted = L"AURA 3 <?obj.rz = math.sin(obj.time*4)*15?>SALE";

// One kind of field: shows it for the text object on layer 0 with
// `selected` in it, all of it selected and the field with the keyboard,
// and gives its editor and the item's text.
struct Field {
    const char* name;
    std::function<Control::EditControl*()> show;
    std::function<const std::wstring&()> itemText;
};

Effect::TextInput& textInput()
{
    return *inputOnLayer0<Effect::TextInput>();
}

// The editor of a row of the object settings, filled with `selected`
// typed in, then all of it selected.
Control::EditControl* typedRow(Control::EditControl* editor)
{
    EXPECT_NE(editor, nullptr);
    if (!editor)
        return nullptr;
    QTest::mouseClick(mainCanvas(), Qt::LeftButton, {}, centreOf(editor->visibleRect));
    EXPECT_TRUE(editor->focused);
    typeText(QString::fromStdWString(selected));
    typeKey(Qt::Key_A, Qt::ControlModifier);
    return editor;
}

QPushButton* findButton(QWidget* dialog, const std::wstring& text)
{
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->text() == QString::fromStdWString(text))
            return button;
    return nullptr;
}

bool showsText(QWidget* dialog, const std::wstring& text)
{
    for (const QLabel* label : dialog->findChildren<QLabel*>())
        if (label->text() == QString::fromStdWString(text))
            return true;
    return false;
}

bool projectScriptsAllowed()
{
    return Plugin::ScriptService::instance()->projectScriptsTrusted();
}

} // namespace

// Every field text is pasted into (the text row of the object settings,
// the text window) with text from another
// program and with text copied in this editor from another project whose
// scripts run restricted, and a text file dropped on the text window, each
// with both answers: the question names the origin (its heading and what it
// shows in the box), and the field and the item end with the selection
// replaced, as a paste without a question does; the project's scripts run
// as answered.
TEST(PasteQuestion, EveryAnswerLeavesTheFieldAsAPasteWithoutAQuestion)
{
    TempDir folder("paste-question");
    const Field fields[] = {
        {"text row of the object settings",
         [] {
             return typedRow(rowOf<Component::EffectItemTextControl>(textInput().text)->editor);
         },
         []() -> const std::wstring& { return textInput().text.text; }},
        {"text window", [] {
             // Ctrl+E opens it on the focused text object, all selected.
             typeKey(Qt::Key_E, Qt::ControlModifier);
             Component::EffectTextSettingComponent* window = Component::EffectTextSettingComponent::instance();
             Control::EditControl* editor = window ? window->editor.get() : nullptr;
             EXPECT_NE(editor, nullptr);
             if (editor && editor->focused) {
                 typeText(QString::fromStdWString(selected));
                 typeKey(Qt::Key_A, Qt::ControlModifier);
             }
             return editor;
         },
         []() -> const std::wstring& { return textInput().text.text; }},
    };
    struct Origin {
        const char* name;
        // Puts `pasted` on the clipboard.
        std::function<void()> copy;
        std::wstring heading;
        std::function<std::wstring()> key;
    };
    fs::path restricted;
    const Origin origins[] = {
        {"another program",
         [] {
             System::Clipboard::setText(pasted);
             edit().copiedText = {};
         },
         L"他のアプリケーションから貼り付けるテキストにはスクリプトが含まれています", [] { return std::wstring(L"クリップボード"); }},
        {"a project of this editor whose scripts run restricted",
         [&] {
             // Pasted there from another program and refused, then copied
             // from the field.
             restricted = folder / "restricted.plp2";
             openProjectWith(L"テキスト", restricted);
             Control::EditControl* editor = typedRow(rowOf<Component::EffectItemTextControl>(textInput().text)->editor);
             System::Clipboard::setText(pasted);
             edit().copiedText = {};
             bool refused = false;
             whenModalOpens([&refused](QWidget* dialog) {
                 QPushButton* refuse = findButton(dialog, L"機能を制限して実行する");
                 ASSERT_NE(refuse, nullptr);
                 QTest::mouseClick(refuse, Qt::LeftButton);
                 refused = true;
             });
             typeKey(Qt::Key_V, Qt::ControlModifier);
             ASSERT_TRUE(waitUntil([&] { return refused; }));
             ASSERT_FALSE(projectScriptsAllowed());
             ASSERT_EQ(editor->text, pasted);
             ASSERT_TRUE(editor->focused) << "the question took the keyboard from the field";
             typeKey(Qt::Key_A, Qt::ControlModifier);
             typeKey(Qt::Key_C, Qt::ControlModifier);
         },
         L"下記のプロジェクトからコピーしたテキストにはスクリプトが含まれています",
         [&] { return restricted.wstring(); }},
    };
    const struct {
        const wchar_t* button;
        bool allowed;
    } answers[] = {{L"このテキストのスクリプトを信頼して実行する", true}, {L"機能を制限して実行する", false}},
      fileAnswers[] = {{L"このファイルのスクリプトを信頼して実行する", true}, {L"機能を制限して実行する", false}};

    runEditor([&] {
        const auto ask = [&](const std::wstring& heading, const std::wstring& key, const wchar_t* button,
                             bool& asked) {
            whenModalOpens([&, heading, key, button](QWidget* dialog) {
                asked = true;
                EXPECT_TRUE(showsText(dialog, heading)) << "the heading does not name the origin";
                EXPECT_TRUE(showsText(dialog, key)) << "the question does not show where the text came from";
                QPushButton* answer = findButton(dialog, button);
                ASSERT_NE(answer, nullptr);
                QTest::mouseClick(answer, Qt::LeftButton);
            });
        };
        int n = 0;
        for (const Field& field : fields) {
            for (const Origin& origin : origins) {
                for (const auto& answer : answers) {
                    SCOPED_TRACE(std::string(field.name) + ", from " + origin.name + ", " +
                                 (answer.allowed ? "allowed" : "refused"));
                    origin.copy();
                    if (HasFatalFailure())
                        return;
                    openProjectWith(L"テキスト", folder / ("paste" + std::to_string(n++) + ".plp2"));
                    ASSERT_TRUE(projectScriptsAllowed());
                    Control::EditControl* editor = field.show();
                    ASSERT_NE(editor, nullptr);
                    ASSERT_TRUE(editor->focused);
                    ASSERT_EQ(editor->text, selected);
                    bool asked = false;
                    ask(origin.heading, origin.key(), answer.button, asked);
                    typeKey(Qt::Key_V, Qt::ControlModifier);
                    ASSERT_TRUE(waitUntil([&] { return asked; })) << "no question";
                    Edit::TypedEdits::settleCurrent();
                    EXPECT_EQ(editor->text, pasted) << "the field did not replace its selection";
                    EXPECT_EQ(field.itemText(), pasted) << "the project did not take the paste";
                    EXPECT_EQ(projectScriptsAllowed(), answer.allowed);
                    // The field keeps the keyboard, the caret after the paste.
                    EXPECT_TRUE(editor->focused) << "the question took the keyboard from the field";
                    typeText("!");
                    EXPECT_EQ(editor->text, pasted + L"!") << "typing after the paste went elsewhere";
                }
            }
        }
        // A text file dropped on the text window goes in where the caret is.
        for (const auto& answer : fileAnswers) {
            SCOPED_TRACE(std::string("a text file dropped on the text window, ") +
                         (answer.allowed ? "allowed" : "refused"));
            // A file of its own each time: an answer about a file is kept
            // for that file.
            const fs::path dropped = folder / ("dropped" + std::to_string(n) + ".txt");
            writeFile(dropped, QString::fromStdWString(pasted).toStdString());
            openProjectWith(L"テキスト", folder / ("drop" + std::to_string(n++) + ".plp2"));
            Control::EditControl* editor = fields[1].show();
            ASSERT_NE(editor, nullptr);
            bool asked = false;
            ask(L"下記のファイルにはスクリプトが含まれています", dropped.wstring(), answer.button, asked);
            const Window::Rect& r = editor->visibleRect;
            ASSERT_TRUE(dropOn(editor->hostWindow, QPoint(r.x + r.width / 2, r.y + r.height / 2), {dropped}));
            ASSERT_TRUE(waitUntil([&] { return asked; })) << "no question";
            Edit::TypedEdits::settleCurrent();
            EXPECT_EQ(editor->text, selected + pasted);
            EXPECT_EQ(textInput().text.text, selected + pasted);
            EXPECT_EQ(projectScriptsAllowed(), answer.allowed);
        }
    });
}
