/*
 * Drives the setting panel of a test window with mouse and key events and checks what reaches the
 * effect items, the project and the undo stack. A test puts an object on a layer and focuses it,
 * and the panel then builds one block per effect, with input and output sharing the first, and one
 * row per shown item. rowOf() finds the row of an item, a click lands on the centre of one of its
 * parts, and settle() lets a pending rebuild finish. Rows and blocks found before a rebuild are
 * looked up again after it. Answers to popups and dialogs are set up before the click that opens
 * them.
 */
#include "SettingWindowFixture.h"
#include "support/WidgetDriver.h"

#include "component/EffectItemControls.h"
#include "component/EffectItemNumberControl.h"
#include "component/EffectItemGroupLabelControl.h"
#include "component/EffectSettingHeader.h"
#include "component/LayerSettingComponent.h"
#include "effect/MovementBase.h"
#include "effect/EffectPresetManager.h"
#include "effect/MovementDefine.h"
#include "render/RenderVideoWorker.h"
#include "support/RecordingScriptLink.h"
#include "support/TempDir.h"
#include "system/FileName.h"
#include "system/Strings.h"
#include "translate/TranslateService.h"

#include "dialog/EffectPresetDialog.h"
#include "dialog/MessageBox.h"
#include "window/ListBox.h"

#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QFileDialog>
#include <QListWidget>
#include <QLineEdit>

#include <atomic>
#include <filesystem>
#include <functional>
#include <fstream>

#include <QAction>
#include <QMenu>

namespace {

using namespace SettingTest;

// Every undo step back to the first text, then forward to the last.
void expectUndoRedo(SettingWindow& f, const std::string& before, const std::string& after)
{
    // Counting the undo steps lets a test make edits without knowing how many steps each one
    // leaves. The loop runs until nothing is left to undo, so the text passed as before has to be
    // saved while the undo stack holds nothing older.
    int steps = 0;
    while (f.undo.canUndo()) {
        f.undo.undo();
        ++steps;
    }
    // Comparing the whole saved project, not single values, also catches an undo that leaves
    // something behind in a place the test did not think of.
    EXPECT_EQ(f.saveText("undone.plp2"), before);
    for (int i = 0; i < steps; ++i)
        f.undo.redo();
    // Exactly the counted number of redos has to lead back to the edited text, which shows that no
    // step was lost or merged on the way down.
    EXPECT_EQ(f.saveText("redone.plp2"), after);
}

using SettingComponentTest = SettingWindow;

// Walks the panel through its three states: one block for a fresh object, two after a filter is
// added, none without a focus object.
TEST_F(SettingComponentTest, FollowsTheFocusObjectAndRebuildsWhenTheChainChanges)
{
    // An object on layer 0 from frame 0 to 99. It comes with two effects, the input at index 0 and
    // the output at index 1, which is why a filter added later stands at index 2.
    const Edit::ObjectPtr object = addObject(0, 0, 99);
    focus(object);
    ASSERT_EQ(panel().object, object);
    ASSERT_EQ(panel().blocks.size(), 1u); // the input carries its output
    // This reference holds only until the chain changes below; from there on the blocks are read
    // from the panel again.
    Component::EffectSetting& first = *panel().blocks.front();
    EXPECT_EQ(first.effect, object->effects[0]);
    EXPECT_EQ(first.paired, object->effects[1]);
    // The output's item comes first, then every shown item of the input.
    EXPECT_NE(rowOf(static_cast<ProjectTest::VideoOutput&>(*object->effects[1]).x), nullptr);
    EXPECT_NE(rowOf(input(object).check), nullptr);
    EXPECT_TRUE(panel().header->presetButton->enabled);

    // The filter is added behind the panel's back through an edit command, so the panel has to
    // notice the change itself. Its blocks are compared only after settle().
    Edit::EditCommand(service).setEffect(object, ProjectTest::blurFilter, nullptr, false);
    settle();
    ASSERT_EQ(panel().blocks.size(), 2u);
    EXPECT_EQ(panel().blocks[1]->effect->name, std::wstring_view(ProjectTest::blurFilter));
    // Rows stack under one another without gaps.
    EXPECT_EQ(panel().blocks[1]->controlRect.y,
              panel().blocks[0]->controlRect.y + panel().blocks[0]->controlRect.height);
    panel().procPaint();
    ::Test::saveScreenshot(canvas(), "setting-window");

    // Without an object the blocks go away but the header stays, so its buttons have to be
    // disabled and not merely left without effect.
    focus(nullptr);
    EXPECT_TRUE(panel().blocks.empty());
    EXPECT_FALSE(panel().header->presetButton->enabled);
    EXPECT_FALSE(panel().header->addFilterButton->enabled);
}

// Edits one row of each kind on object a while b is selected too. Check, select, number and colour
// are copied to b; integer and text stay with a. At the end all the edits are undone and redone as
// one run.
TEST_F(SettingComponentTest, EveryRowChangesItsItemAndUndoRedoGiveBackTheProjectText)
{
    const Edit::ObjectPtr a = addObject(0, 0, 99);
    const Edit::ObjectPtr b = addObject(1, 0, 99);
    select({a, b});
    focus(a);
    // Saved after the objects are added and selected but before the first edit, so this is the
    // state that undoing everything must reach.
    const std::string before = saveText("before.plp2");
    ProjectTest::RichInput& edited = input(a);
    ProjectTest::RichInput& other = input(b);

    // Check: a click on the box, copied to the other selected object.
    auto* check = rowOf<Component::EffectItemCheckControl>(edited.check);
    // A missing row ends the test here, since every following line reads the control through this
    // pointer.
    ASSERT_NE(check, nullptr);
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(check->check->visibleRect));
    EXPECT_EQ(edited.check.value, 1);
    EXPECT_EQ(other.check.value, 1);

    // Select: the value button opens the choice list; a click on a line
    // chooses it.
    auto* select = rowOf<Component::EffectItemSelectControl>(edited.mode);
    ASSERT_NE(select, nullptr);
    QTest::mouseMove(canvas(), centreOf(select->button->visibleRect));
    ::Test::turnWheel(canvas(), centreOf(select->button->visibleRect), -120);
    EXPECT_EQ(edited.mode.value, 0); // the list is closed: the wheel does nothing
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(select->button->visibleRect));
    ASSERT_TRUE(Window::ListBox::isOpenFor(select->button));
    QListWidget* list = Window::ListBox::window();
    ASSERT_EQ(list->count(), 3);
    // visualItemRect() answers in coordinates of the list's viewport, so the events below go to
    // the viewport and not to the list widget itself.
    const QPoint line = list->visualItemRect(list->item(1)).center();
    QTest::mouseMove(list->viewport(), line);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, line);
    EXPECT_FALSE(Window::ListBox::isOpen());
    EXPECT_EQ(edited.mode.value, 1);
    EXPECT_EQ(other.mode.value, 1);
    EXPECT_EQ(select->button->text, L"速い");

    // Integer: typed into the slider's editor; not copied.
    auto* integer = rowOf<Component::EffectItemIntegerControl>(edited.size);
    ASSERT_NE(integer, nullptr);
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(integer->slider->bar.visibleRect));
    // Selecting all first makes the typed digits replace the old value; without it they would be
    // added to the text already in the editor.
    QTest::keyClick(canvas(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(canvas(), "250");
    QTest::keyClick(canvas(), Qt::Key_Return);
    EXPECT_EQ(edited.size.value, 250);
    // Still the value it started with, though b is selected and has the same item: the integer row
    // does not copy.
    EXPECT_EQ(other.size.value, 100);

    // Number: typed as an expression; copied.
    auto* number = rowOf<Component::EffectItemNumberControl>(edited.x);
    ASSERT_NE(number, nullptr);
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(number->startSlider->bar.visibleRect));
    QTest::keyClick(canvas(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(canvas(), "12.5");
    QTest::keyClick(canvas(), Qt::Key_Return);
    // Point 0 is the start value, the one the start slider edits.
    EXPECT_DOUBLE_EQ(edited.x.getPointValue(0), 12.5);
    EXPECT_DOUBLE_EQ(other.x.getPointValue(0), 12.5);

    // Colour: typed as hex; copied.
    auto* color = rowOf<Component::EffectItemColorControl>(edited.color);
    ASSERT_NE(color, nullptr);
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(color->field->visibleRect));
    QTest::keyClick(canvas(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(canvas(), "ff8000");
    QTest::keyClick(canvas(), Qt::Key_Return);
    // The six hex digits are read as red, green, blue, so ff8000 is red 255, green 128, blue 0.
    EXPECT_EQ(edited.color.getRGB(), 0xff8000u);
    EXPECT_EQ(other.color.getRGB(), 0xff8000u);

    // Text: each edit is a step of its own; not copied.
    auto* text = rowOf<Component::EffectItemTextControl>(edited.text);
    ASSERT_NE(text, nullptr);
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(text->editor->visibleRect));
    // Two key presses make two edits. The undo check counts its steps by itself, so their number
    // does not matter here.
    QTest::keyClicks(canvas(), "ab");
    EXPECT_EQ(edited.text.text, L"ab");
    EXPECT_EQ(other.text.text, L"");
    settle();
    panel().procPaint();
    ::Test::saveScreenshot(canvas(), "setting-window-edited");

    const std::string after = saveText("after.plp2");
    EXPECT_NE(after, before);
    expectUndoRedo(*this, before, after);
}

// Three objects are selected: a and b carry a blur filter at index 2, c has a sound input and no
// filter. A drag on a's blur must move b's blur and leave c alone, although c's input has an item
// called x as well.
TEST_F(SettingComponentTest, OnlyTheSameEffectAtTheSamePlaceOfAnotherSelectedObjectFollows)
{
    const Edit::ObjectPtr a = addObject(0, 0, 99);
    const Edit::ObjectPtr b = addObject(1, 0, 99);
    const Edit::ObjectPtr c = addObject(2, 0, 99, ProjectTest::soundInput);
    Edit::EditCommand(service).setEffect(a, ProjectTest::blurFilter, nullptr, false);
    Edit::EditCommand(service).setEffect(b, ProjectTest::blurFilter, nullptr, false);
    select({a, b, c});
    focus(a);
    // Index 2 because the input and output take 0 and 1.
    auto& blur = static_cast<ProjectTest::BlurFilter&>(*a->effects.at(2));
    auto* number = rowOf<Component::EffectItemNumberControl>(blur.x);
    ASSERT_NE(number, nullptr);
    // A drag across many values is one undo step.
    const QPoint at = centreOf(number->startSlider->bar.visibleRect);
    // Press, moves and release are sent apart so that the slider sees a real drag: ten moves of 4
    // pixels each, 40 in all, every one of them changing the value.
    QTest::mousePress(canvas(), Qt::LeftButton, {}, at);
    for (int dx = 4; dx <= 40; dx += 4)
        QTest::mouseMove(canvas(), at + QPoint(dx, 0));
    QTest::mouseRelease(canvas(), Qt::LeftButton, {}, at + QPoint(40, 0));
    const double moved = blur.x.getPointValue(0);
    // How far 40 pixels carry the value depends on the slider's scaling, so only the direction is
    // checked here and b is compared with whatever a received.
    EXPECT_GT(moved, 0.0);
    EXPECT_DOUBLE_EQ(static_cast<ProjectTest::BlurFilter&>(*b->effects.at(2)).x.getPointValue(0), moved);
    EXPECT_DOUBLE_EQ(static_cast<ProjectTest::SoundInput&>(*c->effects.at(0)).x.getPointValue(0), 0.0);
    // One undo gives back the values of both objects; the filters stay.
    undo.undo();
    // Had the undo gone one step too far, it would have taken a filter away, and the count would
    // be 2.
    ASSERT_EQ(a->effects.size(), 3u);
    EXPECT_DOUBLE_EQ(blur.x.getPointValue(0), 0.0);
    EXPECT_DOUBLE_EQ(static_cast<ProjectTest::BlurFilter&>(*b->effects.at(2)).x.getPointValue(0), 0.0);
}

// Picks a movement and then a flag from the menu behind the number row's label. Both have to reach
// the two selected objects, and the whole sequence has to undo and redo.
TEST_F(SettingComponentTest, MovementChosenFromTheNumberRowReachesTheSelectionWithUndo)
{
    const Edit::ObjectPtr a = addObject(0, 0, 99);
    const Edit::ObjectPtr b = addObject(1, 0, 99);
    select({a, b});
    focus(a);
    const std::string before = saveText("before.plp2");
    auto* number = rowOf<Component::EffectItemNumberControl>(input(a).x);
    ASSERT_NE(number, nullptr);
    // The choice is set up first; the click on the label then opens the menu and the waiting
    // choice picks the entry with this text.
    chooseFromPopup(QString::fromStdWString(L"直線移動"));
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(number->label->visibleRect));
    settle();
    ASSERT_NE(input(a).x.movement, nullptr);
    EXPECT_EQ(std::wstring_view(input(a).x.movement->name), L"直線移動");
    EXPECT_EQ(std::wstring_view(input(b).x.movement->name), L"直線移動");
    // The chosen movement needs a start and an end, so the item grew to two values.
    EXPECT_EQ(input(a).x.values.size(), 2u);
    // The row was rebuilt for the new movement: two sliders now.
    number = rowOf<Component::EffectItemNumberControl>(input(a).x);
    ASSERT_NE(number, nullptr);
    EXPECT_TRUE(number->endSlider->shown);

    // Accelerate, from the same menu.
    chooseFromPopup(QString::fromStdWString(L"加速"));
    // Uses the label of the row found after the rebuild. The old row's pointer must not be used
    // any more.
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(number->label->visibleRect));
    settle();
    // Accelerate is one bit among the item's flags, so it is tested with a mask and the other bits
    // may hold anything.
    EXPECT_TRUE(input(a).x.flags & Effect::EffectItemNumber::FlagAccelerate);
    EXPECT_TRUE(input(b).x.flags & Effect::EffectItemNumber::FlagAccelerate);
    const std::string after = saveText("after.plp2");
    expectUndoRedo(*this, before, after);
}

// Adds two section points through the gauge's menu, spreads them evenly and deletes one, reading
// the object's sorted list of section starts after each step.
TEST_F(SettingComponentTest, SectionPointsAreAddedDeletedAndEvenedFromTheGauge)
{
    const Edit::ObjectPtr object = addObject(0, 0, 99);
    focus(object);
    Control::SettingHeaderGaugeControl& gauge = *panel().header->gauge;
    // A click on the gauge moves the current frame into the object.
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(gauge.visibleRect));
    settle();
    const int frame = scene().cursorFrame;
    // The middle of the gauge should fall near the middle of frames 0 to 99. The wide range from
    // 20 to 80 leaves room for the gauge's margins.
    EXPECT_GT(frame, 20);
    EXPECT_LT(frame, 80);
    EXPECT_EQ(gauge.currentFrame, frame);

    // Opens the gauge's menu for a choice that was set up before. The right click leaves the
    // current frame alone: the first point lands on the frame that the left click had set.
    auto openMenu = [&] {
        QTest::mouseClick(canvas(), Qt::RightButton, {}, centreOf(gauge.visibleRect));
        settle();
    };
    chooseFromPopup(QString::fromStdWString(L"カーソル位置に中間点を追加"));
    openMenu();
    ASSERT_EQ(object->sectionStarts, std::vector<int>{frame});
    // Frame 10 lies before the first point, so the new point has to be put in front of it and not
    // at the end of the list.
    service.setCurrentFrame(10);
    chooseFromPopup(QString::fromStdWString(L"カーソル位置に中間点を追加"));
    openMenu();
    ASSERT_EQ(object->sectionStarts, (std::vector<int>{10, frame}));
    chooseFromPopup(QString::fromStdWString(L"中間点を均等配置"));
    openMenu();
    // Two points cut the 100 frames into three sections: 100 * 1 / 3 gives 33 and 100 * 2 / 3
    // gives 66, both rounded down. The cursor at 10 plays no part in it.
    EXPECT_EQ(object->sectionStarts, (std::vector<int>{33, 66}));
    panel().procPaint();
    ::Test::saveScreenshot(canvas()->grab().toImage().copy(panel().header->visibleRect.x, panel().header->visibleRect.y,
                                                          panel().header->visibleRect.width, 40),
                           "setting-section-gauge");
    // The current frame 10 stands in section 0; deleting needs a point there.
    service.setCurrentFrame(40);
    settle();
    // Frame 40 lies between the points 33 and 66, so it belongs to section 1, which begins at 33.
    // That is the point the deletion takes away, leaving 66.
    EXPECT_EQ(panel().currentSection, 1);
    chooseFromPopup(QString::fromStdWString(L"中間点を削除"));
    openMenu();
    EXPECT_EQ(object->sectionStarts, std::vector<int>{66});
    undo.undo();
    EXPECT_EQ(object->sectionStarts, (std::vector<int>{33, 66}));
}

// The gauge's "中間点を削除" removes the point that begins the current
// section: greyed while the cursor stands in the first section (from the
// object's start up to the point), offered from the point to the end.
TEST_F(SettingComponentTest, GaugeDeletesThePointOfTheCurrentSectionOnly)
{
    const Edit::ObjectPtr object = addObject(0, 0, 99);
    focus(object);
    // One point at 40 makes two sections, frames 0 to 39 and 40 to 99.
    Edit::EditCommand(service).createSection(object, 40);
    ASSERT_EQ(object->sectionStarts, std::vector<int>{40});
    Control::SettingHeaderGaugeControl& gauge = *panel().header->gauge;
    // The cursor frame to try, and whether the delete entry should be enabled there.
    struct Row {
        int frame;
        bool remove;
    };
    // 40 is the edge that matters: the point's own frame already counts as the section it begins,
    // so deletion is offered there. 99 is the object's last frame.
    for (const Row row : {Row{0, false}, Row{20, false}, Row{40, true}, Row{70, true}, Row{99, true}}) {
        service.setCurrentFrame(row.frame);
        settle();
        // Starts as the wrong answer. If the popup never opens or has no such entry, the value
        // stays wrong and the check below fails.
        bool offered = !row.remove;
        ::Test::whenPopupOpens([&](QWidget* popup) {
            for (QAction* action : qobject_cast<QMenu*>(popup)->actions())
                if (action->text() == QString::fromStdWString(L"中間点を削除"))
                    offered = action->isEnabled();
            // Closes the menu without choosing anything, so that this first look leaves the
            // section points as they are.
            QTest::keyClick(popup, Qt::Key_Escape);
        });
        QTest::mouseClick(canvas(), Qt::RightButton, {}, centreOf(gauge.visibleRect));
        settle();
        EXPECT_EQ(offered, row.remove) << row.frame;
        // With the entry greyed there is nothing to choose, so only the rows that allow deletion
        // open the menu a second time.
        if (!row.remove)
            continue;
        chooseFromPopup(QString::fromStdWString(L"中間点を削除"));
        QTest::mouseClick(canvas(), Qt::RightButton, {}, centreOf(gauge.visibleRect));
        settle();
        EXPECT_TRUE(object->sectionStarts.empty()) << row.frame;
        // Each round needs the point at 40 again, so the deletion is taken back before the next
        // frame is tried.
        undo.undo();
        settle();
        EXPECT_EQ(object->sectionStarts, std::vector<int>{40}) << row.frame;
    }
}

} // namespace

namespace {

using namespace SettingTest;

// createEffect() finds the effects by these names, so the classes below have to pass the same
// constants to their base.
constexpr wchar_t drawnInput[] = L"テスト描画素材";
constexpr wchar_t drawnOutput[] = L"テスト描画出力";

// Effects that render to nothing: enough for the worker to go through its
// whole frame with the object on it.
class DrawnInput : public Effect::EffectBase {
public:
    // The single item gives the panel a row to click. It is handed the effect's item list, through
    // which the panel finds it.
    DrawnInput() : EffectBase(drawnInput, Effect::RoleInput, Effect::MediaVideo, Effect::MediaVideo), check(items, L"反転", false) {}
    std::shared_ptr<EffectBase> createInstance() const override { return std::make_shared<DrawnInput>(); }
    Effect::ImagePointer inputVideo(Render::RenderObjectContext&) override { return {}; }
    Effect::EffectItemCheck check;
};
class DrawnOutput : public Effect::EffectBase {
public:
    DrawnOutput() : EffectBase(drawnOutput, Effect::RoleOutput, Effect::MediaVideo, Effect::MediaVideo) {}
    std::shared_ptr<EffectBase> createInstance() const override { return std::make_shared<DrawnOutput>(); }
    void outputVideo(Render::RenderObjectContext&, Media::RenderBuffer&, Effect::ImagePointer) override {}
    Effect::OutputView getOutputView(Render::RenderObjectContext&) override { return {}; }
};

// Stands in for the preview: it listens for changes of the object, asks a real render worker for a
// frame, and counts the requests and the frames that come back. One click has to give exactly one
// of each.
TEST_F(SettingComponentTest, AChangeInTheWindowAsksTheRenderWorkerForANewPreview)
{
    // Both classes have to be registered before createEffect() is called with their names below.
    registry.service.registerEffect<DrawnInput>();
    registry.service.registerEffect<DrawnOutput>();
    Edit::ObjectPtr object;
    {
        // The edit is held open only in this block, so it is closed again before the panel is
        // given the object.
        Edit::UpdateSection edit(&service);
        edit.updateLayer = true;
        object = edit.scene->createObject(0, 0, 99);
        // Input first and output second, the order the panel expects when it joins the two into
        // one block.
        object->effects = {registry.service.createEffect(drawnInput), registry.service.createEffect(drawnOutput)};
    }
    focus(object);
    // The preview's part: a changed object asks the video render worker for
    // the frame under the cursor; the frames that come back are counted.
    Render::RenderVideoWorker worker;
    // Atomic, so that the frame callback may count from a thread of the worker while the test
    // reads the number. The plain counter below is raised in the listener instead.
    std::atomic<int> rendered{0};
    int requested = 0;
    Event::EventInstance preview;
    System::Singleton<Event::EventService>::instance()->addListener<Event::EventList::ObjectChanged>(
        &preview, [&](const Edit::ObjectPtr& changed) {
            // The event is sent for changes of any object, and the count is meant for this one
            // only.
            if (changed != object)
                return;
            ++requested;
            worker.requestRenderingFrame(Render::RenderTaskType::EditPreview, scene().cursorFrame,
                                         [&](int32_t, Media::RenderBuffer&, Anchor::AnchorList*) { ++rendered; });
        });
    // The local name hides the fixture's input() helper, which would treat the effect as a
    // RichInput; this object carries a DrawnInput.
    auto& input = static_cast<DrawnInput&>(*object->effects[0]);
    auto* check = rowOf<Component::EffectItemCheckControl>(input.check);
    ASSERT_NE(check, nullptr);
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(check->check->visibleRect));
    EXPECT_EQ(input.check.value, 1);
    // A second notice for the same click would make the preview render the frame twice.
    EXPECT_EQ(requested, 1);
    // Both of the worker's threads are drained before the result is looked at. The wait that
    // follows still allows for a frame callback that arrives a little later.
    worker.sectionThread().waitAllTasks();
    worker.objectThread().waitAllTasks();
    ASSERT_TRUE(::Test::waitUntil([&] { return (rendered.load()) == (1); }));
}

} // namespace

namespace {

using namespace SettingTest;

// Works on two filters of the same kind, so they are told apart by their pointers and by X. It
// checks copy and paste from the block menu first, then reordering by dragging, each with its
// undo.
TEST_F(SettingComponentTest, FiltersAreCopiedPastedAndReorderedFromTheirBlocks)
{
    const Edit::ObjectPtr object = addObject(0, 0, 99);
    Edit::EditCommand(service).setEffect(object, ProjectTest::blurFilter, nullptr, false);
    Edit::EditCommand(service).setEffect(object, ProjectTest::blurFilter, nullptr, false);
    focus(object);
    // Four effects but three blocks, as input and output share block 0. A filter in block n
    // therefore stands at index n + 1 of the chain.
    ASSERT_EQ(panel().blocks.size(), 3u);
    auto& first = static_cast<ProjectTest::BlurFilter&>(*object->effects[2]);
    // The value comes first and the point second: X becomes 7 at point 0. The item is written
    // directly, which marks this filter as the one to copy.
    first.x.setValueAt(7, 0);
    const auto firstFilter = object->effects[2];
    const auto secondFilter = object->effects[3];
    // Right-clicks the title of a block and picks an entry. The block is looked up at each call,
    // because a paste rebuilds the panel and an earlier reference would be stale.
    auto menuOn = [&](size_t block, const wchar_t* entry) {
        chooseFromPopup(QString::fromStdWString(entry));
        QTest::mouseClick(canvas(), Qt::RightButton, {}, centreOf(panel().blocks[block]->header->title->visibleRect));
        settle();
    };
    // The first block cannot be cut; a filter is copied and pasted after another.
    menuOn(1, L"コピー");
    ASSERT_EQ(panel().effectClipboard.size(), 1u);
    menuOn(2, L"貼り付け");
    ASSERT_EQ(object->effects.size(), 5u);
    // The paste onto block 2 leaves the second filter at index 3 and puts the copy, known by its X
    // of 7, behind it at index 4.
    EXPECT_EQ(object->effects[3], secondFilter);
    EXPECT_DOUBLE_EQ(static_cast<ProjectTest::BlurFilter&>(*object->effects[4]).x.getPointValue(0), 7.0);
    ASSERT_EQ(panel().blocks.size(), 4u);
    undo.undo();
    EXPECT_EQ(object->effects.size(), 4u);

    // Dragging the last filter's block above the one before it swaps them,
    // one undo step for the whole drag.
    settle();
    // The undo has changed the chain, so the blocks are counted again, and the drag's starting
    // point is taken from the new layout.
    ASSERT_EQ(panel().blocks.size(), 3u);
    const QPoint at = centreOf(panel().blocks[2]->header->title->visibleRect);
    QTest::mousePress(canvas(), Qt::LeftButton, {}, at);
    // Twelve moves of 5 pixels upwards carry the title 60 pixels, far enough to pass the block
    // above.
    for (int dy = 5; dy <= 60; dy += 5)
        QTest::mouseMove(canvas(), at + QPoint(0, -dy));
    QTest::mouseRelease(canvas(), Qt::LeftButton, {}, at + QPoint(0, -60));
    settle();
    EXPECT_EQ(object->effects[2], secondFilter);
    EXPECT_EQ(object->effects[3], firstFilter);
    // The panel has to show the new order too, not only the object.
    EXPECT_EQ(panel().blocks[1]->effect, secondFilter);
    // The drag passed through many mouse moves, yet a single undo must restore the order it
    // started from.
    undo.undo();
    settle();
    EXPECT_EQ(object->effects[2], firstFilter);
    EXPECT_EQ(object->effects[3], secondFilter);
}

// The blocks' clipboard outlives the project: a filter copied while the
// project ran its scripts restricted brings outside script text when pasted
// into a project that runs them allowed, and is asked about; one copied
// from an allowed project is that project's own text and asks nothing.
TEST_F(SettingComponentTest, AFilterCopiedFromARestrictedProjectIsAskedAboutWhenPasted)
{
    ::Test::RecordingScriptLink scripts(service);
    const Edit::ObjectPtr object = addObject(0, 0, 99);
    Edit::EditCommand(service).setEffect(object, ProjectTest::blurFilter, nullptr, false);
    // A text that contains a script, written directly into the item so that only the paste below
    // can raise a question.
    static_cast<ProjectTest::BlurFilter&>(*object->effects[2]).text.text = L"<?os.execute('true')?>";
    focus(object);
    ASSERT_EQ(panel().blocks.size(), 2u);
    auto menuOn = [&](size_t block, const wchar_t* entry) {
        chooseFromPopup(QString::fromStdWString(entry));
        QTest::mouseClick(canvas(), Qt::RightButton, {}, centreOf(panel().blocks[block]->header->title->visibleRect));
        settle();
    };
    // What the project's script setting is while copying, and how many questions the paste should
    // then raise.
    const struct {
        bool copiedTrusted;
        size_t asked;
    } cases[] = {{false, 1}, {true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.copiedTrusted ? "copied from an allowed project" : "copied from a restricted project");
        // Set afresh in each round, because the first round ends with the setting turned off by
        // the unanswered question.
        scripts.trusted = c.copiedTrusted;
        menuOn(1, L"コピー");
        ASSERT_EQ(panel().effectClipboard.size(), 1u);
        // The project pasted into allows its scripts in both rounds, so the difference comes from
        // the copy alone.
        scripts.trusted = true;
        // Drops the question left over from the round before, so the count covers this paste only.
        scripts.asked.clear();
        // The filter pasted in the first round stays in the chain, so the second round counts from
        // the new length and not from a fixed number.
        const size_t before = object->effects.size();
        menuOn(1, L"貼り付け");
        ASSERT_EQ(object->effects.size(), before + 1);
        ASSERT_EQ(scripts.asked.size(), c.asked);
        // With a question open the setting must have gone off by itself, and without one it must
        // still be on.
        EXPECT_EQ(scripts.trusted, c.asked == 0) << "the pasted text is not held restricted until answered";
        if (c.asked) {
            // Named by the project it was copied from.
            EXPECT_EQ(scripts.asked.front().origin.source, Edit::ScriptTextSource::ProjectCopy);
            EXPECT_EQ(scripts.asked.front().origin.name, service.project.path);
        }
    }
}

} // namespace

namespace {

using namespace SettingTest;

// Tries single and multiple copies pasted after the first, the last and the object's own block.
// The expected chain lists every filter's X, so a wrong place and a wrong order both show.
TEST_F(SettingComponentTest, PastingOntoABlockPutsTheClipboardRightAfterItsEffectInOrder)
{
    // Three filters told apart by their X: 1, 2, 3. The clipboard is taken
    // from one block and pasted onto another; the chain is read as the X of
    // its filters.
    struct Case {
        // Blocks are counted as in the panel: 0 is the object's own block, and blocks 1 to 3 hold
        // the filters whose X is 1 to 3.
        size_t copiedBlock;
        const wchar_t* copy;
        size_t pastedBlock;
        std::vector<double> chain;
    };
    const Case cases[] = {
        {3, L"コピー", 1, {1, 3, 2, 3}},
        {2, L"以降をコピー", 1, {1, 2, 3, 2, 3}},
        {3, L"コピー", 0, {3, 1, 2, 3}}, // onto the object's own block: first among the filters
        {1, L"コピー", 3, {1, 2, 3, 1}},
        {2, L"以降をコピー", 3, {1, 2, 3, 2, 3}},
    };
    int layer = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "copy of block " << c.copiedBlock << " onto block " << c.pastedBlock);
        // Every case gets a new object on the next layer. On one layer the objects would all cover
        // the same frames, 0 to 99.
        const Edit::ObjectPtr object = addObject(layer++, 0, 99);
        for (double x : {1.0, 2.0, 3.0}) {
            Edit::EditCommand(service).setEffect(object, ProjectTest::blurFilter, nullptr, false);
            // New filters go to the end of the chain, so back() is the one just added. Blocks 1, 2
            // and 3 thereby get X 1, 2 and 3.
            static_cast<ProjectTest::BlurFilter&>(*object->effects.back()).x.setValueAt(x, 0);
        }
        focus(object);
        ASSERT_EQ(panel().blocks.size(), 4u);
        auto menuOn = [&](size_t block, const wchar_t* entry) {
            chooseFromPopup(QString::fromStdWString(entry));
            QTest::mouseClick(canvas(), Qt::RightButton, {},
                              centreOf(panel().blocks[block]->header->title->visibleRect));
            settle();
        };
        // For example, copying from block 2 onwards takes X 2 and 3. Pasted onto block 1 they go
        // in right after X 1, and the chain 1, 2, 3 becomes 1, 2, 3, 2, 3.
        menuOn(c.copiedBlock, c.copy);
        menuOn(c.pastedBlock, L"貼り付け");
        std::vector<double> chain;
        // The cast leaves out the input and output, so only filters are collected.
        for (const auto& effect : object->effects)
            if (auto* blur = dynamic_cast<ProjectTest::BlurFilter*>(effect.get()))
                chain.push_back(blur->x.getPointValue(0));
        EXPECT_EQ(chain, c.chain);
        // The input and output stay in front of every filter.
        EXPECT_EQ(object->effects.size(), c.chain.size() + 2);
        // Index 1 must still be the output. This matters for the paste onto block 0, which must
        // land behind the output and not between it and the input.
        EXPECT_EQ(dynamic_cast<ProjectTest::BlurFilter*>(object->effects[1].get()), nullptr);
    }
}

} // namespace

namespace {

using namespace SettingTest;

// Chooses a file through the dialog and clears it again with the mark in the field. These are two
// undo steps, taken back one at a time.
TEST_F(SettingComponentTest, AFileIsChosenInTheFileDialogAndClearedWithUndo)
{
    const Edit::ObjectPtr object = addObject(0, 0, 99);
    focus(object);
    const std::string before = saveText("before.plp2");
    const std::string chosen = (dir / "clip.png").string();
    // The dialog needs a file that is really there to choose. One character is enough, since only
    // the path is compared.
    std::ofstream(chosen) << "x";
    auto* row = rowOf<Component::EffectItemFileControl>(input(object).file);
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(chooseFileFromDialog(canvas(), centreOf(row->label->visibleRect), chosen));
    EXPECT_EQ(System::toUtf8(input(object).file.path), chosen);
    // The item keeps the full path while the field shows just the file name.
    EXPECT_EQ(row->field->text, L"clip.png");
    // The clear mark at the field's right end empties it.
    const Window::Rect r = row->field->visibleRect;
    // The mark sits in a square as high as the field at its right end, so its centre is half a
    // height in from the edge. A field at x 100, 200 wide and 20 high, has it at x 290.
    const QPoint mark(r.x + r.width - r.height / 2, r.y + r.height / 2);
    // The pointer first enters the field 20 pixels left of the mark and then moves onto it, so the
    // field has seen the pointer before the click.
    QTest::mouseMove(canvas(), mark - QPoint(20, 0));
    QTest::mouseMove(canvas(), mark);
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, mark);
    EXPECT_EQ(input(object).file.path, L"");
    // Takes back the clearing only; the next undo takes back the choice itself.
    undo.undo();
    EXPECT_EQ(System::toUtf8(input(object).file.path), chosen);
    undo.undo();
    EXPECT_EQ(saveText("undone.plp2"), before);
}

} // namespace

namespace {

using namespace SettingTest;

constexpr wchar_t sourceInput[] = L"テスト合成素材";

// An input whose sources can be files or scenes.
class SourceInput : public Effect::EffectBase {
public:
    // The mask is handed the address of fit, which is built after it because members are built in
    // the order they are declared. The mask's constructor can therefore keep the pointer but not
    // read the item yet.
    SourceInput()
        : EffectBase(sourceInput, Effect::RoleInput, Effect::MediaVideo, Effect::MediaVideo),
          media(items, L"参照ファイル"), mask(items, L"マスク", ProjectTest::modes(), &fit),
          fit(items, L"シーンの長さを合わせる", false)
    {
    }
    std::shared_ptr<EffectBase> createInstance() const override { return std::make_shared<SourceInput>(); }
    Effect::EffectItemMediaFile media;
    Effect::EffectItemMaskSelect mask;
    Effect::EffectItemCheck fit;
};

// Chooses the same scene for a media file item and for a mask item, and checks that the item
// linked to the mask gets a row only once the mask has a scene.
TEST_F(SettingComponentTest, SourcesChooseAScene)
{
    registry.service.registerEffect<SourceInput>();
    // A second scene to choose; the current one and the root are never offered.
    {
        Edit::UpdateSection edit(&service);
        // The popup lists scenes by name, so scene 1 gets a name that can be picked from it.
        service.project.getScene(1)->name = L"素材シーン";
    }
    const Edit::ObjectPtr object = addObject(0, 0, 99, sourceInput);
    focus(object);
    auto& source = static_cast<SourceInput&>(*object->effects[0]);
    EXPECT_EQ(rowOf(source.fit), nullptr); // shown only with a scene chosen
    auto* media = rowOf<Component::EffectItemMediaFileControl>(source.media);
    ASSERT_NE(media, nullptr);
    chooseFromPopup(QString::fromStdWString(L"素材シーン"));
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(media->label->visibleRect));
    settle();
    EXPECT_EQ(source.media.scene, 1);
    // With a scene chosen, the field that otherwise names a file shows the scene's name.
    EXPECT_EQ(media->field->text, L"素材シーン");

    // Looked up only after the first choice has settled, as that choice may have rebuilt the rows.
    auto* mask = rowOf<Component::EffectItemMaskSelectControl>(source.mask);
    ASSERT_NE(mask, nullptr);
    chooseFromPopup(QString::fromStdWString(L"素材シーン"));
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(mask->label->visibleRect));
    settle();
    EXPECT_EQ(source.mask.scene, 1);
    EXPECT_NE(rowOf(source.fit), nullptr); // the window was rebuilt with the linked row
    undo.undo();
    settle();
    // -1 means that no scene is chosen. The undo takes back the mask's choice, which was the last
    // one made.
    EXPECT_EQ(source.mask.scene, -1);
}

} // namespace

namespace {

using namespace SettingTest;

// Clicks three switches in two block headers, each one undo step, and takes them back in reverse
// order: clipping, lock, filter.
TEST_F(SettingComponentTest, HeaderSwitchesAreUndoableAndClippingExcludesCamera)
{
    const Edit::ObjectPtr object = addObject(0, 0, 99);
    Edit::EditCommand(service).setEffect(object, ProjectTest::blurFilter, nullptr, false);
    for (int i = 0; i < 5; ++i)
        Edit::EditCommand(service).setEffect(object, ProjectTest::blurFilter, nullptr, false);
    focus(object);
    // Six filters, one and then five more, and the object's own block make seven. The long list is
    // wanted for the screenshot.
    ASSERT_EQ(panel().blocks.size(), 7u);
    panel().procPaint();
    ::Test::saveScreenshot(canvas(), "setting-window-many-effects");
    // Both references belong to the blocks as they are now. They serve the three clicks and are
    // not used after the settle() that follows the last one.
    Component::EffectSettingHeader& first = *panel().blocks[0]->header;
    Component::EffectSettingHeader& filter = *panel().blocks[1]->header;
    EXPECT_EQ(first.enableButton->toolTipText, L"オブジェクトの表示・非表示");
    EXPECT_EQ(filter.enableButton->toolTipText, L"フィルタ効果の有効・無効");
    ASSERT_NE(first.clippingButton, nullptr); // a video output other than 基本出力
    ASSERT_NE(first.cameraButton, nullptr);
    // Clipping belongs to the object as a whole, so a filter's header has no button for it.
    EXPECT_EQ(filter.clippingButton, nullptr);

    const std::string before = saveText("before.plp2");
    // Switching a filter off.
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(filter.enableButton->visibleRect));
    // Block 1 is the first filter, at index 2 behind the input and output.
    EXPECT_EQ(object->effects[2]->disabled, 1);
    // Locking the input also locks its output.
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(first.lockButton->visibleRect));
    EXPECT_EQ(object->effects[0]->locked, 1);
    EXPECT_EQ(object->effects[1]->locked, 1);
    // Camera is on by default: clipping turns it off, in one step.
    ASSERT_TRUE(object->camera);
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(first.clippingButton->visibleRect));
    settle();
    EXPECT_TRUE(object->clipping);
    EXPECT_FALSE(object->camera);
    // One undo has to restore both settings, or the object would be left with neither clipping nor
    // camera.
    undo.undo();
    EXPECT_FALSE(object->clipping);
    EXPECT_TRUE(object->camera);
    // The two undos here take back the lock of input and output together, and then the
    // switched-off filter.
    undo.undo();
    undo.undo();
    EXPECT_EQ(saveText("undone.plp2"), before);
}

TEST_F(SettingComponentTest, AGroupLabelFoldsItsEffectsRowsAfterItsOwnPress)
{
    const Edit::ObjectPtr object = addObject(0, 0, 99);
    focus(object);
    // The input block starts with the group labels of its output and input.
    Component::EffectSetting& block = *panel().blocks[0];
    Component::EffectItemGroupLabelControl* inputLabel = nullptr;
    // The block holds several group labels, so the input's own is found by its text.
    for (auto& control : block.itemControls)
        if (auto* label = dynamic_cast<Component::EffectItemGroupLabelControl*>(control.get()))
            if (label->label->text == L"テスト素材")
                inputLabel = label;
    ASSERT_NE(inputLabel, nullptr);
    ASSERT_NE(rowOf(input(object).check), nullptr);
    const size_t rows = block.itemControls.size();
    // The press destroys the row it lands on: the rebuild runs afterwards.
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(inputLabel->label->visibleRect));
    settle();
    // The folded state is kept in the first item of the effect, so it outlives the rows, which are
    // built anew.
    EXPECT_EQ(input(object).items.front()->hidden, 1);
    EXPECT_EQ(rowOf(input(object).check), nullptr);
    // Read through the panel again, as the rebuild may have replaced the block that was found
    // earlier.
    EXPECT_LT(panel().blocks[0]->itemControls.size(), rows);
    // With the group labels option off every item has its row again.
    panel().options.visibleSubGroupLabel = 0;
    // The item is still marked as folded at this point. Its row comes back because folding counts
    // only while the group labels are shown.
    panel().applyOptions(false);
    settle();
    EXPECT_NE(rowOf(input(object).check), nullptr);
    panel().options.visibleSubGroupLabel = 1;
}

TEST_F(SettingComponentTest, ANumberItemWithScaleZeroCountsAsStepOne)
{
    const Edit::ObjectPtr object = addObject(0, 0, 99);
    // Has to be set before the focus, since the slider takes its steps per unit when the row is
    // built.
    input(object).x.scale = 0;
    focus(object);
    auto* number = rowOf<Component::EffectItemNumberControl>(input(object).x);
    ASSERT_NE(number, nullptr);
    // A step count of zero could not be divided by when a slider position is turned into a value.
    EXPECT_EQ(number->startSlider->stepsPerUnit, 1);
    input(object).x.scale = 10;
}

} // namespace

namespace {

using namespace SettingTest;

// Switches the panel from showing sections to not showing them. The end slider has to disappear,
// and the other views have to hear of it through a change notice that names no object.
TEST_F(SettingComponentTest, TheSectionViewOptionChangesTheSlidersAndTellsTheOtherViews)
{
    const Edit::ObjectPtr object = addObject(0, 0, 99);
    {
        Edit::UpdateSection edit(&service);
        // The item holds a bare pointer, so the registry has to keep the movement alive for as
        // long as the object uses it.
        input(object).x.movement = registry.service.findMovement(L"直線移動").movement.get();
    }
    focus(object);
    // Counts only the notices without an object. Those that name a changed object add 0.
    int emptyNotices = 0;
    Event::EventInstance listener;
    System::Singleton<Event::EventService>::instance()->addListener<Event::EventList::ObjectChanged>(
        &listener, [&](const Edit::ObjectPtr& changed) { emptyNotices += changed ? 0 : 1; });
    ASSERT_EQ(panel().options.sectionViewMode, 2);
    auto* number = rowOf<Component::EffectItemNumberControl>(input(object).x);
    ASSERT_NE(number, nullptr);
    // The movement was set directly and not through the menu, so the second value, the end, has to
    // be added by hand.
    input(object).x.adjustValueCount(2);
    panel().applyOptions(false);
    settle();
    // Applying the options can replace the rows, so the number row is looked up again before its
    // end slider is read.
    number = rowOf<Component::EffectItemNumberControl>(input(object).x);
    ASSERT_TRUE(number->endSlider->shown);
    // The panel's menu below the blocks: Options > sections > none.
    const Window::Rect& area = panel().clientRect;
    chooseFromPopup(QString::fromStdWString(L"区間表示しない"));
    // A point 40 pixels from the left and 20 above the bottom edge of the panel. With one short
    // block this is empty ground, so the click opens the panel's own menu and not that of a block.
    QTest::mouseClick(canvas(), Qt::RightButton, {}, QPoint(area.x + 40, area.y + area.height - 20));
    settle();
    EXPECT_EQ(panel().options.sectionViewMode, 0);
    // The listener has been counting since before applyOptions(false) above, so this allows one
    // such notice for the whole test.
    EXPECT_EQ(emptyNotices, 1);
    number = rowOf<Component::EffectItemNumberControl>(input(object).x);
    ASSERT_NE(number, nullptr);
    EXPECT_FALSE(number->endSlider->shown);
    panel().options.sectionViewMode = 2;
}

} // namespace

namespace {

using namespace SettingTest;

// Saves a preset from a filter that belongs to no object, then applies it to the object's filter
// from the header menu. The two instances share nothing but the file.
TEST_F(SettingComponentTest, APresetIsAppliedFromTheBlockHeaderWithUndo)
{
    const Edit::ObjectPtr object = addObject(0, 0, 99);
    Edit::EditCommand(service).setEffect(object, ProjectTest::blurFilter, nullptr, false);
    focus(object);
    auto& blur = static_cast<ProjectTest::BlurFilter&>(*object->effects.at(2));
    // A preset holding X = 42, saved from another instance of the filter.
    auto source = registry.service.createEffect(ProjectTest::blurFilter);
    static_cast<ProjectTest::BlurFilter&>(*source).x.setValueAt(42, 0);
    const std::wstring path = Effect::EffectPresetManager::makePresetPath(*source, L"強め", L"");
    // The folder has to exist before the preset is saved into it.
    std::filesystem::create_directories(std::filesystem::path(System::toUtf8(path)).parent_path());
    const Effect::EffectPresetManager::EffectList chain{source};
    ASSERT_TRUE(Effect::EffectPresetManager::saveEffectPresetFile(
        path, chain, *source, false, Effect::EffectPresetManager::makeTargetList(chain, *source)));
    Component::EffectSettingHeader& header = *panel().blocks[1]->header;
    ASSERT_NE(header.presetButton, nullptr);
    // The menu lists the preset by the name that went into makePresetPath().
    chooseFromPopup(QString::fromStdWString(L"強め"));
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(header.presetButton->visibleRect));
    settle();
    EXPECT_DOUBLE_EQ(blur.x.getPointValue(0), 42.0);
    undo.undo();
    // X returns to 0, the value the filter had before the preset was applied.
    EXPECT_DOUBLE_EQ(blur.x.getPointValue(0), 0.0);
}

} // namespace

namespace {

using namespace SettingTest;

// Writes a small language file, turns translation on for the length of a block, and reads the
// title of the dialog that the header's preset menu opens.
TEST_F(SettingComponentTest, ThePresetDialogTitleIsInTheChosenLanguage)
{
    const std::filesystem::path languages(System::toUtf8(System::FileName::makeExpandedPath(L"%Language%")));
    std::filesystem::create_directories(languages);
    ::Test::writeFile(languages / "Titles.pll2", "[Dialog]\nプリセットを作成=Create preset\n");
    // The language has to be named before the translate service is created, so that the service
    // starts with the new file.
    System::GlobalSetting::get().getOrCreateValue("Translate", "Language").text = "Titles";
    QString shownTitle;
    {
        // Translation lives as long as this object. The object, its blocks and the dialog all come
        // and go inside the same block, so their texts are made while it is active.
        System::Singleton<Translate::TranslateService> translateScope;
        ASSERT_TRUE(Translate::isActive());
        const Edit::ObjectPtr object = addObject(0, 0, 99);
        Edit::EditCommand(service).setEffect(object, ProjectTest::blurFilter, nullptr, false);
        focus(object);
        settle();
        Component::EffectSettingHeader& header = *panel().blocks[1]->header;
        ASSERT_NE(header.presetButton, nullptr);
        // The dialog side's preset windows, as the program registers them.
        Dialog::EffectPresetWindows presetWindows;
        // The link is kept and put back further down, before presetWindows goes out of scope;
        // otherwise the effects would be left with a pointer to a dead object.
        Effect::EffectPresetLink* previous = Effect::getEffectPresetLink();
        Effect::setEffectPresetLink(&presetWindows);
        // Lets the dialog open although the test has no screen for it. It is switched off again as
        // soon as the title has been read.
        Dialog::setShowBoxesWithoutScreen(true);
        ::Test::whenModalOpens([&](QWidget* window) {
            shownTitle = window->windowTitle();
            // Closing the dialog lets the click that opened it return, and rejecting it creates no
            // preset.
            static_cast<QDialog*>(window)->reject();
        });
        // The entry is still found by its Japanese text, because the language file translates only
        // the words of the title.
        chooseFromPopup(QString::fromStdWString(L"現在の設定でプリセットを作成"));
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(header.presetButton->visibleRect));
        settle();
        Dialog::setShowBoxesWithoutScreen(false);
        Effect::setEffectPresetLink(previous);
        EXPECT_EQ(shownTitle.toStdWString(), L"Create preset - " + object->effects.at(2)->getDisplayName());
    }
    std::filesystem::remove(languages / "Titles.pll2");
    // Clears the language again, so later tests do not start with a file that has just been
    // removed.
    System::GlobalSetting::get().getOrCreateValue("Translate", "Language").text = "";
}

// Changes both fields of the slider dialog and then works out by hand the drag speed that the
// existing sliders should have taken over.
TEST_F(SettingComponentTest, TheSliderDialogSetsTheMovementBasisAndSensitivity)
{
    const Edit::ObjectPtr object = addObject(0, 0, 99);
    focus(object);
    Dialog::setShowBoxesWithoutScreen(true);
    bool opened = false;
    ::Test::whenModalOpens([&](QWidget* window) {
        opened = true;
        auto* basis = window->findChild<QComboBox*>();
        auto* sensitivity = window->findChild<QLineEdit*>();
        ASSERT_NE(basis, nullptr);
        ASSERT_NE(sensitivity, nullptr);
        // The starting values, basis 1 and sensitivity 100, are the ones put back at the end.
        EXPECT_EQ(basis->currentIndex(), 1);
        EXPECT_EQ(sensitivity->text(), "100");
        basis->setCurrentIndex(2);
        sensitivity->setText("250");
        QPushButton* ok = nullptr;
        for (QPushButton* button : window->findChildren<QPushButton*>())
            if (button->text() == "OK")
                ok = button;
        // Without the button the dialog would stay open and showSliderDialog() would never return,
        // so Escape closes it and the test fails with a message instead of hanging.
        if (!ok) {
            ADD_FAILURE() << "no OK button";
            QTest::keyClick(window, Qt::Key_Escape);
            return;
        }
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    EXPECT_TRUE(panel().showSliderDialog());
    Dialog::setShowBoxesWithoutScreen(false);
    // Shows that the handler ran; otherwise its checks could have been skipped without anyone
    // noticing.
    ASSERT_TRUE(opened);
    EXPECT_EQ(panel().options.sliderMoveMode, 2);
    EXPECT_EQ(panel().options.sliderMoveRatio, 250);
    settle();
    // The sliders drag at once by the new basis (the slider's own width)
    // and sensitivity, without a restart.
    const auto* number = rowOf<Component::EffectItemNumberControl>(input(object).x);
    ASSERT_NE(number, nullptr);
    const Control::SliderInputControl& slider = *number->startSlider;
    // The first operand is widened before the subtraction, so a slider with a very wide range
    // cannot overflow.
    const double span = static_cast<double>(slider.maximum) - slider.minimum;
    // The basis is the range spread over the slider's width, at most ten units per pixel, times
    // 250 / 100 = 2.5, and never below 0.05. With 10 steps per unit, a span of 20000 and a width
    // of 400, that is min(100, 50) * 2.5 = 125 steps per pixel.
    const double perPixel = std::max(0.05, 2.5 * std::min(10.0 * slider.stepsPerUnit,
                                                          span / std::max(slider.visibleRect.width, 1)));
    EXPECT_FLOAT_EQ(slider.dragStepsPerPixel, static_cast<float>(perPixel));
    panel().options.sliderMoveMode = 1;
    panel().options.sliderMoveRatio = 100;
    panel().applyOptions(false);
    settle();
}

// The slider options chosen in this window's menu hold for the layer
// settings panel's sliders too, at once: the panel built before the choice
// follows it from its next paint.
TEST_F(SettingComponentTest, SliderOptionsChosenInTheMenuHoldForTheLayerSettingsSlidersAtOnce)
{
    const Edit::ObjectPtr object = addObject(0, 0, 99);
    focus(object);
    // Keeps the layer settings panel alive until the test ends.
    System::Singleton<Component::LayerSettingComponent> layerScope;
    Component::LayerSettingComponent& layers = *Component::LayerSettingComponent::instance();
    layers.setArea(Window::AreaRight);
    // The panel is shown and laid out before any option is chosen, so it starts with the old
    // options and has to pick up the new ones later.
    system.service().showClient(&layers);
    system.service().updateLayout();
    settle();
    // A menu entry and the test of a slider that holds while the option differs from its starting
    // state.
    struct Case {
        const wchar_t* item;
        std::function<bool(const Control::SliderInputControl&)> follows;
    };
    // The position bar is shown at first, so choosing its entry hides it; hiding the pointer is
    // off at first, so choosing that entry turns it on. Both tests are thus true after one choice
    // and false after two.
    const Case cases[] = {
        {L"スライダーの値の位置を表示", [](const Control::SliderInputControl& s) { return !s.positionBar; }},
        {L"スライド時にマウスを移動しない", [](const Control::SliderInputControl& s) { return s.hidePointerWhileDragging; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromWCharArray(c.item).toStdString());
        const Window::Rect& area = panel().clientRect;
        chooseFromPopup(QString::fromWCharArray(c.item));
        QTest::mouseClick(canvas(), Qt::RightButton, {}, QPoint(area.x + 40, area.y + area.height - 20));
        settle();
        // The sliders take over the options when the panel is painted, so it is painted before
        // they are read.
        layers.procPaint();
        for (int row = 0; row < Component::LayerSettingComponent::RowCount; ++row)
            EXPECT_TRUE(c.follows(layers.slider(static_cast<Component::LayerSettingComponent::Row>(row)))) << row;
        // Back as it was.
        chooseFromPopup(QString::fromWCharArray(c.item));
        QTest::mouseClick(canvas(), Qt::RightButton, {}, QPoint(area.x + 40, area.y + area.height - 20));
        settle();
        layers.procPaint();
        for (int row = 0; row < Component::LayerSettingComponent::RowCount; ++row)
            EXPECT_FALSE(c.follows(layers.slider(static_cast<Component::LayerSettingComponent::Row>(row)))) << row;
    }
}

// Turns the option on from the panel's menu, then presses a slider away from its current value.
// The press alone has to set the value, with no drag.
TEST_F(SettingComponentTest, ClickToPositionTickedInTheMenuActsOnTheNextPress)
{
    const Edit::ObjectPtr object = addObject(0, 0, 99);
    focus(object);
    const Window::Rect& area = panel().clientRect;
    chooseFromPopup(QString::fromStdWString(L"スライダーをクリックした位置に移動"));
    QTest::mouseClick(canvas(), Qt::RightButton, {}, QPoint(area.x + 40, area.y + area.height - 20));
    settle();
    EXPECT_EQ(panel().options.sliderDirectMove, 1);
    const auto* number = rowOf<Component::EffectItemNumberControl>(input(object).x);
    ASSERT_NE(number, nullptr);
    const Control::SliderInputControl& slider = *number->startSlider;
    const Window::Rect bar = slider.bar.visibleRect;
    // The arithmetic below uses the visible width. It holds only if no part of the bar is cut off
    // by the panel's edge.
    ASSERT_EQ(bar.width, slider.bar.controlRect.width);
    // A press a quarter along the bar jumps there.
    const int along = bar.width / 4;
    // Multiplies before dividing, in 64 bits, so nothing is lost or overflows early. For a range
    // of -1000 to 1000 and a bar 200 wide, along is 50 and the result is -1000 + 2000 * 50 / 200 =
    // -500, or -50.0 at 10 steps per unit.
    const int64_t expected = slider.minimum + (int64_t{slider.maximum} - slider.minimum) * along / bar.width;
    const double perUnit = slider.stepsPerUnit;
    // If the slider already stood at that place, the press would prove nothing.
    ASSERT_NE(expected, slider.value);
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, QPoint(bar.x + along, bar.y + bar.height / 2));
    settle();
    EXPECT_DOUBLE_EQ(input(object).x.getPointValue(0), static_cast<double>(expected) / perUnit);
    panel().options.sliderDirectMove = 0;
    panel().applyOptions(false);
    settle();
}

} // namespace

namespace {

using namespace SettingTest;

// Has the panel recreate itself while an object is focused. The new panel must show the same
// object through rows that point to it and not to the old one.
TEST_F(SettingComponentTest, ARebuiltPanelFollowsTheFocusWithRowsOfItsOwn)
{
    const Edit::ObjectPtr object = addObject(0, 0, 99);
    focus(object);
    // A mark in the old panel's state (the new one may sit at the same
    // address, so the address tells nothing).
    constexpr int32_t oldPanelMark = -12345;
    // The new panel starts with its own value here, so finding the mark gone shows that the state
    // really was replaced.
    panel().dragStartPosition = oldPanelMark;
    panel().recreateClient();
    settle();
    ASSERT_NE(panel().dragStartPosition, oldPanelMark);
    EXPECT_EQ(panel().object, object);
    auto* check = rowOf<Component::EffectItemCheckControl>(input(object).check);
    ASSERT_NE(check, nullptr);
    // A row still tied to the old panel would pass its edits to an object that no longer exists.
    EXPECT_EQ(check->setting, &panel());
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(check->check->visibleRect));
    // The click goes the whole way from the canvas through the new row to the item, so the new
    // panel also receives input.
    EXPECT_EQ(input(object).check.value, 1);
}

} // namespace
