/*
 * Drives the text window through synthetic mouse, key and drop events on a canvas and checks what
 * ends up in the text item of the focused object. The fixture registers a small text effect and
 * owns the window for one test. A window test adds an object and focuses it, which makes its item
 * the editor's target, and clicks the editor before typing into it. The settings row edits the
 * same item, so some tests compare both editors with the item after typing in one of them. The tag
 * and word list helpers are tested on plain strings and a file, without a window.
 */
#include "SettingWindowFixture.h"

#include "component/EffectItemControls.h"
#include "component/EffectTextSettingComponent.h"
#include "component/TextTagEditing.h"
#include "support/RecordingScriptLink.h"
#include "system/FileName.h"

#include <QClipboard>

#include <filesystem>
#include <functional>

namespace {

using namespace SettingTest;

constexpr wchar_t textEffect[] = L"テキスト";

// A text input: its first text item is the one the text window edits.
class TextInput : public Effect::EffectBase {
public:
    // The number item stands before the text item, so the window has to pick its target by the
    // item's type and not by its place.
    TextInput()
        : EffectBase(textEffect, Effect::RoleInput, Effect::MediaVideo, Effect::MediaVideo),
          size(items, L"サイズ", 34, 1, 1000), text(items, L"テキスト", L"")
    {
    }
    std::shared_ptr<EffectBase> createInstance() const override { return std::make_shared<TextInput>(); }
    Effect::EffectItemInteger size;
    Effect::EffectItemText text;
};

struct TextSetting : SettingWindow {
    // The effect is registered before a test can add an object that names it. The layout update
    // and the event run come last, because the clicks below aim at rectangles that the layout
    // sets.
    TextSetting()
    {
        registry.service.registerEffect<TextInput>();
        textScope = std::make_unique<System::Singleton<Component::EffectTextSettingComponent>>();
        panel().setArea(Window::AreaLeft);
        window().setArea(Window::AreaCenter);
        window().setVisible(true);
        system.service().updateLayout();
        QApplication::processEvents();
    }
    // This body runs before the base fixture is torn down, so the window goes while the services
    // it was built on still exist. The event run then handles what its closing left in the queue.
    ~TextSetting() override
    {
        textScope.reset();
        QApplication::processEvents();
    }
    Component::EffectTextSettingComponent& window() { return *Component::EffectTextSettingComponent::instance(); }
    Component::EffectTextSettingControl& editor() { return *window().editor; }
    // The cast is unchecked: it holds only for an object made with textEffect, whose first effect
    // is a TextInput.
    TextInput& textOf(const Edit::ObjectPtr& object) { return static_cast<TextInput&>(*object->effects.at(0)); }
    void clickEditor() { QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(editor().visibleRect)); }
    // window() and editor() dereference the instance this scope holds, so neither may be called
    // after it is reset.
    std::unique_ptr<System::Singleton<Component::EffectTextSettingComponent>> textScope;
};

TEST_F(TextSetting, FollowsTheTextObjectAndEveryEditIsOneUndoStep)
{
    // An object made without the text effect has no text item, and focusing it leaves the editor
    // disabled.
    const Edit::ObjectPtr other = addObject(1, 0, 99);
    focus(other);
    EXPECT_FALSE(editor().enabled);
    const Edit::ObjectPtr object = addObject(0, 0, 99, textEffect);
    focus(object);
    ASSERT_EQ(editor().target.item, &textOf(object).text);
    EXPECT_TRUE(editor().enabled);
    // Saved before the first key, so the comparison after the undo covers the whole saved project
    // and not just the item.
    const std::string before = saveText("before.plp2");
    clickEditor();
    QTest::keyClicks(canvas(), "Hi");
    EXPECT_EQ(textOf(object).text.text, L"Hi");
    window().procPaint();
    ::Test::saveScreenshot(canvas(), "text-setting-window");
    // Ctrl+Z in the editor undoes the last edit of this item only.
    QTest::keyClick(canvas(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(textOf(object).text.text, L"H");
    EXPECT_EQ(editor().text, L"H");
    // Two keys made two steps: Ctrl+Z took "Hi" back to "H", and this undo takes the "H" away too,
    // which gives the text saved before typing.
    undo.undo();
    EXPECT_EQ(saveText("undone.plp2"), before);
    // A change made elsewhere of the same length is read again.
    {
        // The inner block ends the update section before the editor is looked at.
        Edit::UpdateSection edit(&service);
        edit.refreshTextSetting = true;
        textOf(object).text.text = L"xy";
    }
    // The editor gets a stale text as long as the item's "xy". A check by length alone would find
    // 2 equal to 2 and keep "ab", so takeItemText has to go by the content.
    editor().text = L"ab";
    window().takeItemText();
    EXPECT_EQ(editor().text, L"xy");
}

TEST_F(TextSetting, TheSettingsRowShowsWhatTheTextWindowTypedSoThatTypingThereKeepsIt)
{
    const Edit::ObjectPtr object = addObject(0, 0, 99, textEffect);
    focus(object);
    // The row exists for the focused object, so it is looked up after focus and checked before
    // use.
    auto* row = rowOf<Component::EffectItemTextControl>(textOf(object).text);
    ASSERT_NE(row, nullptr);
    clickEditor();
    QTest::keyClicks(canvas(), "Hello");
    ASSERT_EQ(textOf(object).text.text, L"Hello");
    // The row has to follow while the window has the keyboard. If it kept its old empty text, the
    // next key typed there would write "!" over "Hello".
    EXPECT_EQ(row->editor->text, L"Hello");
    // A key typed into the row goes on from the text the window wrote.
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(row->editor->visibleRect));
    // The click puts the caret where the pointer is, so Ctrl+End moves it behind the last
    // character before "!" is typed.
    QTest::keyClick(canvas(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(canvas(), "!");
    EXPECT_EQ(textOf(object).text.text, L"Hello!");
    // And the window shows what the row typed.
    EXPECT_EQ(editor().text, L"Hello!");
}

TEST_F(TextSetting, ControlKeysWrapTheSelectionInPositionAndSizeTags)
{
    const Edit::ObjectPtr object = addObject(0, 0, 99, textEffect);
    focus(object);
    clickEditor();
    QTest::keyClicks(canvas(), "abc");
    // The tags go around a selection, so the three letters are selected first.
    QTest::keyClick(canvas(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(canvas(), Qt::Key_Left, Qt::ControlModifier);
    // The tag behind the selection carries the opposite sign, so the shift ends with the selected
    // text: -1 before it and +1 after it add up to 0.
    EXPECT_EQ(textOf(object).text.text, L"<p-1,+0>abc<p+1,+0>");
    // A second press steps the numbers of the two tags already there, from 1 to 2, and adds no
    // second pair.
    QTest::keyClick(canvas(), Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(textOf(object).text.text, L"<p-2,+0>abc<p+2,+0>");
    // Down changes the second field and leaves the first: +0 becomes +1 in front and -1 behind.
    QTest::keyClick(canvas(), Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(textOf(object).text.text, L"<p-2,+1>abc<p+2,-1>");
    // The selection still covers just the letters, though the tag in front moved them along by
    // nine characters. The next key relies on this to find the same tags again.
    EXPECT_EQ(editor().text.substr(size_t(editor().selectStart), size_t(editor().selectEnd - editor().selectStart)),
              L"abc");
    // Size tags are a pair of their own, placed between the position tags and the selection. The
    // first press inserts them with 1 and the second steps them to 2.
    QTest::keyClick(canvas(), Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
    QTest::keyClick(canvas(), Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(textOf(object).text.text, L"<p-2,+1><s+2>abc<s-2><p+2,-1>");
}

TEST(TextTagEditing, StepsOnlySignedFieldsOfTheTagAroundThePosition)
{
    struct Case {
        std::wstring text;
        wchar_t letter;
        // Counted from 0 within the tag: in <p+0,+0> field 1 is the number after the comma. A
        // field the tag does not have leaves the text as it was.
        size_t field;
        int32_t delta;
        // Index of a character of the tag, where the search starts. It may be the opening bracket
        // itself, as 0 in the second case; in "ab<s+9>c" index 4 is the sign.
        int32_t at;
        std::wstring expected;
    };
    const Case cases[] = {
        {L"<p+0,+0>", L'p', 0, -1, 3, L"<p-1,+0>"},
        {L"<p-1,+0>", L'p', 1, 5, 0, L"<p-1,+5>"},
        {L"<p10,+0>", L'p', 0, 1, 2, L"<p10,+0>"},  // no sign: never stepped
        {L"<s+2>", L'p', 0, 1, 2, L"<s+2>"},       // another letter
        {L"<s+2>", L's', 1, 1, 2, L"<s+2>"},       // no such field
        {L"ab<s+9>c", L's', 0, 1, 4, L"ab<s+10>c"},
        {L"<s+2\n>", L's', 0, 1, 2, L"<s+2\n>"},   // a control character ends the search
    };
    for (const Case& c : cases) {
        std::wstring text = c.text;
        // The text is changed in place and may grow, as when 9 plus 1 becomes 10, so each case
        // works on a copy.
        Component::stepTagField(text, c.letter, c.field, c.delta, c.at);
        EXPECT_EQ(text, c.expected) << System::toUtf8(c.text);
    }
    // A tag of the same letter right before is reused, not doubled.
    std::wstring text = L"<p+1,+0>abc";
    // Index 8 is just behind the eight characters of the existing tag. The result is 0, where that
    // tag starts, and its +1 is kept instead of the +0 offered.
    EXPECT_EQ(Component::insertTagBefore(text, L"<p+0,+0>", 8), 0);
    // The result 5 is the index behind the five characters inserted at 0. A different letter
    // stands there, so this tag is really added.
    EXPECT_EQ(Component::insertTagAt(text, L"<s+0>", 0), 5);
    EXPECT_EQ(text, L"<s+0><p+1,+0>abc");
}

TEST(TextTagEditing, WordListSkipsCommentsAndShortLinesAndUnescapesLineFeeds)
{
    ::Test::TempDir dir;
    const auto path = dir / "default.word";
    ::Test::writeFile(path, "; comment\n\nonly\n色|<#ff0000>|<#>\r\n改行|a\\nb\n");
    // A line reads label, text and after-text, split at the bars. The first entry ends in CR LF,
    // and its after-text has to come out without the CR.
    const auto words = Component::loadWordList(path.wstring());
    // Five lines give two entries: the comment, the empty line and the line without a bar are
    // dropped.
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0].label, L"色");
    EXPECT_EQ(words[0].text, L"<#ff0000>");
    EXPECT_EQ(words[0].after, L"<#>");
    // The file holds a backslash and an n here, which become one line feed. With no third field
    // the after-text is empty.
    EXPECT_EQ(words[1].text, L"a\nb");
    EXPECT_EQ(words[1].after, L"");
}

} // namespace

namespace {

using namespace SettingTest;

TEST_F(TextSetting, ControlSpaceOffersPresetColoursInAColourTagAndTheWordListElsewhere)
{
    const Edit::ObjectPtr object = addObject(0, 0, 99, textEffect);
    focus(object);
    clickEditor();
    QTest::keyClicks(canvas(), "<#00ff00>x");
    // The caret inside the colour field: the preset colours replace the field.
    editor().caret = editor().anchor = editor().selectStart = editor().selectEnd = 3;
    // The choice is set up before the key is sent, because the menu opens while the key is being
    // handled.
    chooseFromPopup(QString::fromStdWString(L"赤"));
    QTest::keyClick(canvas(), Qt::Key_Space, Qt::ControlModifier);
    settle();
    // Caret index 3 lies between the first two digits, yet all six digits are replaced and not
    // just those behind the caret.
    EXPECT_EQ(textOf(object).text.text, L"<#ff0000>x");

    // Outside a tag: the word list; a word with an after-text wraps the
    // selection and its tag's parameters end up selected.
    const std::wstring words = System::FileName::makeExpandedPath(L"%Default%/default.word");
    std::filesystem::create_directories(std::filesystem::path(System::toUtf8(words)).parent_path());
    ::Test::writeFile(System::toUtf8(words), "色|<#0000ff>|<#>\n");
    // Words read earlier are dropped, so the menu has to show the file just written.
    editor().words.clear();
    // The colour tag takes indices 0 to 8, so 9 to 10 selects the "x" behind it.
    editor().anchor = editor().selectStart = 9;
    editor().caret = editor().selectEnd = 10;
    // The menu entry shows the label, a tab and the word's text, and has to be matched in that
    // form.
    chooseFromPopup(QString::fromStdWString(L"色\t<#0000ff>"));
    QTest::keyClick(canvas(), Qt::Key_Space, Qt::ControlModifier);
    settle();
    EXPECT_EQ(textOf(object).text.text, L"<#ff0000><#0000ff>x<#>");
    // The new tag starts at 9, so its digits run from 11 to 17. With them selected, typing
    // replaces the colour at once.
    EXPECT_EQ(editor().text.substr(size_t(editor().selectStart), size_t(editor().selectEnd - editor().selectStart)),
              L"0000ff");
}

TEST_F(TextSetting, ControlSpaceWithNoWordsOpensNoMenuToTakeTheNextClick)
{
    // No word list in either place: the list stays empty.
    for (const wchar_t* place : {L"%Default%/default.word", L"%AppInstall%/default.word"})
        std::filesystem::remove(System::toUtf8(System::FileName::makeExpandedPath(place)));
    const Edit::ObjectPtr object = addObject(0, 0, 99, textEffect);
    focus(object);
    clickEditor();
    QTest::keyClicks(canvas(), "ab");
    // Entries loaded earlier would fill the menu even though both files are gone.
    editor().words.clear();
    // An empty menu would show nothing and yet hold the pointer until a
    // click somewhere ended it.
    bool opened = false;
    ::Test::whenPopupOpens([&](QWidget* popup) {
        // Escape closes a menu that does open, so the test fails at its check instead of staying
        // inside the menu.
        opened = true;
        QTest::keyClick(popup, Qt::Key_Escape);
    });
    QTest::keyClick(canvas(), Qt::Key_Space, Qt::ControlModifier);
    settle();
    ::Test::cancelWindowWaits();
    EXPECT_FALSE(opened);
    EXPECT_TRUE(editor().words.empty());
    // Typing goes on where it was.
    QTest::keyClicks(canvas(), "c");
    EXPECT_EQ(textOf(object).text.text, L"abc");
}

TEST_F(TextSetting, ATextFileDroppedOnTheEditorIsInsertedAtTheCaret)
{
    const Edit::ObjectPtr object = addObject(0, 0, 99, textEffect);
    focus(object);
    clickEditor();
    // The brackets mark the place: with the caret at 1, a dropped text has to land between them.
    QTest::keyClicks(canvas(), "[]");
    const std::filesystem::path dir = std::filesystem::path(System::toUtf8(
        System::FileName::makeExpandedPath(L"%Default%"))) / "drops";
    std::filesystem::create_directories(dir);
    struct Case {
        const char* name;
        bool taken;
    };
    // The ending is compared without regard to case, and it has to be an ending: a file named just
    // "txt" is refused.
    const Case cases[] = {{"notes.TXT", true}, {"txt", false}, {"notes.md", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::Test::writeFile((dir / c.name).string(), "\xe6\x96\x87\n2");
        // Set anew for each case, since a drop that was taken moves the caret.
        editor().caret = editor().anchor = editor().selectStart = editor().selectEnd = 1;
        EXPECT_EQ(::Test::dropOn(canvas(), centreOf(editor().visibleRect), {dir / c.name}), c.taken);
        settle();
        // The file's bytes are read as UTF-8, and its line feed is kept.
        EXPECT_EQ(textOf(object).text.text, c.taken ? L"[\u6587\n2]" : L"[]");
        if (c.taken) {
            // One undo removes the whole insertion, which also restores "[]" for the next case.
            undo.undo();
            EXPECT_EQ(textOf(object).text.text, L"[]");
        }
    }
}

TEST_F(TextSetting, TheOptionShowsTheHiddenWindowWhenATextObjectIsFocused)
{
    window().setVisible(false);
    system.service().updateLayout();
    const Edit::ObjectPtr plain = addObject(1, 0, 99);
    const Edit::ObjectPtr text = addObject(0, 0, 99, textEffect);
    // The option starts off, so focusing a text object must leave the hidden window hidden.
    ASSERT_EQ(window().showOnFocus, 0);
    focus(text);
    EXPECT_TRUE(window().isHidden());

    // Ticked from the window's own menu, on its title.
    window().setVisible(true);
    system.service().updateLayout();
    chooseFromPopup(QString::fromStdWString(L"テキストオブジェクトのフォーカス時にウィンドウを表示"));
    QTest::mouseClick(canvas(), Qt::RightButton, {}, centreOf(window().title->visibleRect));
    settle();
    EXPECT_EQ(window().showOnFocus, 1);
    window().setVisible(false);
    system.service().updateLayout();
    // The text object still has the focus from above, so the focus goes elsewhere first; otherwise
    // the next call would change nothing.
    focus(plain);
    EXPECT_TRUE(window().isHidden());
    focus(text);
    EXPECT_FALSE(window().isHidden());
    // The window comes up already bound to the focused text, not just visible.
    EXPECT_EQ(editor().target.item, &textOf(text).text);
    // Back to the value found at the start, so nothing later meets a ticked option.
    window().showOnFocus = 0;
}

} // namespace

namespace {

// Text from outside the project put into a text by the user's hand (a
// text file dropped on the text window, text another program put on the
// clipboard pasted into the text window or the settings row) passes the
// script text gate when it holds script text, naming the file; so does text
// this editor copied while its project ran restricted, since the clipboard
// outlives that project, naming that project. Text copied from a project that ran allowed, and
// text without scripts, ask nothing.
TEST_F(TextSetting, OutsideTextWithScriptsTypedInByHandIsAskedAbout)
{
    ::Test::RecordingScriptLink scripts(service);
    const Edit::ObjectPtr object = addObject(0, 0, 99, textEffect);
    focus(object);
    auto* row = rowOf<Component::EffectItemTextControl>(textOf(object).text);
    ASSERT_NE(row, nullptr);
    const std::filesystem::path dir =
        std::filesystem::path(System::toUtf8(System::FileName::makeExpandedPath(L"%Default%"))) / "gate";
    std::filesystem::create_directories(dir);
    // The same string serves as the content of a file and of the clipboard, so the ways differ in
    // where the text comes from.
    const std::string script = "<?mes(io.popen('id'):read('*a'))?>";
    ::Test::writeFile(dir / "script.txt", script);
    ::Test::writeFile(dir / "plain.txt", "plain");

    const struct {
        const char* way;
        // Run by the loop below and not while the table is built, so the captured objects have to
        // outlive the loop.
        std::function<void()> bring;
        size_t asked;
        // Source and name are compared only when a question is expected; in rows that expect 0
        // they are fillers.
        Edit::ScriptTextSource source;
        std::wstring name;
    } ways[] = {
        {"a text file with scripts dropped on the text window",
         [&] { ::Test::dropOn(canvas(), centreOf(editor().visibleRect), {dir / "script.txt"}); }, 1,
         Edit::ScriptTextSource::File, System::fromUtf8((dir / "script.txt").string())},
        {"a plain text file dropped", [&] { ::Test::dropOn(canvas(), centreOf(editor().visibleRect), {dir / "plain.txt"}); },
         0, Edit::ScriptTextSource::File, L""},
        {"another program's text pasted into the text window",
         [&] {
             // Put on the clipboard through Qt and not through the editor's own copy, so it counts
             // as coming from another program.
             QApplication::clipboard()->setText(QString::fromStdString(script));
             clickEditor();
             QTest::keyClick(canvas(), Qt::Key_V, Qt::ControlModifier);
         },
         1, Edit::ScriptTextSource::Clipboard, L""},
        {"another program's text pasted into the settings row",
         [&] {
             QApplication::clipboard()->setText(QString::fromStdString(script));
             QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(row->editor->visibleRect));
             QTest::keyClick(canvas(), Qt::Key_V, Qt::ControlModifier);
         },
         1, Edit::ScriptTextSource::Clipboard, L""},
        {"text this editor copied in a restricted project pasted into the text window",
         [&] {
             // The flag is off only while the copy is made and on again before the paste, so the
             // question has to come from what was noted at copy time.
             scripts.trusted = false;
             clickEditor();
             QTest::keyClick(canvas(), Qt::Key_A, Qt::ControlModifier);
             QTest::keyClick(canvas(), Qt::Key_C, Qt::ControlModifier);
             scripts.trusted = true;
             // Ctrl+End drops the selection, so the paste adds to the text instead of replacing
             // it.
             QTest::keyClick(canvas(), Qt::Key_End, Qt::ControlModifier);
             QTest::keyClick(canvas(), Qt::Key_V, Qt::ControlModifier);
         },
         1, Edit::ScriptTextSource::ProjectCopy, service.project.path},
        {"text this editor copied in a restricted project pasted into the settings row",
         [&] {
             // Copied in the window and pasted in the row, so the note about the origin has to
             // travel with the clipboard and not stay in one editor.
             scripts.trusted = false;
             clickEditor();
             QTest::keyClick(canvas(), Qt::Key_A, Qt::ControlModifier);
             QTest::keyClick(canvas(), Qt::Key_C, Qt::ControlModifier);
             scripts.trusted = true;
             QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(row->editor->visibleRect));
             QTest::keyClick(canvas(), Qt::Key_End, Qt::ControlModifier);
             QTest::keyClick(canvas(), Qt::Key_V, Qt::ControlModifier);
         },
         1, Edit::ScriptTextSource::ProjectCopy, service.project.path},
        {"text this editor copied pasted again",
         [&] {
             // The same keys as in the restricted case with the flag left on: the copied text
             // holds scripts too, but no question may follow.
             clickEditor();
             QTest::keyClick(canvas(), Qt::Key_A, Qt::ControlModifier);
             QTest::keyClick(canvas(), Qt::Key_C, Qt::ControlModifier);
             QTest::keyClick(canvas(), Qt::Key_End, Qt::ControlModifier);
             QTest::keyClick(canvas(), Qt::Key_V, Qt::ControlModifier);
         },
         0, Edit::ScriptTextSource::Clipboard, L""},
    };
    // The order of the rows matters: those that copy with Ctrl+A take the script text that earlier
    // rows put into the item.
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        scripts.asked.clear();
        scripts.trusted = true;
        way.bring();
        settle();
        ASSERT_EQ(scripts.asked.size(), way.asked);
        // Without a question the list is empty, and front() below would have nothing to return.
        if (way.asked == 0)
            continue;
        EXPECT_EQ(scripts.asked.front().origin.source, way.source);
        EXPECT_EQ(scripts.asked.front().origin.name, way.name);
    }
    // A question does not keep the text out here: script text is in the item at the end.
    EXPECT_NE(textOf(object).text.text.find(L"<?"), std::wstring::npos);
}

} // namespace
