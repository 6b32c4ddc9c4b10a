/*
 * Drives the item rows of the object settings window with simulated mouse and key input and checks
 * that a press or a key reaches the effect item, that the row shows the item's state, and that
 * undo takes the change back. Small input effects declared here carry the items; a test registers
 * the effect it needs, adds an object made from it, focuses that object and then finds a row by
 * its item. Data runs from the canvas into a row's control, on to the item's value, text or path,
 * and back to what the control shows. Row pointers are fetched again after steps that may rebuild
 * the rows.
 */
#include "SettingWindowFixture.h"

#include "component/EffectItemControls.h"
#include "component/ScriptTypingPause.h"
#include "TypingClock.h"
#include "dialog/MessageBox.h"
#include "edit/EditCommand.h"
#include "effect/builtin/EdgeFilter.h"
#include "media/Direct2DService.h"
#include "plugin/ScriptService.h"
#include "window/ListBox.h"
#include "window/Shortcut.h"
#include "window/ToolTips.h"

#include <QAction>
#include <QFileDialog>
#include <QListWidget>
#include <QMenu>

#include <algorithm>
#include <fstream>

// The rows of the check, integer, layer-range, scene, string, text and
// select-button items, driven on the real settings window.
namespace {

using namespace SettingTest;

constexpr wchar_t rowsInput[] = L"テスト行素材";
constexpr int rootScene = 0;

// One effect with an item for nearly every row kind tested here. Members are initialised in
// declaration order, whatever the initialiser list says, so that order is also the one in which
// they are handed the inherited items list.
class RowsInput : public Effect::EffectBase {
public:
    // mode spans 0.0 to 0.5 of the row, which its test measures as half the width of the check
    // row. shape starts at option 1, so its button first reads 速い. Its file filter is a label and
    // a pattern, each ended by a NUL, with one more NUL to close the list.
    RowsInput()
        : EffectBase(rowsInput, Effect::RoleInput, Effect::MediaVideo, Effect::MediaVideo),
          check(items, L"反転", false), count(items, L"個数", 1, 0, 100), range(items, L"範囲", 0, 0, 100),
          scene(items, L"シーン", 0, 0, 100), line(items, L"名前", L""), text(items, L"テキスト", L""),
          mode(items, L"モード", 0, ProjectTest::modes(), 0.0f, 0.5f),
          shape(items, L"図形", Effect::EffectItem::KindFigure, ProjectTest::modes(), L"SvgFile (*.svg)\0*.svg\0\0",
                1)
    {
    }
    // Gives a new effect with the default values above, not a copy of this one.
    std::shared_ptr<EffectBase> createInstance() const override { return std::make_shared<RowsInput>(); }

    Effect::EffectItemCheck check;
    Effect::EffectItemInteger count;
    // The value 0 means no limit and is painted as dashes instead of a digit.
    Effect::EffectItemLayerRange range;
    Effect::EffectItemScene scene;
    Effect::EffectItemString line;
    Effect::EffectItemText text;
    Effect::EffectItemSelectButton mode;
    Effect::EffectItemComboFile shape;
};

constexpr wchar_t fontInput[] = L"テスト文字素材";

// Made only where the fonts are registered: the font list is read once.
class FontInput : public Effect::EffectBase {
public:
    FontInput() : EffectBase(fontInput, Effect::RoleInput, Effect::MediaVideo, Effect::MediaVideo) {}
    std::shared_ptr<EffectBase> createInstance() const override { return std::make_shared<FontInput>(); }
    // The initialiser may use items because the base class is constructed before the members.
    Effect::EffectItemFontSelect font{items, L"フォント"};
};

struct ItemRowsTest : SettingWindow {
    // FontInput is not registered here: its tests first bring up the font service and then
    // register it themselves.
    ItemRowsTest() { registry.service.registerEffect<RowsInput>(); }
    // The cast is unchecked, so this holds just for objects added with rowsInput, whose first
    // effect is the input itself. The reference belongs to the object's effect and must not
    // outlive it.
    RowsInput& rows(const Edit::ObjectPtr& object) { return static_cast<RowsInput&>(*object->effects.at(0)); }
    // Types into a slider's editor after a press on its bar, as a user does.
    void typeInto(Control::SliderInputControl& slider, const char* typed)
    {
        // The press on the bar opens the editor; Ctrl+A then selects the old number so that the
        // typed text replaces it instead of joining it, and Return commits it.
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(slider.bar.visibleRect));
        QTest::keyClick(canvas(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(canvas(), typed);
        QTest::keyClick(canvas(), Qt::Key_Return);
    }
    // The ids passed here belong to no scene added earlier, so getScene is relied on to bring the
    // scene into being as well as to find it. The name is set inside the update section, which
    // closes when the function returns.
    void addScene(int id, const wchar_t* name)
    {
        Edit::UpdateSection edit(&service);
        service.project.getScene(id)->name = name;
    }
};

TEST_F(ItemRowsTest, APressOnTheCheckRowsLabelTogglesItInOneUndoStep)
{
    const Edit::ObjectPtr object = addObject(0, 0, 99, rowsInput);
    focus(object);
    auto* row = rowOf<Component::EffectItemCheckControl>(rows(object).check);
    ASSERT_NE(row, nullptr);
    // Right of the box, over the label's text.
    const Window::Rect box = row->check->visibleRect;
    // The point lies 20 pixels past the box's right edge at half its height; the assertion after
    // it makes sure that this is still inside the row.
    const QPoint label(box.x + box.width + 20, box.y + box.height / 2);
    ASSERT_LT(label.x(), row->visibleRect.x + row->visibleRect.width);
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, label);
    EXPECT_EQ(rows(object).check.value, 1);
    EXPECT_TRUE(row->check->checked);
    undo.undo();
    EXPECT_EQ(rows(object).check.value, 0);
    // One undo empties the history, so the press made a single step and neither adding nor
    // focusing the object left one of its own.
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(ItemRowsTest, AnIntegerRowEvaluatesArithmeticAndALayerRangeShowsNoLimitAsDashes)
{
    System::Singleton<Plugin::ScriptService> scripts;
    const Edit::ObjectPtr object = addObject(0, 0, 99, rowsInput);
    focus(object);
    auto* count = rowOf<Component::EffectItemIntegerControl>(rows(object).count);
    auto* range = rowOf<Component::EffectItemIntegerControl>(rows(object).range);
    ASSERT_NE(count, nullptr);
    ASSERT_NE(range, nullptr);
    // What the slider paints: its zero text stands for 0.
    const auto shown = [](const Control::SliderInputControl& slider) {
        return slider.value == 0 && slider.emptyZero ? slider.zeroText : slider.valueText;
    };
    // The range starts at 0, so its slider shows the zero text before anything is typed.
    EXPECT_EQ(shown(*range->slider), L"---");

    // The typed expression is evaluated: 2*3 is stored as 6.
    typeInto(*count->slider, "2*3");
    EXPECT_EQ(rows(object).count.value, 6);
    // The layer range takes digits only: the operator is not typed.
    typeInto(*range->slider, "2*3");
    // With the operator dropped, the keys 2 and 3 join to 23, where an evaluated expression would
    // have given 6.
    EXPECT_EQ(rows(object).range.value, 23);
    EXPECT_EQ(shown(*range->slider), L"23");
    // Typing 0 returns the item to no limit, and the dashes come back in place of the digit.
    typeInto(*range->slider, "0");
    EXPECT_EQ(rows(object).range.value, 0);
    EXPECT_EQ(shown(*range->slider), L"---");
}

TEST_F(ItemRowsTest, TheSceneRowOffersTheOtherScenesWithoutTheRootOrSaysHowToGetOne)
{
    const Edit::ObjectPtr object = addObject(0, 0, 99, rowsInput);
    focus(object);
    auto* row = rowOf<Component::EffectItemSceneControl>(rows(object).scene);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->button->text, L"未選択");

    // Only the root scene, which is being edited: no menu, a tip.
    Window::ToolTips::hide();
    ::Test::whenPopupOpens([](QWidget* popup) {
        ADD_FAILURE() << "a menu opened";
        // Should a menu open after all, Escape closes it, so that the press can return and the
        // test ends with a failure instead of hanging.
        QTest::keyClick(popup, Qt::Key_Escape);
    });
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(row->button->visibleRect));
    settle();
    // A count of 1 shows that the callback above never ran. Cancelling also keeps it from catching
    // the menu that is opened on purpose further down.
    EXPECT_EQ(::Test::cancelWindowWaits(), 1); // the wait for a menu is still on
    EXPECT_TRUE(Window::ToolTips::isShown());
    EXPECT_EQ(Window::ToolTips::text(), L"シーンを追加すると表示されます");

    // With other scenes, while another scene is edited, the root scene is
    // still never offered.
    Window::ToolTips::hide();
    canvas()->window()->activateWindow();
    // The scenes are added in the order 2, 1, and the expected names are read from getSceneList,
    // so the menu is compared with the project's own order and not with the order of adding.
    addScene(2, L"後のシーン");
    addScene(1, L"前のシーン");
    {
        // The inner scope closes the update section before settle() is called.
        Edit::UpdateSection edit(&service);
        service.project.getScene(3);
    }
    settle();
    // The row is fetched again because the scene changes may have rebuilt the rows.
    row = rowOf<Component::EffectItemSceneControl>(rows(object).scene);
    ASSERT_NE(row, nullptr);
    const QStringList offered = offeredByPress(canvas(), centreOf(row->button->visibleRect)).texts;
    const Edit::Project& project = service.project;
    QStringList expected;
    for (const Edit::ScenePtr& scene : project.getSceneList())
        if (scene->id != rootScene)
            expected << QString::fromStdWString(scene->name);
    EXPECT_EQ(offered, expected);
    EXPECT_FALSE(offered.contains(QString::fromStdWString(project.findScene(rootScene)->name)));

    // The choice is arranged before the press because the menu opens during it.
    chooseFromPopup(QString::fromStdWString(L"前のシーン"));
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(row->button->visibleRect));
    settle();
    // The item stores the scene's id, which is 1 for 前のシーン, although that scene was added second.
    EXPECT_EQ(rows(object).scene.value, 1);
    EXPECT_EQ(row->button->text, L"前のシーン");
}

TEST_F(ItemRowsTest, TheStringRowRefusesLineBreaks)
{
    const Edit::ObjectPtr object = addObject(0, 0, 99, rowsInput);
    focus(object);
    auto* row = rowOf<Component::EffectItemTextControl>(rows(object).line);
    ASSERT_NE(row, nullptr);
    // The single-line string row has a label beside its editor; the multi-line text row in the
    // next test has none.
    ASSERT_NE(row->label, nullptr);
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(row->editor->visibleRect));
    QTest::keyClicks(canvas(), "ab");
    QTest::keyClick(canvas(), Qt::Key_Return);
    QTest::keyClicks(canvas(), "c");
    // Return adds no line break and does not end the editing either, since the c typed after it
    // still arrives: ab, Return, c gives abc.
    EXPECT_EQ(rows(object).line.text, L"abc");
}

TEST_F(ItemRowsTest, TheTextRowUndoesItsOwnEditsByKeyAndShowsItsNameAsTip)
{
    const Edit::ObjectPtr object = addObject(0, 0, 99, rowsInput);
    focus(object);
    auto* row = rowOf<Component::EffectItemTextControl>(rows(object).text);
    ASSERT_NE(row, nullptr);
    // Without a label the row has nowhere to write its name, so the name appears as a tip, checked
    // at the end of this test.
    EXPECT_EQ(row->label, nullptr);
    ASSERT_NE(row->scrollBar, nullptr);
    // The scroll bar stands at the right edge, beside the editor.
    EXPECT_EQ(row->scrollBar->visibleRect.x, row->editor->visibleRect.x + row->editor->visibleRect.width);

    QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(row->editor->visibleRect));
    QTest::keyClicks(canvas(), "ab");
    QTest::keyClick(canvas(), Qt::Key_Return);
    EXPECT_EQ(rows(object).text.text, L"ab\n");
    // Each edit is a step; the undo key steps back through this item's.
    QTest::keyClick(canvas(), Qt::Key_Z, Qt::ControlModifier);
    // The newest text step is the line break, so the first undo removes that and leaves both
    // letters.
    EXPECT_EQ(rows(object).text.text, L"ab");
    QTest::keyClick(canvas(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(rows(object).text.text, L"ab\n");

    // A newer step of another item is not undone from the text row.
    rows(object).check.value = 0;
    // The press on this check adds a step newer than those of the text item, which sets up the
    // refusal below.
    auto* check = rowOf<Component::EffectItemCheckControl>(rows(object).check);
    ASSERT_NE(check, nullptr);
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(check->check->visibleRect));
    ASSERT_EQ(rows(object).check.value, 1);
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(row->editor->visibleRect));
    // The latest step now belongs to the check item, so the key changes nothing: the check stays
    // at 1 and the text keeps its line break, although older text steps are still in the history.
    QTest::keyClick(canvas(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(rows(object).check.value, 1);
    EXPECT_EQ(rows(object).text.text, L"ab\n");

    Window::ToolTips::hide();
    // The hover handler is called directly, so the test does not depend on pointer moves or a
    // hover delay. The tip was hidden just before, so a visible one must come from this call.
    row->editor->procHover();
    EXPECT_TRUE(Window::ToolTips::isShown());
    EXPECT_EQ(Window::ToolTips::text(), L"テキスト");
}

// The text row undoes by whatever key the undo command is bound to now: a
// user who moved undo to Ctrl+Y undoes with Ctrl+Y, and Ctrl+Z, bound to
// nothing any more, leaves the text alone.
TEST_F(ItemRowsTest, TheTextRowUndoesByTheKeyTheUndoCommandIsBoundTo)
{
    System::Singleton<Window::ShortcutManager> shortcutScope;
    Window::ShortcutManager& shortcuts = *Window::ShortcutManager::instance();
    constexpr int ctrl = Window::KeyCode::ctrl, shift = Window::KeyCode::shift;
    // Undo is added first because the rebinding below takes it as entry 0. Redo is left on
    // Ctrl+Shift+Z.
    shortcuts.addShortcut(L"編集:元に戻す", ctrl | 'Z', {}, nullptr, 0);
    shortcuts.addShortcut(L"編集:やり直し", ctrl | shift | 'Z', {}, nullptr, 0);
    // As the shortcut-key dialog rebinds it.
    shortcuts.shortcuts()[0]->code = ctrl | 'Y';

    const Edit::ObjectPtr object = addObject(0, 0, 99, rowsInput);
    focus(object);
    auto* row = rowOf<Component::EffectItemTextControl>(rows(object).text);
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(row->editor->visibleRect));
    QTest::keyClicks(canvas(), "ab");
    QTest::keyClick(canvas(), Qt::Key_Return);
    ASSERT_EQ(rows(object).text.text, L"ab\n");

    QTest::keyClick(canvas(), Qt::Key_Z, Qt::ControlModifier);
    // The text still ends in its line break, so the row follows the rebound command and not a
    // fixed Ctrl+Z.
    EXPECT_EQ(rows(object).text.text, L"ab\n") << "Ctrl+Z undid after undo moved to Ctrl+Y";
    QTest::keyClick(canvas(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(rows(object).text.text, L"ab");
    // Redo was not rebound, so its old key must still bring the line break back.
    QTest::keyClick(canvas(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(rows(object).text.text, L"ab\n");
}

TEST_F(ItemRowsTest, TheTextRowShowsTheItemsTextAfterEveryUndoSoThatTypingGoesOnFromIt)
{
    const Edit::ObjectPtr object = addObject(0, 0, 99, rowsInput);
    focus(object);
    auto* row = rowOf<Component::EffectItemTextControl>(rows(object).text);
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(row->editor->visibleRect));
    QTest::keyClicks(canvas(), "Hello");
    QTest::keyClick(canvas(), Qt::Key_Return);
    QTest::keyClicks(canvas(), "second");
    ASSERT_EQ(rows(object).text.text, L"Hello\nsecond");
    // Each undo key of the row takes one typed character back, in the
    // item and in the row alike.
    QTest::keyClick(canvas(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(row->editor->text, rows(object).text.text);
    QTest::keyClick(canvas(), Qt::Key_Z, Qt::ControlModifier);
    // Two undos take off d and then n, so second becomes seco.
    EXPECT_EQ(rows(object).text.text, L"Hello\nseco");
    EXPECT_EQ(row->editor->text, L"Hello\nseco");
    // This shows that the editor itself holds the undone text: had it kept the old one, the item
    // would now end in second! instead of seco!.
    QTest::keyClicks(canvas(), "!");
    EXPECT_EQ(rows(object).text.text, L"Hello\nseco!");
    // Typing after an undo leaves nothing to redo, so row and item both stay at seco!. The project
    // undo that follows confirms it by going back one step, to seco.
    QTest::keyClick(canvas(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(row->editor->text, rows(object).text.text);

    // The project's undo rebuilds the rows from the item.
    undo.undo();
    settle();
    ASSERT_EQ(rows(object).text.text, L"Hello\nseco");
    // The old row pointer may be dead after the rebuild, so the row is looked up from its item
    // again.
    row = rowOf<Component::EffectItemTextControl>(rows(object).text);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->editor->text, L"Hello\nseco");
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(row->editor->visibleRect));
    // The press puts the caret wherever the middle of the editor happens to be; Ctrl+End moves it
    // behind the last character so that the ? is appended.
    QTest::keyClick(canvas(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(canvas(), "?");
    EXPECT_EQ(rows(object).text.text, L"Hello\nseco?");
}

// Typing into a text row updates the item at every key and counts as
// typing a script: script errors wait until the typing pauses.
TEST_F(ItemRowsTest, TypingIntoTheTextRowHoldsScriptErrorsUntilItPauses)
{
    const Edit::ObjectPtr object = addObject(0, 0, 99, rowsInput);
    focus(object);
    auto* row = rowOf<Component::EffectItemTextControl>(rows(object).text);
    ASSERT_NE(row, nullptr);
    // The clock lets the test end the typing pause by a call to pass() instead of waiting for it
    // in real time.
    ComponentTest::TypingClock clock;
    Component::ScriptTypingPause& pause = Component::ScriptTypingPause::instance();
    std::vector<std::wstring> shown;
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(row->editor->visibleRect));
    QTest::keyClicks(canvas(), "ob");
    EXPECT_EQ(rows(object).text.text, L"ob");
    // The report comes right after a key, while typing still counts as going on, so it is held and
    // not shown.
    pause.report(L"error of o", [&](const std::wstring& text) { shown.push_back(text); });
    QTest::keyClicks(canvas(), "j");
    EXPECT_EQ(rows(object).text.text, L"obj");
    pause.report(L"error of obj", [&](const std::wstring& text) { shown.push_back(text); });
    EXPECT_TRUE(shown.empty());
    clock.pass();
    ASSERT_TRUE(::Test::waitUntil([&] { return !shown.empty(); }));
    // The newer report has replaced the held one: after the pause a single message appears, the
    // one for obj, and the error of the half-typed text is never shown.
    EXPECT_EQ(shown, std::vector<std::wstring>{L"error of obj"});
}

TEST_F(ItemRowsTest, TheSelectButtonRowIsOneButtonWhoseMenuChoosesTheOption)
{
    const Edit::ObjectPtr object = addObject(0, 0, 99, rowsInput);
    focus(object);
    auto* row = rowOf<Component::EffectItemSelectButtonControl>(rows(object).mode);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->button->text, L"なし");
    // Half the row, as the item's span says.
    const Component::EffectItemBaseControl* check = rowOf(rows(object).check);
    ASSERT_NE(check, nullptr);
    // One pixel of difference is allowed because half of an odd width has to be rounded.
    EXPECT_NEAR(row->visibleRect.width, check->visibleRect.width / 2, 1);

    // This press just reads the menu and its checked entry; the value is changed by the second
    // press below.
    const auto [offered, checked] = offeredByPress(canvas(), centreOf(row->button->visibleRect));
    EXPECT_EQ(offered, (QStringList{QString::fromStdWString(L"なし"), QString::fromStdWString(L"速い"),
                                    QString::fromStdWString(L"遅い")}));
    EXPECT_EQ(checked, QString::fromStdWString(L"なし"));

    chooseFromPopup(QString::fromStdWString(L"遅い"));
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(row->button->visibleRect));
    settle();
    // The value is the position of the option in the list: 遅い is the third, so 2.
    EXPECT_EQ(rows(object).mode.value, 2);
    EXPECT_EQ(row->button->text, L"遅い");
    undo.undo();
    EXPECT_EQ(rows(object).mode.value, 0);
}

TEST_F(ItemRowsTest, SwitchingOneEdgeCheckOnSwitchesTheOtherOffInTheWindowToo)
{
    registry.service.registerEffect<Effect::EdgeFilter>();
    const Edit::ObjectPtr object = addObject(0, 0, 99, rowsInput);
    Edit::EditCommand(service).setEffect(object, Effect::EdgeFilter::Name, nullptr, false);
    focus(object);
    settle();
    // The filter was added last, so it is the back of the list. The reference cast throws if
    // another type stands there.
    auto& edges = dynamic_cast<Effect::EdgeFilter&>(*object->effects.back());
    auto* luma = rowOf<Component::EffectItemCheckControl>(edges.lumaEdges);
    auto* alpha = rowOf<Component::EffectItemCheckControl>(edges.alphaEdges);
    ASSERT_NE(luma, nullptr);
    ASSERT_NE(alpha, nullptr);
    ASSERT_TRUE(luma->check->checked);

    struct Step {
        Component::EffectItemCheckControl* pressed;
        int luma, alpha;
    };
    // Starting from luma on and alpha off, the presses give alpha alone, luma alone, neither, and
    // alpha alone. The third one shows that both may be off together: switching a check off does
    // not switch the other on.
    for (const Step& step : {Step{alpha, 0, 1}, Step{luma, 1, 0}, Step{luma, 0, 0}, Step{alpha, 0, 1}}) {
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(step.pressed->check->visibleRect));
        settle();
        // The rows may have been built anew.
        luma = rowOf<Component::EffectItemCheckControl>(edges.lumaEdges);
        alpha = rowOf<Component::EffectItemCheckControl>(edges.alphaEdges);
        ASSERT_NE(luma, nullptr);
        ASSERT_NE(alpha, nullptr);
        EXPECT_EQ(edges.lumaEdges.value, step.luma);
        EXPECT_EQ(edges.alphaEdges.value, step.alpha);
        EXPECT_EQ(luma->check->checked, step.luma != 0);
        EXPECT_EQ(alpha->check->checked, step.alpha != 0);
    }
    // The switch of the other check is part of the press's undo step.
    undo.undo();
    // Each undo takes back a whole press. The last press went from neither to alpha, so the first
    // undo gives 0 and 0, and the second gives 1 and 0, the state before luma was switched off.
    EXPECT_EQ(edges.lumaEdges.value, 0);
    EXPECT_EQ(edges.alphaEdges.value, 0);
    undo.undo();
    EXPECT_EQ(edges.lumaEdges.value, 1);
    EXPECT_EQ(edges.alphaEdges.value, 0);
}

TEST_F(ItemRowsTest, AComboFileRowTakesAListEntryOrAFileEachReplacingTheOther)
{
    const Edit::ObjectPtr object = addObject(0, 0, 99, rowsInput);
    focus(object);
    Effect::EffectItemComboFile& shape = rows(object).shape;
    auto* row = rowOf<Component::EffectItemComboFileControl>(shape);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->button->text, L"速い");
    EXPECT_EQ(row->label->toolTipText, L"ファイルから選択");

    // A file from the label's dialog replaces the entry.
    const std::string chosen = (dir / "star.svg").string();
    std::ofstream(chosen) << "<svg/>";
    ASSERT_TRUE(chooseFileFromDialog(canvas(), centreOf(row->label->visibleRect), chosen));
    EXPECT_EQ(System::toUtf8(shape.path), chosen);
    // The value -1 says that no list entry is chosen and the path counts instead; the button then
    // shows the file name without its folder.
    EXPECT_EQ(shape.value, -1);
    EXPECT_EQ(row->button->text, L"star.svg");

    // The wheel walks the list only while it is open.
    ::Test::turnWheel(canvas(), centreOf(row->button->visibleRect), -120);
    EXPECT_EQ(shape.value, -1);
    // An entry from the list replaces the file.
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(row->button->visibleRect));
    ASSERT_TRUE(Window::ListBox::isOpenFor(row->button));
    QListWidget* list = Window::ListBox::window();
    // These are the same three options that the select button offers, so item 2 below is 遅い.
    ASSERT_EQ(list->count(), 3);
    const QPoint line = list->visualItemRect(list->item(2)).center();
    QTest::mouseMove(list->viewport(), line);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, line);
    EXPECT_EQ(shape.value, 2);
    // Choosing an entry clears the path, so entry and file are never both set here.
    EXPECT_EQ(shape.path, L"");
    EXPECT_EQ(row->button->text, L"遅い");
    // The entry's value and the cleared path were changed in one step, so a single undo brings
    // back both the file and the -1.
    undo.undo();
    EXPECT_EQ(System::toUtf8(shape.path), chosen);
    EXPECT_EQ(shape.value, -1);
}

constexpr wchar_t buttonsInput[] = L"テストボタン素材";

// A check button, a select button and a push button sharing one row.
class ButtonsInput : public Effect::EffectBase {
public:
    ButtonsInput() : EffectBase(buttonsInput, Effect::RoleInput, Effect::MediaVideo, Effect::MediaVideo) {}
    std::shared_ptr<EffectBase> createInstance() const override { return std::make_shared<ButtonsInput>(); }
    // The three spans, 0.0 to 0.4, 0.4 to 0.8 and 0.8 to 1.0, meet without a gap, so any space
    // seen between the buttons comes from the controls themselves.
    Effect::EffectItemCheckButton bold{items, L"太字", false, 0.0f, 0.4f};
    Effect::EffectItemSelectButton mode{items, L"モード", 0, ProjectTest::modes(), 0.4f, 0.8f};
    Effect::EffectItemButton apply{items, L"適用", 0.8f, 1.0f};
};

TEST_F(ItemRowsTest, ButtonsSharingARowStandApartAndTheFirstLinesUpWithTheLabels)
{
    registry.service.registerEffect<ButtonsInput>();
    const Edit::ObjectPtr object = addObject(0, 0, 99, buttonsInput);
    focus(object);
    auto& input = static_cast<ButtonsInput&>(*object->effects.at(0));
    auto* bold = rowOf<Component::EffectItemCheckControl>(input.bold);
    auto* mode = rowOf<Component::EffectItemSelectButtonControl>(input.mode);
    auto* apply = rowOf<Component::EffectItemButtonControl>(input.apply);
    ASSERT_TRUE(bold && mode && apply);
    const int margin = bold->marginWidth;
    struct Case {
        const char* what;
        Component::EffectItemBaseControl* row;
        Window::WindowControl* button;
        // The distance in pixels from the start of the row's span to the start of its button.
        int leftGap;
    };
    // The first starts where the other rows' labels start.
    for (const Case& c : {Case{"check", bold, bold->check, margin}, Case{"select", mode, mode->button, 0},
                          Case{"push", apply, apply->button, 0}}) {
        SCOPED_TRACE(c.what);
        const Window::Rect& span = c.row->controlRect;
        const Window::Rect& shown = c.button->controlRect;
        // Equal tops show that the three items really share one line of the window.
        EXPECT_EQ(span.y, bold->controlRect.y);
        EXPECT_EQ(shown.x - span.x, c.leftGap);
        // The margin is kept free at the right end of each span. As the second and third buttons
        // start flush with their spans, this margin is what separates neighbours.
        EXPECT_EQ(span.x + span.width - (shown.x + shown.width), margin);
        EXPECT_EQ(shown.y, span.y);
        // Two pixels stay free under each button, while its top is level with the span.
        EXPECT_EQ(span.y + span.height - (shown.y + shown.height), 2);
    }
}

constexpr wchar_t textsInput[] = L"テスト文字列素材";

// A file item whose filter list and empty-state text live in buffers of the
// effect that may be reused while the row is shown.
class BorrowedTextsInput : public Effect::EffectBase {
public:
    BorrowedTextsInput() : EffectBase(textsInput, Effect::RoleInput, Effect::MediaVideo, Effect::MediaVideo)
    {
        // The item is given a pointer into this effect's own string, so what that pointer shows
        // changes when the string is overwritten.
        file.emptyText = emptyText.c_str();
    }
    std::shared_ptr<EffectBase> createInstance() const override { return std::make_shared<BorrowedTextsInput>(); }
    // Reuses both buffers for other texts of the same lengths.
    void reuseBuffers()
    {
        // The fills work in place: size and storage stay the same, so the pointers handed out
        // earlier remain valid but lead to other text. An item or row still reading them would see
        // an empty filter and xxxxxx.
        std::fill(filter.begin(), filter.end(), L'\0');
        std::fill(emptyText.begin(), emptyText.end(), L'x');
    }
    static constexpr wchar_t textFilter[] = L"テキスト (*.txt)\0*.txt\0";
    // The length is passed because a plain conversion would stop at the first NUL. The array has
    // 20 characters; leaving out the literal's own terminator keeps 19, with both embedded NULs,
    // and c_str() supplies the NUL that closes the list.
    std::wstring filter{textFilter, std::size(textFilter) - 1};
    std::wstring emptyText{L"ファイルなし"};
    // This must stay declared after filter, since its initialiser takes filter.c_str() and members
    // are built in declaration order.
    Effect::EffectItemFile file{items, L"ファイル", L"", filter.c_str()};
};

TEST_F(ItemRowsTest, TheFileRowKeepsItsFilterAndEmptyTextAfterTheGivenBuffersAreReused)
{
    registry.service.registerEffect<BorrowedTextsInput>();
    const Edit::ObjectPtr object = addObject(0, 0, 99, textsInput);
    focus(object);
    auto& input = static_cast<BorrowedTextsInput&>(*object->effects.at(0));
    auto* row = rowOf<Component::EffectItemFileControl>(input.file);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->field->text, L"ファイルなし");

    input.reuseBuffers();
    // Makes the row read its text again; without this the field could pass merely by not having
    // been refreshed.
    row->updateValue();
    EXPECT_EQ(row->field->text, L"ファイルなし");
    QStringList offered;
    const std::string chosen = (dir / "note.txt").string();
    std::ofstream(chosen) << "note";
    ASSERT_TRUE(chooseFileFromDialog(canvas(), centreOf(row->label->visibleRect), chosen,
                                     [&](QFileDialog& dialog) { offered = dialog.nameFilters(); }));
    ASSERT_FALSE(offered.isEmpty());
    // The dialog is opened after the filter buffer was wiped, so finding the pattern here shows
    // that the file types were kept elsewhere.
    EXPECT_TRUE(offered.front().contains("*.txt")) << offered.front().toStdString();
    EXPECT_EQ(System::toUtf8(input.file.path), chosen);
}

// The font row's name button, which opens the font menu.
Control::ButtonControl* fontNameButton(Component::EffectItemSelectControl& row)
{
    Component::EffectItemBaseControl& base = row;
    // Returns the first text button that is not the row's value button. The row keeps ownership,
    // so the pointer is good just as long as the row is.
    for (const auto& widget : base.widgets)
        if (auto* button = dynamic_cast<Control::TextButtonControl*>(widget.get()); button && button != row.button)
            return button;
    // Null means that the row has no such button; the callers assert on it before using the
    // result.
    return nullptr;
}

TEST_F(ItemRowsTest, TheFontRowChoosesFromTheFontMenuAndTheList)
{
    // The font service has to exist before FontInput is registered and made, because the font list
    // is read once.
    System::Singleton<Media::Direct2DService> fonts;
    registry.service.registerEffect<FontInput>();
    const Edit::ObjectPtr object = addObject(0, 0, 99, fontInput);
    focus(object);
    Effect::EffectItemFontSelect& font = static_cast<FontInput&>(*object->effects.at(0)).font;
    ASSERT_NE(font.list, nullptr);
    // With fewer than two fonts there would be no other font to change to.
    ASSERT_GE(font.list->options.size(), 2u);
    auto* row = rowOf<Component::EffectItemSelectControl>(font);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->button->text, font.list->getLabel(font.value));

    // Another font than the current one, from the menu under the label.
    int32_t other = font.list->options.begin()->first;
    if (other == font.value)
        other = std::next(font.list->options.begin())->first;
    // The menu entry is found by the source label, while the value button is compared with
    // getLabel, so the two names are kept apart.
    const std::wstring otherName = font.list->getSourceLabel(other);
    Control::ButtonControl* label = fontNameButton(*row);
    ASSERT_NE(label, nullptr);
    chooseFromPopup(QString::fromStdWString(otherName));
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(label->visibleRect));
    settle();
    EXPECT_EQ(font.value, other);
    EXPECT_EQ(row->button->text, font.list->getLabel(other));

    // The list under the value button marks the font and chooses another.
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(row->button->visibleRect));
    ASSERT_TRUE(Window::ListBox::isOpenFor(row->button));
    QListWidget* list = Window::ListBox::window();
    ASSERT_EQ(list->count(), static_cast<int>(font.list->options.size()));
    const int at = list->currentRow();
    EXPECT_EQ(list->item(at)->text(), QString::fromStdWString(font.list->getLabel(other)));
    // Takes the line below the marked one, or the one above if the mark is on the last line: with
    // two fonts and the mark at 1 this gives 0. At least two entries were asserted, so the index
    // is in range.
    const int next = at + 1 < list->count() ? at + 1 : at - 1;
    // The text is copied before the press, because choosing a line may close the list.
    const std::wstring nextLabel = list->item(next)->text().toStdWString();
    const QPoint line = list->visualItemRect(list->item(next)).center();
    QTest::mouseMove(list->viewport(), line);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, line);
    EXPECT_NE(font.value, other);
    EXPECT_EQ(row->button->text, nextLabel);
    undo.undo();
    EXPECT_EQ(font.value, other);
}

// A font definition without a name, or with one the font list does not
// hold, picked from the font menu, selects the default font.
TEST_F(ItemRowsTest, AFontDefinitionTheListCannotNameSelectsTheDefaultFont)
{
    System::Singleton<Media::Direct2DService> fonts;
    registry.service.registerEffect<FontInput>();
    auto& registered = System::Singleton<Media::Direct2DService>::instance()->fontManager.fonts;
    ASSERT_FALSE(registered.empty());
    // The made-up definitions borrow the face of a registered font, so that just their names are
    // unusual.
    const std::shared_ptr<Platform::Text::Font> face = registered.begin()->second->font;
    struct Case {
        std::wstring name;
        const char* what;
    };
    for (const Case& c : {Case{L"", "a definition without a name"},
                          Case{L"NoSuchFontFamily", "a name the list does not hold"}}) {
        SCOPED_TRACE(c.what);
        // First in the menu, so that the test finds it however many fonts the machine has.
        registered[c.name] = std::make_unique<Media::FontDefine>(c.name, -1, true, face);
        const Edit::ObjectPtr object = addObject(0, 0, 99, fontInput);
        Effect::EffectItemFontSelect& font = static_cast<FontInput&>(*object->effects.at(0)).font;
        int32_t defaultValue = -1;
        // Fills in the value of the default font, which the result is compared with below.
        Effect::EffectItemFontSelect::getFontList(&defaultValue);
        ASSERT_GE(font.list->options.size(), 2u);
        // Starts from a font other than the default; otherwise the check would pass even if the
        // menu choice did nothing.
        font.value = font.list->options.begin()->first == defaultValue ? std::next(font.list->options.begin())->first
                                                                       : font.list->options.begin()->first;
        focus(object);
        auto* row = rowOf<Component::EffectItemSelectControl>(font);
        ASSERT_NE(row, nullptr);
        Control::ButtonControl* label = fontNameButton(*row);
        ASSERT_NE(label, nullptr);
        chooseFromPopup(QString::fromStdWString(c.name));
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(label->visibleRect));
        settle();
        EXPECT_EQ(font.value, defaultValue);
        EXPECT_EQ(row->button->text, font.list->getLabel(defaultValue));
        // Takes the made-up font out again, so that the next case runs with its own definition
        // alone.
        registered.erase(c.name);
    }
}

} // namespace
