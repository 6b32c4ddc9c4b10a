// The timeline's Shift and Ctrl gestures, the modifier keys coming with the
// input events as the desktop delivers them: axis-locked moves, picking
// objects one by one, the selection rectangle, zoom and row height by a
// right drag, section points that carry the object's edge, and a frame
// range chosen by a Shift click.
#include "TimelineFixture.h"

#include "edit/EditCommand.h"

#include <QWheelEvent>

namespace TimelineTest {
namespace {

using TimelineModifiers = TimelineFixture;

std::vector<const Edit::Object*> selected(const Edit::Scene& scene)
{
    std::vector<const Edit::Object*> list;
    for (const Edit::ObjectPtr& object : scene.selection.objects)
        list.push_back(object.get());
    return list;
}

TEST_F(TimelineModifiers, ShiftLocksAMoveToTheAxisOfTheLargerOffset)
{
    struct Case {
        int toLayer, toFrame; // where the pressed frame 30 goes
        int start, layer;     // expected
    };
    // Five pixels a frame, rows of 20 pixels or more: two rows down and five
    // frames across keeps the frames; one row down and twenty frames across
    // keeps the layer.
    for (const Case c : {Case{2, 50, 40, 1}, Case{3, 35, 20, 3}}) {
        service.clearSelectObject(false);
        const Edit::ObjectPtr object = addObject(1, 20, 39);
        service.settings.layerObjectMoveSnap = 0;
        expectOneUndoStep([&] { drag(at(1, 30), at(c.toLayer, c.toFrame), Qt::LeftButton, Qt::ShiftModifier); });
        EXPECT_EQ(object->start, c.start) << c.toLayer << "," << c.toFrame;
        EXPECT_EQ(object->layer, c.layer) << c.toLayer << "," << c.toFrame;
        service.clearSelectObject(false);
        service.addSelectObject(object, false);
        Edit::EditCommand(service).deleteObject();
    }
}

TEST_F(TimelineModifiers, CtrlClicksGatherObjectsThatThenMoveTogetherUntilCtrlIsReleased)
{
    service.settings.layerObjectMoveSnap = 0;
    const Edit::ObjectPtr a = addObject(1, 20, 39), b = addObject(3, 60, 79), c = addObject(5, 100, 119);
    QTest::keyPress(canvas(), Qt::Key_Control);
    QTest::mouseClick(canvas(), Qt::LeftButton, Qt::ControlModifier, at(1, 30));
    QTest::mouseClick(canvas(), Qt::LeftButton, Qt::ControlModifier, at(3, 70));
    EXPECT_EQ(selected(scene()), (std::vector<const Edit::Object*>{a.get(), b.get()}));
    // Dragging one of them with Ctrl still held moves both, as one step.
    expectOneUndoStep([&] { drag(at(1, 30), at(1, 40), Qt::LeftButton, Qt::ControlModifier); });
    EXPECT_EQ(a->start, 30);
    EXPECT_EQ(b->start, 70);
    EXPECT_EQ(c->start, 100);
    EXPECT_EQ(scene().selection.objects.size(), 2u);
    QTest::keyRelease(canvas(), Qt::Key_Control);
    EXPECT_TRUE(scene().selection.empty());
    // Without Ctrl a click picks one object for the time of the press only.
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, at(1, 35));
    EXPECT_TRUE(scene().selection.empty());
}

TEST_F(TimelineModifiers, CtrlDoubleClickSelectsTheLayerOrItsObjectsBeforeOrAfter)
{
    const Edit::ObjectPtr a = addObject(1, 0, 9), b = addObject(1, 20, 29), c = addObject(1, 40, 49);
    const Edit::ObjectPtr elsewhere = addObject(2, 20, 29);
    struct Case {
        QPoint on; // on b: its body, its left edge, its right edge
        bool withA, withC;
    };
    // The pressed object joins the selection in every case.
    const Case cases[] = {{at(1, 25), true, true}, {at(1, 20, 2), true, false}, {at(1, 29, 3), false, true}};
    for (const Case& k : cases) {
        QTest::keyPress(canvas(), Qt::Key_Control);
        QTest::mouseClick(canvas(), Qt::LeftButton, Qt::ControlModifier, k.on);
        QTest::mouseClick(canvas(), Qt::LeftButton, Qt::ControlModifier, k.on);
        EXPECT_EQ(a->selected, k.withA) << k.on.x();
        EXPECT_TRUE(b->selected) << k.on.x();
        EXPECT_EQ(c->selected, k.withC) << k.on.x();
        EXPECT_FALSE(elsewhere->selected) << k.on.x();
        QTest::keyRelease(canvas(), Qt::Key_Control);
        EXPECT_TRUE(scene().selection.empty()) << k.on.x();
    }
}

TEST_F(TimelineModifiers, CtrlDragOnEmptySpaceSelectsTheObjectsTheRectangleTouches)
{
    const Edit::ObjectPtr inside = addObject(1, 20, 39), touched = addObject(2, 45, 80), outside = addObject(4, 20, 39);
    QTest::keyPress(canvas(), Qt::Key_Control);
    drag(at(0, 10), at(2, 50), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_TRUE(inside->selected);
    EXPECT_TRUE(touched->selected);
    EXPECT_FALSE(outside->selected);
    // Nothing moved, and the selection lasts while Ctrl is held.
    EXPECT_EQ(inside->start, 20);
    EXPECT_EQ(scene().selection.objects.size(), 2u);
    QTest::keyRelease(canvas(), Qt::Key_Control);
    EXPECT_TRUE(scene().selection.empty());
}

TEST_F(TimelineModifiers, CtrlRightDragZoomsInTheAreaAndSizesRowsFromTheHeader)
{
    addObject(0, 0, 2999);
    const int zoomBefore = scene().zoom.value;
    const int rowsBefore = panel().layerHeight;
    // Dragging right from x towards x + 100 shrinks the distance to the
    // area's left: the zoom grows by the ratio.
    drag(at(2, 60), at(2, 60) + QPoint(100, 0), Qt::RightButton, Qt::ControlModifier);
    EXPECT_GT(scene().zoom.value, zoomBefore);
    EXPECT_EQ(panel().layerHeight, rowsBefore);
    const int zoomed = scene().zoom.value;
    // From the header the drag sizes the rows; the zoom stays.
    drag(headerAt(3), headerAt(3) + QPoint(0, 40), Qt::RightButton, Qt::ControlModifier);
    EXPECT_EQ(scene().zoom.value, zoomed);
    EXPECT_NE(panel().layerHeight, rowsBefore);
    EXPECT_EQ(area().rowHeight, panel().layerHeight);
    // Without Ctrl the same right drag pans and keeps the zoom.
    drag(at(2, 60), at(2, 60) + QPoint(-100, 0), Qt::RightButton);
    EXPECT_EQ(scene().zoom.value, zoomed);
}

TEST_F(TimelineModifiers, CtrlWheelZoomsAndThePlainWheelScrolls)
{
    addObject(0, 0, 2999);
    const auto wheel = [&](QPoint at, int delta, Qt::KeyboardModifiers keys) {
        QWheelEvent event(QPointF(at), canvas()->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                          keys, Qt::NoScrollPhase, false);
        QApplication::sendEvent(canvas(), &event);
    };
    const int zoomBefore = scene().zoom.value;
    wheel(at(0, 60), 120, Qt::ControlModifier);
    EXPECT_GT(scene().zoom.value, zoomBefore);
    wheel(at(0, 60), -120, Qt::ControlModifier);
    EXPECT_EQ(scene().zoom.value, zoomBefore);
    // 100 pixels' worth of frames at five pixels a frame.
    const int first = scene().displayFrame;
    wheel(at(0, 60), -120, {});
    EXPECT_EQ(scene().zoom.value, zoomBefore);
    EXPECT_EQ(scene().displayFrame, first + 20);
}

TEST_F(TimelineModifiers, ShiftDragOfASectionPointCarriesTheEdgeOnItsSide)
{
    service.settings.layerObjectMoveSnap = 0;
    struct Case {
        int pixel;       // where in the point's frame the press is: left of it or on it
        int start, end;  // expected after moving the point five frames left
        std::vector<int> points;
    };
    // Pressed left of the point: the point and everything before it move
    // (the start follows, the later points keep their frames); pressed right
    // of it: the point and everything after it (the end follows).
    for (const Case& c : {Case{-2, 15, 79, {30, 45}}, Case{2, 20, 74, {25, 35}}}) {
        service.clearSelectObject(false);
        const Edit::ObjectPtr object = addObject(1, 20, 79);
        Edit::EditCommand(service).createSection(object, 50);
        Edit::EditCommand(service).createSection(object, 60);
        service.clearSelectObject(false);
        const QPoint from = at(1, 50, c.pixel);
        expectOneUndoStep([&] { drag(from, from + QPoint(-25, 0), Qt::LeftButton, Qt::ShiftModifier); });
        EXPECT_EQ(object->start, c.start) << c.pixel;
        EXPECT_EQ(object->end, c.end) << c.pixel;
        EXPECT_EQ(object->sectionStarts, c.points) << c.pixel;
        service.clearSelectObject(false);
        service.addSelectObject(object, false);
        Edit::EditCommand(service).deleteObject();
    }
}

TEST_F(TimelineModifiers, ShiftTrimsEveryMemberOfTheGroupNotOnlyThoseSharingTheEdge)
{
    service.settings.layerObjectMoveSnap = 0;
    struct Case {
        Qt::KeyboardModifiers keys;
        int firstLayer;
        int otherStart; // of the member whose start differs, after the trim
    };
    // The pressed object and a member with the same start are trimmed
    // five frames; the member starting elsewhere only with Shift.
    for (const Case c : {Case{Qt::NoModifier, 1, 22}, Case{Qt::ShiftModifier, 5, 27}}) {
        const Edit::ObjectPtr pressed = addObject(c.firstLayer, 20, 39);
        const Edit::ObjectPtr same = addObject(c.firstLayer + 1, 20, 49);
        const Edit::ObjectPtr other = addObject(c.firstLayer + 2, 22, 39);
        service.clearSelectObject(false);
        for (const Edit::ObjectPtr& object : {pressed, same, other})
            service.addSelectObject(object, false);
        Edit::EditCommand(service).setGroup();
        service.clearSelectObject(false);
        ASSERT_TRUE(pressed->group());
        const QPoint edge = at(c.firstLayer, 20, 2);
        expectOneUndoStep([&] { drag(edge, edge + QPoint(25, 0), Qt::LeftButton, c.keys); });
        EXPECT_EQ(pressed->start, 25) << int(c.keys);
        EXPECT_EQ(same->start, 25) << int(c.keys);
        EXPECT_EQ(other->start, c.otherStart) << int(c.keys);
    }
}

TEST_F(TimelineModifiers, CtrlClickOnALayerHeaderSelectsItsObjectsInsteadOfHidingIt)
{
    const Edit::ObjectPtr a = addObject(2, 0, 9), b = addObject(2, 20, 29), other = addObject(3, 0, 9);
    QTest::keyPress(canvas(), Qt::Key_Control);
    QTest::mouseClick(canvas(), Qt::LeftButton, Qt::ControlModifier, headerAt(2));
    EXPECT_FALSE(scene().getLayer(2).layer->hide);
    EXPECT_TRUE(a->selected);
    EXPECT_TRUE(b->selected);
    EXPECT_FALSE(other->selected);
    QTest::keyRelease(canvas(), Qt::Key_Control);
    EXPECT_TRUE(scene().selection.empty());
}

TEST_F(TimelineModifiers, CtrlRightClickOffersTheSelectionSubmenuThatSelectsByTheCurrentFrame)
{
    const Edit::ObjectPtr before = addObject(1, 20, 39), from = addObject(2, 40, 59), after = addObject(3, 60, 79);
    // On a locked layer: matched by every rule, never selected.
    const Edit::ObjectPtr locked = addObject(4, 40, 40);
    scene().getLayer(4).layer->lock = true;
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, at(6, 40));
    ASSERT_EQ(scene().cursorFrame, 40);
    const std::wstring submenu = L"オブジェクト選択";

    // Without Ctrl the submenu is there but greyed.
    std::map<std::wstring, bool> states;
    readMenuStates(states);
    QTest::mouseClick(canvas(), Qt::RightButton, {}, at(6, 30));
    ASSERT_EQ(states.count(submenu), 1u);
    EXPECT_FALSE(states[submenu]);

    struct Case {
        const wchar_t* item;
        std::vector<const Edit::Object*> selection;
    };
    const Case cases[] = {
        {L"全てのオブジェクトを選択", {before.get(), from.get(), after.get()}},
        {L"現在のフレーム以降に開始するオブジェクトを選択", {from.get(), after.get()}},
        {L"現在のフレーム以前に終了するオブジェクトを選択", {before.get()}},
    };
    std::vector<std::wstring> items;
    bool enabled = false;
    for (const Case& c : cases) {
        QTest::keyPress(canvas(), Qt::Key_Control);
        chooseMenuPath({submenu, c.item}, [&](QMenu* menu) {
            items.clear();
            for (QAction* action : menu->actions()) {
                if (action->text().toStdWString() != submenu || !action->menu())
                    continue;
                enabled = action->isEnabled();
                for (QAction* inner : action->menu()->actions())
                    items.push_back(inner->text().toStdWString());
            }
        }, Qt::ControlModifier);
        // On an object: with Ctrl the click never selects what is under it.
        QTest::mouseClick(canvas(), Qt::RightButton, Qt::ControlModifier, at(2, 50));
        EXPECT_TRUE(enabled) << System::toUtf8(c.item);
        EXPECT_EQ(selected(scene()), c.selection) << System::toUtf8(c.item);
        EXPECT_FALSE(locked->selected) << System::toUtf8(c.item);
        // With objects selected Ctrl opens the object menu, where what needs
        // the object under the click is greyed.
        std::map<std::wstring, bool> objectMenu;
        readMenuStates(objectMenu, Qt::ControlModifier);
        QTest::mouseClick(canvas(), Qt::RightButton, Qt::ControlModifier, at(6, 30));
        EXPECT_EQ(objectMenu.count(submenu), 0u);
        EXPECT_TRUE(objectMenu[L"削除"]);
        EXPECT_FALSE(objectMenu[L"オブジェクト名を変更"]);
        EXPECT_FALSE(objectMenu[L"中間点を追加"]);
        EXPECT_FALSE(objectMenu[L"中間点を削除"]);
        EXPECT_EQ(objectMenu[L"グループ化"], c.selection.size() > 1) << System::toUtf8(c.item);
        EXPECT_EQ(selected(scene()), c.selection) << System::toUtf8(c.item);
        // The selection lasts while Ctrl is held, as one made by Ctrl clicks.
        QTest::keyRelease(canvas(), Qt::Key_Control);
        EXPECT_TRUE(scene().selection.empty()) << System::toUtf8(c.item);
    }
    EXPECT_EQ(items, (std::vector<std::wstring>{cases[0].item, cases[1].item, cases[2].item}));
    EXPECT_EQ(scene().cursorFrame, 40);
}

TEST_F(TimelineModifiers, ShiftClickChoosesTheFrameRangeFromTheLastCursorFrame)
{
    addObject(0, 0, 299);
    service.settings.moveFrameSelectRangeMode = 1;
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, at(3, 10));
    EXPECT_EQ(scene().frameSelectionStart, -1);
    QTest::mouseClick(canvas(), Qt::LeftButton, Qt::ShiftModifier, at(3, 4));
    EXPECT_EQ(scene().cursorFrame, 4);
    EXPECT_EQ(scene().frameSelectionStart, 4);
    EXPECT_EQ(scene().frameSelectionEnd, 10);
    // Without the mode a Shift click only moves the cursor.
    service.settings.moveFrameSelectRangeMode = 0;
    QTest::mouseClick(canvas(), Qt::LeftButton, Qt::ShiftModifier, at(3, 40));
    EXPECT_EQ(scene().frameSelectionEnd, 10);
}

} // namespace
} // namespace TimelineTest
