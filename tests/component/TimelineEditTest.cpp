/*
 * Drives the timeline with synthetic mouse, wheel and drop events and checks what they leave in
 * the scene: object frames and layers, layer settings, cursor, scroll position, tips and undo
 * steps. The suites are aliases of one fixture, which supplies the scene, the edit service, the
 * undo history and helpers that turn a layer and frame into a canvas point. Menu choices and popup
 * or dialog handlers are set up before the click that opens the window, since they act while it is
 * open. Loops that reuse a scene clear the selection and delete or undo their edits between cases.
 * Options changed by a test live in shared settings and may need putting back.
 */
#include "TimelineFixture.h"

#include "support/Screenshots.h"

#include <QAction>
#include <QDropEvent>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QMimeData>
#include <QUrl>

namespace TimelineTest {
namespace {

using Timeline = TimelineFixture;

// Layer 1's object of frames 20 to 79, cut at frame 50.
void expectSplitAtFrame50(Edit::Scene& scene)
{
    // Both ends of an object are inclusive, so a cut at 50 gives the left piece 49 as its last
    // frame and the right piece 50 as its first: 30 frames each, 60 in all as before.
    const auto& pieces = scene.getLayer(1).objects;
    // A fatal assertion in a helper leaves only the helper; the calling test goes on. It is here
    // to keep the indexing below within bounds.
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0]->start, 20);
    EXPECT_EQ(pieces[0]->end, 49);
    EXPECT_EQ(pieces[1]->start, 50);
    EXPECT_EQ(pieces[1]->end, 79);
}

TEST_F(Timeline, ObjectMadeFromTheEmptySpaceMenuStandsWhereTheMenuOpened)
{
    // The choice is registered first and the click then opens the menu; the other way round
    // nothing would be waiting when the menu appears.
    expectOneUndoStep([&] {
        chooseMenuPath({L"メディアオブジェクトを追加", figure});
        QTest::mouseClick(canvas(), Qt::RightButton, {}, at(2, 30));
    });
    const auto& objects = scene().getLayer(2).objects;
    // The size has to be asserted, not just expected, because the next lines read element 0.
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0]->start, 30);
    EXPECT_EQ(objects[0]->effects.front()->name, std::wstring(figure));
    ::Test::saveScreenshot(canvas(), "timeline-created");
}

TEST_F(Timeline, ObjectMenuGreysWhatCannotActAtTheClick)
{
    const Edit::ObjectPtr object = addObject(1, 20, 59);
    {
        // The object covers 20..59 and gets its point at frame 40, so the three clicks below fall
        // on the first frame, on the point, and ten frames past it.
        Edit::EditCommand(service).createSection(object, 40);
    }
    struct Case {
        int frame;
        int pixel;
        bool split;
        bool deletePoint;
    };
    // The split frame is the clicked one: "分割" needs start < f <= end; the
    // point can be removed only within 8 pixels of it.
    for (const Case c : {Case{20, 1, false, false}, Case{40, 1, true, true}, Case{50, 2, true, false}}) {
        // Filled by reference while the menu is open during the click, so it must be declared
        // before it and is new for each case.
        std::map<std::wstring, bool> states;
        readMenuStates(states);
        QTest::mouseClick(canvas(), Qt::RightButton, {}, at(1, c.frame, c.pixel));
        // Indexing the map gives false for a label the menu does not hold, just as for a greyed
        // one; the cases that expect true are what prove the label matches.
        EXPECT_EQ(states[L"分割"], c.split) << c.frame;
        EXPECT_EQ(states[L"中間点を削除"], c.deletePoint) << c.frame;
        EXPECT_TRUE(states[L"オブジェクト名を変更"]) << c.frame;
        // The next click must find no selection left from this one, or the menu could be judged on
        // the earlier case.
        service.clearSelectObject(false);
    }
}

TEST_F(Timeline, DeletePointIsOfferedOnlyOnASectionPointNeverOnTheEnds)
{
    const Edit::ObjectPtr object = addObject(1, 20, 79);
    Edit::EditCommand(service).createSection(object, 40);
    // Section points are stored as offsets from the object's start, not as scene frames: 40 - 20 =
    // 20.
    ASSERT_EQ(object->sectionStarts, std::vector<int>{20});
    struct Row {
        int frame;
        bool remove;
    };
    // The start and the end of the object are no points, whatever the
    // cursor: it stands at each clicked frame too.
    for (const Row row : {Row{20, false}, Row{30, false}, Row{40, true}, Row{60, false}, Row{79, false}}) {
        // With the cursor on the clicked frame, a cursor resting on frame 20 or 79 would show up
        // as a wrongly offered entry.
        service.setCurrentFrame(row.frame);
        std::map<std::wstring, bool> states;
        readMenuStates(states);
        QTest::mouseClick(canvas(), Qt::RightButton, {}, at(1, row.frame, 1));
        EXPECT_EQ(states[L"中間点を削除"], row.remove) << row.frame;
        service.clearSelectObject(false);
        // The first right click only reads the states. Where removal is offered, a second one at
        // the same place really chooses it.
        if (!row.remove)
            continue;
        expectOneUndoStep([&] {
            chooseMenuPath({L"中間点を削除"});
            QTest::mouseClick(canvas(), Qt::RightButton, {}, at(1, row.frame, 1));
        });
        EXPECT_TRUE(object->sectionStarts.empty());
        // Undo is checked through the pointer taken at the start, so it has to bring the point
        // back on this same object; the cases after this one need the point again.
        undo.undo();
        EXPECT_EQ(object->sectionStarts, std::vector<int>{20});
        service.clearSelectObject(false);
    }
}

TEST_F(Timeline, SplitAndSectionPointsFromTheObjectMenu)
{
    const Edit::ObjectPtr object = addObject(1, 20, 79);
    expectOneUndoStep([&] {
        chooseMenuPath({L"中間点を追加"});
        QTest::mouseClick(canvas(), Qt::RightButton, {}, at(1, 50));
    });
    // Frame 50 lies 30 frames after the start at 20.
    ASSERT_EQ(object->sectionStarts, std::vector<int>{30});
    service.clearSelectObject(false);
    // The cut falls exactly on the section point just made, and the pieces must still meet at 49
    // and 50.
    expectOneUndoStep([&] {
        chooseMenuPath({L"分割"});
        QTest::mouseClick(canvas(), Qt::RightButton, {}, at(1, 50));
    });
    expectSplitAtFrame50(scene());
}

TEST_F(Timeline, SplitAtTheCurrentFrameCutsWhereTheCursorStandsNotWhereTheMenuOpened)
{
    // The option is kept with the edit settings: the next test starts without it.
    struct Restore {
        // A reference to the setting itself, so the destructor resets the stored option also when
        // a failed assertion leaves the test early.
        int& flag;
        ~Restore() { flag = 0; }
    } restore{service.settings.addSectionSplitByCursorFrame};
    const Edit::ObjectPtr object = addObject(1, 20, 79);
    chooseMenuPath({L"オプション", L"中間点追加・分割を現在のフレームで行う"});
    // Layer 4 is empty, so this opens the menu of the empty space, where the options are, and not
    // the object's.
    QTest::mouseClick(canvas(), Qt::RightButton, {}, at(4, 10));
    ASSERT_EQ(service.settings.addSectionSplitByCursorFrame, 1);

    // The menu opens on frame 30 each time; the cursor decides: not at the
    // object's first frame, up to its last.
    struct Case {
        int cursor;
        bool split;
    };
    // Frame 20 fails as the first frame, since a cut there would leave an empty left piece; 79
    // passes and would leave a right piece of one frame. The menu's own frame, 30, could be split
    // in all three cases, so a false can only come from the cursor.
    for (const Case c : {Case{20, false}, Case{79, true}, Case{30, true}}) {
        // Layer 3 holds nothing, so the left click moves the cursor without touching the object.
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, at(3, c.cursor));
        ASSERT_EQ(scene().cursorFrame, c.cursor);
        std::map<std::wstring, bool> states;
        readMenuStates(states);
        QTest::mouseClick(canvas(), Qt::RightButton, {}, at(1, 30));
        EXPECT_EQ(states[L"分割"], c.split) << c.cursor;
        service.clearSelectObject(false);
    }

    // The cursor goes to 50 and the menu opens at 30: a cut that followed the menu would give
    // 20..29 and 30..79 and fail the check below.
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, at(3, 50));
    ASSERT_EQ(scene().cursorFrame, 50);
    expectOneUndoStep([&] {
        chooseMenuPath({L"分割"});
        QTest::mouseClick(canvas(), Qt::RightButton, {}, at(1, 30));
    });
    expectSplitAtFrame50(scene());
    // Splitting leaves the cursor where it was.
    EXPECT_EQ(scene().cursorFrame, 50);
}

TEST_F(Timeline, DraggingAnObjectMovesItByLayersAndFrames)
{
    struct Case {
        int toLayer;
        int toFrame; // where the pressed frame goes
        int start;   // expected
        int layer;
    };
    // The press is on frame 30 of an object 20..39 on layer 1; an obstacle
    // stands on layer 3 at 60..79.
    for (const Case c : {Case{1, 50, 40, 1}, Case{2, 25, 15, 2}, Case{3, 75, 80, 3}, Case{3, 62, 40, 3},
                         Case{0, 5, 0, 0}}) {
        service.clearSelectObject(false);
        // Both objects are made anew for each case, as the previous round deleted its own.
        std::vector<Edit::ObjectPtr> made{addObject(1, 20, 39), addObject(3, 60, 79)};
        // Without this the obstacle's edges could pull the object and hide where the drag itself
        // puts it.
        service.settings.layerObjectMoveSnap = 0;
        // The press is 10 frames into the object, so the wanted start is the target frame less 10.
        // Target 75 wants 65..84, which overlaps 60..79, and the nearer free side is 80; target 62
        // wants 52..71 and goes to 40..59 instead, ending just before the obstacle. Target 5 wants
        // -5 and is held at 0.
        expectOneUndoStep([&] { drag(at(1, 30), at(c.toLayer, c.toFrame)); });
        EXPECT_EQ(made[0]->start, c.start) << c.toLayer << "," << c.toFrame;
        // The length never changes, even when the object is pushed aside: 20 frames, so the last
        // is the start plus 19.
        EXPECT_EQ(made[0]->end, c.start + 19) << c.toLayer << "," << c.toFrame;
        EXPECT_EQ(made[0]->layer, c.layer) << c.toLayer << "," << c.toFrame;
        Edit::EditCommand command(service);
        // The deletion below takes what is selected, so the selection is rebuilt to hold exactly
        // the two objects of this round.
        service.clearSelectObject(false);
        for (const Edit::ObjectPtr& object : made)
            service.addSelectObject(object, false);
        command.deleteObject();
    }
}

TEST_F(Timeline, MovedObjectSnapsToTheBoundaryOfAnotherWithinEightPixels)
{
    const Edit::ObjectPtr moved = addObject(1, 20, 39);
    const Edit::ObjectPtr fixed = addObject(2, 100, 119);
    struct Case {
        bool snap;
        int toFrame;
        int start;
    };
    // Dragged end + 1 lands at 99, one frame left of 100: within the radius
    // of 80000 / 50000 + 1 = 2 frames it snaps to 100; at 90 nothing is
    // near.
    for (const Case c : {Case{true, 89, 80}, Case{false, 89, 79}, Case{true, 80, 70}}) {
        service.settings.layerObjectMoveSnap = c.snap ? 1 : 0;
        // Pressing 10 frames in makes the dragged start the target less 10: target 89 gives
        // 79..98, whose end + 1 is the 99 above, and the snap moves the start to 80. Target 80
        // gives 70..89, ten frames short of the boundary.
        const int pressed = moved->start + 10;
        const int startBefore = moved->start;
        drag(at(1, pressed), at(1, c.toFrame));
        EXPECT_EQ(moved->start, c.start) << c.snap << "," << c.toFrame;
        service.clearSelectObject(false);
        // Puts the object back to 20..39, so each case drags from the same place and both undo and
        // drag are tested in turn.
        undo.undo();
        EXPECT_EQ(moved->start, startBefore);
    }
    EXPECT_EQ(fixed->start, 100);
}

TEST_F(Timeline, TrimmingEdgesStopsAtSectionPointsAndNeighbours)
{
    struct Case {
        bool left;
        int toFrame;
        int start;
        int end;
    };
    // Object 30..69 with a point at 50; a neighbour 0..9 on its left and
    // 90..99 on its right.
    for (const Case c : {Case{true, 40, 40, 69}, Case{true, 60, 49, 69}, Case{true, 2, 10, 69},
                         Case{false, 80, 30, 80}, Case{false, 95, 30, 89}, Case{false, 40, 30, 51}}) {
        std::vector<Edit::ObjectPtr> made{addObject(1, 0, 9), addObject(1, 30, 69), addObject(1, 90, 99)};
        // The neighbours and the point bound the trimming. Going right, the left edge stops at 49,
        // one frame before the point; going left it stops at 10, right after 0..9. The right edge
        // stops at 89 before the neighbour at 90, and at 51 when pulled back towards the point.
        Edit::EditCommand(service).createSection(made[1], 50);
        service.clearSelectObject(false);
        service.settings.layerObjectMoveSnap = 0;
        // An edge is grabbed within a few pixels of the boundary: the left one at the start of its
        // first frame, the right one in the last of the five pixels of frame 69. The goal uses the
        // same pixel offset, so the pointer travels whole frames.
        const QPoint edge = c.left ? at(1, 30, 1) : at(1, 69, 4);
        const QPoint goal = c.left ? at(1, c.toFrame, 1) : at(1, c.toFrame, 4);
        expectOneUndoStep([&] { drag(edge, goal); });
        // Moving the start has to rewrite the point's offset as well: with the start at 40 it
        // becomes 10, with the start at 10 it becomes 40, and the sum stays 50.
        EXPECT_EQ(made[1]->start, c.start) << c.left << "," << c.toFrame;
        EXPECT_EQ(made[1]->end, c.end) << c.left << "," << c.toFrame;
        // The section point keeps its frame.
        EXPECT_EQ(made[1]->start + made[1]->sectionStarts.front(), 50) << c.left << "," << c.toFrame;
        service.clearSelectObject(false);
        for (const Edit::ObjectPtr& object : made)
            service.addSelectObject(object, false);
        Edit::EditCommand(service).deleteObject();
    }
}

TEST_F(Timeline, SectionPointDragsBetweenItsNeighbours)
{
    const Edit::ObjectPtr object = addObject(1, 20, 79);
    Edit::EditCommand(service).createSection(object, 40);
    Edit::EditCommand(service).createSection(object, 60);
    service.clearSelectObject(false);
    service.settings.layerObjectMoveSnap = 0;
    expectOneUndoStep([&] { drag(at(1, 40, 2), at(1, 50, 2)); });
    // Offsets from 20: the dragged point is now at frame 50, the other still at 60.
    EXPECT_EQ(object->sectionStarts, (std::vector<int>{30, 40}));
    service.clearSelectObject(false);
    // The next point is at 20 + 40 = 60, so a drag to 70 ends at frame 59, offset 39. The points
    // keep their order and never share a frame.
    drag(at(1, 50, 2), at(1, 70, 2));
    // Stops one frame before the next point.
    EXPECT_EQ(object->sectionStarts, (std::vector<int>{39, 40}));
}

TEST_F(Timeline, LayerHeaderClickHidesDragMovesAndMenuLocks)
{
    const Edit::ObjectPtr object = addObject(1, 10, 19);
    // One click on the header does two things, hiding the layer and making it current, yet leaves
    // a single undo step.
    expectOneUndoStep([&] { QTest::mouseClick(canvas(), Qt::LeftButton, {}, headerAt(1)); });
    EXPECT_TRUE(scene().getLayer(1).layer->hide);
    EXPECT_EQ(scene().cursorLayer, 1);
    ::Test::saveScreenshot(canvas(), "timeline-hidden-layer");

    // The hidden flag travels with the row and its object, so layer 4 is hidden afterwards and
    // layer 1 is not.
    expectOneUndoStep([&] { drag(headerAt(1), headerAt(4)); });
    EXPECT_EQ(object->layer, 4);
    EXPECT_TRUE(scene().getLayer(4).layer->hide);
    EXPECT_FALSE(scene().getLayer(1).layer->hide);

    expectOneUndoStep([&] {
        chooseMenuPath({L"レイヤーのロック"});
        QTest::mouseClick(canvas(), Qt::RightButton, {}, headerAt(4));
    });
    EXPECT_TRUE(scene().getLayer(4).layer->lock);
    // An object on a locked layer only moves: its edge is no edge.
    EXPECT_EQ(area().zoneAt(*object, area().pixelOf(10) + 1).first, Component::ZoneBody);
}

// An open menu takes the pointer: the column sees it leave, and when the
// menu closes with the pointer where it was, no move comes back. A right
// click at that same point opens the layer menu again, each time.
TEST_F(Timeline, TheLayerMenuOpensAgainAtThePointWhereTheLastOneClosed)
{
    // The only pointer move of the test: later rounds get no other, so the right click itself has
    // to find the layer under it.
    QTest::mouseMove(canvas(), headerAt(2));
    for (int time = 1; time <= 3; ++time) {
        // The popup handler writes here by reference, so the list has to live until the click and
        // the events after it are done.
        QStringList entries;
        ::Test::whenPopupOpens([&](QWidget* popup) {
            for (QAction* action : popup->actions())
                entries << action->text();
            // Closes the menu without choosing, so the layers are the same in every round.
            QTest::keyClick(popup, Qt::Key_Escape);
        });
        QTest::mouseClick(canvas(), Qt::RightButton, {}, headerAt(2));
        QApplication::processEvents();
        EXPECT_TRUE(entries.contains(QString::fromStdWString(L"レイヤーのロック"))) << "right click " << time;
        ::Test::cancelWindowWaits();
        // What the system gives the window while the menu holds the pointer.
        QEvent leave(QEvent::Leave);
        // Delivered at once, so the canvas has handled the leave before the next right click
        // comes.
        QApplication::sendEvent(canvas(), &leave);
    }
    EXPECT_EQ(scene().cursorLayer, 2);
}

TEST_F(Timeline, LayerRenamedThroughTheDialogAndShownByName)
{
    // The project keeps the settings of the layers up to the highest used.
    addObject(3, 0, 9);
    // Two waits are set up inside one another: the dialog handler first, then the menu choice, and
    // the click last, which sets off both.
    expectOneUndoStep([&] {
        ::Test::whenModalOpens([](QWidget* dialog) {
            // If no edit field is found the name stays as it was and the check after the dialog
            // fails, rather than the handler crashing.
            auto* edit = dialog->findChild<QLineEdit*>();
            if (edit)
                edit->setText(QStringLiteral("背景"));
            ::Test::saveScreenshot(dialog, "timeline-rename-layer");
            QTest::keyClick(dialog, Qt::Key_Return);
            // If Return did not accept the dialog it is closed here, since an open modal dialog
            // would keep the test from going on.
            if (dialog->isVisible())
                dialog->close();
        });
        chooseMenuPath({L"レイヤー名を変更"});
        QTest::mouseClick(canvas(), Qt::RightButton, {}, headerAt(2));
    });
    EXPECT_EQ(scene().getLayer(2).layer->name, L"背景");
    EXPECT_EQ(Component::EditLayerHeaderControl::displayName(*scene().getLayer(2).layer, 2), L"背景");
    // A layer without a name is shown by its number counted from one, so index 3 reads Layer4.
    EXPECT_EQ(Component::EditLayerHeaderControl::displayName(*scene().getLayer(3).layer, 3), L"Layer4");
}

TEST_F(Timeline, OtherLayersHiddenThenAllShown)
{
    addObject(0, 0, 9);
    addObject(3, 0, 9);
    expectOneUndoStep([&] {
        chooseMenuPath({L"他のレイヤーを表示/非表示"});
        QTest::mouseClick(canvas(), Qt::RightButton, {}, headerAt(2));
    });
    // Layers 0 to 3 are checked, empty layer 1 included: all but the clicked one are hidden.
    for (int layer = 0; layer < 4; ++layer)
        EXPECT_EQ(scene().getLayer(layer).layer->hide, layer != 2) << layer;
    // Elsewhere on the row: the same point again so soon would be a double
    // click.
    chooseMenuPath({L"他のレイヤーを表示/非表示"});
    // The same command works as a toggle: with the others already hidden it shows them all.
    QTest::mouseClick(canvas(), Qt::RightButton, {}, headerAt(2) + QPoint(15, 0));
    for (int layer = 0; layer < 4; ++layer)
        EXPECT_FALSE(scene().getLayer(layer).layer->hide) << layer;
}

TEST_F(Timeline, DroppedPictureFileBecomesAnObjectAtTheDropPoint)
{
    const std::filesystem::path file = dir / "mark.svg";
    ::Test::writeFile(file, "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'>"
                            "<rect width='8' height='8' fill='red'/></svg>");
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
    const QPoint point = at(2, 40);
    // Enter, move and drop are sent as a drag from outside would send them, and together may add
    // only one undo step. Sending is synchronous, so the mime data on the stack outlives its use.
    expectOneUndoStep([&] {
        QDragEnterEvent enter(point, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDragMoveEvent move(point, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas(), &move);
        QDropEvent dropped(point, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas(), &dropped);
    });
    const auto& objects = scene().getLayer(2).objects;
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0]->start, 40);
    // An SVG file is taken in as a figure object, the same effect the menu creates.
    EXPECT_EQ(objects[0]->effects.front()->name, std::wstring(figure));
}

TEST_F(Timeline, DroppedFileOfNoKnownKindIsRefused)
{
    const std::filesystem::path file = dir / "notes.unknownkind";
    ::Test::writeFile(file, "x");
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
    // The whole model as text, so that a change anywhere in it would be noticed, not just a new
    // object on layer 2.
    const std::string before = modelText();
    QDragEnterEvent enter(at(2, 40), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas(), &enter);
    EXPECT_EQ(enter.dropAction(), Qt::IgnoreAction);
    // The drop is sent even though the enter was refused: the drop handler must turn the file away
    // by itself.
    QDropEvent dropped(at(2, 40), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas(), &dropped);
    EXPECT_EQ(modelText(), before);
}

TEST_F(Timeline, WheelScrollsFramesAndZoomKeepsTheFrameUnderThePointer)
{
    // Long enough that the scrolling below is not stopped by the end of the scene.
    addObject(0, 0, 2999);
    ::Test::turnWheel(canvas(), at(0, 10), -120);
    // 100 pixels' worth of frames at five pixels a frame, whatever the delta.
    EXPECT_EQ(scene().displayFrame, 20);
    ::Test::turnWheel(canvas(), at(0, 30), -360);
    // A delta three times as large still scrolls one step of 20 frames, from 20 to 40; only its
    // sign counts.
    EXPECT_EQ(scene().displayFrame, 40);
    ::Test::turnWheel(canvas(), at(0, 50), 120);
    EXPECT_EQ(scene().displayFrame, 20);
    // A zoom step keeps frame 60 at its pixel.
    const int pixel = area().pixelOf(60);
    // The pixel is taken before the zoom. With the view at frame 20 and five pixels a frame, frame
    // 60 is some 200 pixels in; at 7.5 pixels a frame the view must start near frame 33 to keep it
    // there.
    panel().setFrameZoom(Edit::FrameZoom::step(scene().zoom, 1), 60, false);
    EXPECT_EQ(scene().zoom.value, 75000);
    // One frame of tolerance, since the view starts on a whole frame and 60 - 200 / 7.5 is not
    // one.
    EXPECT_NEAR(area().frameAt(pixel), 60, 1);
    ::Test::saveScreenshot(canvas(), "timeline-zoomed");
}

TEST_F(Timeline, ClickOnEmptySpaceMovesTheCurrentFrameAndLayer)
{
    // Gives the scene frames up to 299, so that frame 57 lies inside it, while layer 3 stays
    // empty.
    addObject(0, 0, 299);
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, at(3, 57));
    EXPECT_EQ(scene().cursorFrame, 57);
    EXPECT_EQ(scene().cursorLayer, 3);
    ::Test::saveScreenshot(canvas(), "timeline-cursor");
}

} // namespace
} // namespace TimelineTest

namespace TimelineTest {
namespace {

using TimelineLayers = TimelineFixture;

TEST_F(TimelineLayers, InsertAndDeleteLayersMoveTheRowsBelowWithTheirObjects)
{
    std::vector<Edit::ObjectPtr> made{addObject(0, 0, 9), addObject(1, 0, 9), addObject(2, 0, 9)};
    // Inserting at layer 1 leaves layer 0 alone and moves 1 to 2 and 2 to 3; deleting layer 2 then
    // removes the second object with its row and brings the third from 3 back to 2.
    expectOneUndoStep([&] {
        chooseMenuPath({L"レイヤーを挿入"});
        QTest::mouseClick(canvas(), Qt::RightButton, {}, headerAt(1));
    });
    EXPECT_EQ(made[0]->layer, 0);
    EXPECT_EQ(made[1]->layer, 2);
    EXPECT_EQ(made[2]->layer, 3);
    expectOneUndoStep([&] {
        chooseMenuPath({L"レイヤーを削除"});
        QTest::mouseClick(canvas(), Qt::RightButton, {}, headerAt(2) + QPoint(10, 0));
    });
    EXPECT_EQ(made[0]->layer, 0);
    // The deleted object is kept alive by the vector; a layer of -1 marks it as no longer in the
    // scene.
    EXPECT_EQ(made[1]->layer, -1);
    EXPECT_EQ(made[2]->layer, 2);
    EXPECT_TRUE(scene().getLayer(1).objects.empty());
}

TEST_F(TimelineLayers, NamesInTipsAreShownAsTheyAreNeverAsFormats)
{
    const Edit::ObjectPtr object = addObject(1, 10, 39);
    {
        // The names are set directly in the model inside an update section, which ends with this
        // block, before the tips are asked for.
        Edit::UpdateSection edit(&service);
        scene().getLayer(1).layer->name = L"100%s %n";
        object->name = L"%d%ls";
    }
    QTest::mouseMove(canvas(), headerAt(1));
    // The hover handler is called directly instead of waiting for the pointer to rest.
    header().procHover();
    // The name is exactly eight characters long, so the tip has to begin with it unchanged.
    EXPECT_EQ(Window::ToolTips::text().substr(0, 8), L"100%s %n");
    QTest::mouseMove(canvas(), at(1, 20));
    area().procHover();
    const std::wstring tip = Window::ToolTips::text();
    EXPECT_NE(tip.find(L" : %d%ls\n"), std::wstring::npos) << System::toUtf8(tip);
    // Start 10 at 30 frames a second, 30 frames long.
    EXPECT_NE(tip.find(L"00:00:00.33 ( 00:01.00 )"), std::wstring::npos) << System::toUtf8(tip);
}

} // namespace
} // namespace TimelineTest

namespace TimelineTest {
namespace {

using TimelineGrid = TimelineFixture;

TEST_F(TimelineGrid, WithTheTempoGridShownMovedObjectsSnapToBeats)
{
    // 120 beats a minute at 30 frames a second: a beat every 15 frames, 75
    // pixels apart at this zoom.
    const Edit::ObjectPtr moved = addObject(1, 20, 39);
    service.settings.layerObjectMoveSnap = 1;
    struct Case {
        bool grid;
        int start;
    };
    // The drag goes nine frames to the right, from 20 to 29. The second beat, at frame 30, is one
    // frame away and takes the start when the grid is shown; with it hidden there is nothing to
    // snap to.
    for (const Case c : {Case{true, 30}, Case{false, 29}}) {
        panel().tempoGrid = c.grid ? 1 : 0;
        drag(at(1, 25), at(1, 34));
        EXPECT_EQ(moved->start, c.start) << c.grid;
        service.clearSelectObject(false);
        undo.undo();
        EXPECT_EQ(moved->start, 20);
    }
    panel().tempoGrid = 1;
    // Paints the grid for the screenshot, since the flag was set directly and not through the
    // menu.
    panel().procPaint();
    ::Test::saveScreenshot(canvas(), "timeline-tempo-grid");
    // The options outlive the panel in the settings.
    panel().tempoGrid = 0;
}

} // namespace
} // namespace TimelineTest

namespace TimelineTest {
namespace {

using TimelineTips = TimelineFixture;

TEST_F(TimelineTips, EdgeDragShowsTheBoundaryTimeUntilTheRelease)
{
    const Edit::ObjectPtr object = addObject(1, 30, 69);
    service.settings.layerObjectMoveSnap = 0;
    // Press, moves and release are sent one by one, so that the tip can be read while the button
    // is still down.
    QTest::mousePress(canvas(), Qt::LeftButton, {}, at(1, 69, 4));
    QTest::mouseMove(canvas(), at(1, 75, 4));
    QTest::mouseMove(canvas(), at(1, 80, 4));
    ASSERT_EQ(object->end, 80);
    // The frame after the end, 81, is 2.7 s; 51 frames from the start.
    EXPECT_TRUE(Window::ToolTips::isShown());
    EXPECT_EQ(Window::ToolTips::text(), L"00:00:02.70 ( 00:01.70 )");
    QTest::mouseRelease(canvas(), Qt::LeftButton, {}, at(1, 80, 4));
    EXPECT_FALSE(Window::ToolTips::isShown());
}

// The hover tip of an object goes with the object: deleted while the
// pointer rests on it, the tip does not stay over the empty row.
TEST_F(TimelineTips, TheHoverTipOfADeletedObjectGoesWithIt)
{
    const Edit::ObjectPtr object = addObject(1, 10, 39);
    // The click gives the object the focus but leaves no selection, so the deletion below acts on
    // the focused object.
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, at(1, 20));
    ASSERT_EQ(scene().focusObject, object);
    QTest::mouseMove(canvas(), at(1, 22));
    area().procHover();
    ASSERT_TRUE(Window::ToolTips::isShown());
    Edit::EditCommand(service).deleteObject();
    // Lets queued events run before the tip is checked.
    QApplication::processEvents();
    ASSERT_LT(object->layer, 0);
    EXPECT_FALSE(Window::ToolTips::isShown());
}

TEST_F(TimelineTips, ClickOnAnObjectGivesItTheFocus)
{
    const Edit::ObjectPtr first = addObject(1, 10, 29);
    const Edit::ObjectPtr second = addObject(2, 40, 59);
    // Captured by reference in the listener, so the listener must be removed before this test
    // ends.
    int notified = 0;
    Event::EventInstance listener;
    events.instance()->addListener<Event::EventList::FocusObject>(&listener,
                                                                 [&notified](const Event::ObjectPointer&) { ++notified; });
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, at(1, 20));
    EXPECT_EQ(scene().focusObject, first);
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, at(2, 50));
    EXPECT_EQ(scene().focusObject, second);
    EXPECT_EQ(area().focusTracker.object, second);
    // One notification for each of the two focus changes; a repeated one would show here.
    EXPECT_EQ(notified, 2);
    // The click's selection does not outlive the click.
    EXPECT_TRUE(scene().selection.empty());
    // The checks above are expectations, not assertions, so a failure does not skip this removal
    // and leave a listener pointing at dead locals.
    events.instance()->removeListener(&listener);
}

} // namespace
} // namespace TimelineTest
