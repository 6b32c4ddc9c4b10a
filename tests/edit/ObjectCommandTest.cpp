/*
 * Checks the object commands by the frames they leave on each layer, the clipboard they fill and
 * the undo step they record. A test places objects, selects some of them or a frame range, runs
 * one command and compares framesOn() with the expected ranges. Commands that should be undoable
 * run inside runWithUndo(), which ends on a redo, so the checks after it see the scene as the
 * command left it.
 */
#include "ProjectFixture.h"

#include "edit/ObjectList.h"

using namespace Edit;
using namespace ProjectTest;

namespace {

using Frames = std::vector<std::pair<int, int>>;

// Adds the undo check that most tests here share. It compares whole saved texts, so a detail that
// a command changes but undo forgets shows up even if the test never looks at it.
struct Commands : ProjectFixture {
    // Runs the command, then checks that undo gives back the saved text of
    // before and redo the saved text of after, twice over.
    template <typename F>
    void runWithUndo(F&& run)
    {
        const std::string before = saveText();
        const size_t steps = scene().undoSteps.steps.size();
        run();
        const std::string after = saveText();
        ASSERT_NE(before, after) << "the command changed nothing";
        // One command must make exactly one step, however many objects it touches; with more, a
        // single undo would restore only part of the change.
        ASSERT_EQ(scene().undoSteps.steps.size(), steps + 1);
        // The second round shows that undoing and redoing leave the step itself usable.
        for (int round = 0; round < 2; ++round) {
            undo.undo();
            EXPECT_EQ(saveText(), before);
            undo.redo();
            EXPECT_EQ(saveText(), after);
        }
    }
};

} // namespace

TEST_F(Commands, NoTargetDoesNothingAndLogsNothing)
{
    ObjectPtr object = addObject(0, 0, 9);
    {
        UpdateSection edit(&service);
        // Asks for the layer lists to be brought up to date when the edit ends, so the removed
        // object is gone from them.
        edit.updateLayer = true;
        scene().focusObject = object;
        scene().removeObject(object);
    }
    scene().focusObject = object; // deleted, yet still the focus
    std::vector<std::string> lines;
    // The sink writes into the local vector by reference, so it must be reset before the vector
    // goes out of scope.
    System::Log::setSink([&](const System::Log::Type&, const char*, const char* text) { lines.push_back(text); });
    // An unchanged count shows that a command without a target returns before it opens a
    // transaction, and not merely that it changes nothing.
    const uint64_t transactions = service.transactionCount();
    EditCommand commands = command();
    commands.deleteObject();
    commands.splitObject(5);
    commands.cutObject(true);
    commands.copyObject();
    commands.duplicateObject();
    commands.trimObject();
    commands.separateAudioObject();
    System::Log::resetSink();
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(service.transactionCount(), transactions);
}

TEST_F(Commands, DeleteRestoresExactly)
{
    ObjectPtr a = addObject(0, 0, 9);
    ObjectPtr b = addObject(1, 5, 30);
    select({a, b});
    runWithUndo([&] { command().deleteObject(); });
    undo.undo();
    EXPECT_EQ(framesOn(0), (Frames{{0, 9}}));
    // Undo brings the objects back but does not select them again.
    EXPECT_TRUE(scene().selection.empty());
}

TEST_F(Commands, SplitMakesTwoGroupsAndMovesTheFocus)
{
    ObjectPtr a = addObject(0, 0, 99);
    ObjectPtr b = addObject(1, 20, 99);
    ObjectPtr outside = addObject(2, 60, 99);
    {
        UpdateSection edit(&service);
        auto group = Group::create();
        a->joinGroup(group);
        b->joinGroup(group);
        a->createSection(30, nullptr);
        a->createSection(70, nullptr);
    }
    // The third object starts at 60, so frame 50 does not fall in it and it must stay whole
    // although it is selected.
    select({a, b, outside});
    runWithUndo([&] { command().splitObject(50); });
    EXPECT_EQ(framesOn(0), (Frames{{0, 49}, {50, 99}}));
    EXPECT_EQ(framesOn(2), (Frames{{60, 99}}));
    const ObjectPtr leftA = scene().getLayer(0).objects[0];
    const ObjectPtr rightA = scene().getLayer(0).objects[1];
    const ObjectPtr leftB = scene().getLayer(1).objects[0];
    const ObjectPtr rightB = scene().getLayer(1).objects[1];
    EXPECT_EQ(leftA->sectionStarts, std::vector<int>{30});
    // Section starts count from the object's start. The point at 70 goes to the right piece, which
    // starts at 50, and so becomes 20; the point at 30 stays in the left piece unchanged.
    EXPECT_EQ(rightA->sectionStarts, std::vector<int>{20});
    // The pieces on each side form a group of their own, so moving the left half does not drag the
    // right half along.
    EXPECT_EQ(leftA->group(), leftB->group());
    EXPECT_EQ(rightA->group(), rightB->group());
    EXPECT_NE(leftA->group(), rightA->group());
    EXPECT_EQ(leftA->group()->size(), 2u);

    // The focus is not part of the undo step: it moves to the right piece.
    service.clearSelectObject(false);
    // With nothing selected the command works on the focus object. Splitting 50..99 at 75 leaves
    // three pieces, and the focus follows the one starting at 75.
    scene().focusObject = rightA;
    command().splitObject(75);
    EXPECT_EQ(scene().focusObject, scene().getLayer(0).objects[2]);
    EXPECT_EQ(scene().focusObject->start, 75);
}

// The split frame becomes the first frame of the right piece. At the start, 10, the left piece
// would be empty, so nothing happens and no step is recorded; at the end, 20, the right piece is a
// single frame.
TEST_F(Commands, SplitAtTheEdges)
{
    ObjectPtr a = addObject(0, 10, 20);
    select({a});
    command().splitObject(10);
    EXPECT_EQ(framesOn(0), (Frames{{10, 20}}));
    EXPECT_TRUE(scene().undoSteps.steps.empty());
    command().splitObject(20);
    EXPECT_EQ(framesOn(0), (Frames{{10, 19}, {20, 20}}));
}

TEST_F(Commands, CutWithCloseGapMovesTheRestLeft)
{
    addObject(0, 0, 9);
    ObjectPtr cut = addObject(0, 10, 19);
    addObject(0, 30, 39);
    select({cut});
    runWithUndo([&] { command().cutObject(true); });
    // The later object moves left by the ten frames that were cut, 30 to 20. The gap that was
    // there before, 20..29, keeps its length.
    EXPECT_EQ(framesOn(0), (Frames{{0, 9}, {20, 29}}));
    ASSERT_EQ(service.objectClipboard.size(), 1u);
    EXPECT_EQ(service.objectClipboard.objects[0]->start, 10);
}

TEST_F(Commands, CutRangeInsideOneObject)
{
    ObjectPtr a = addObject(0, 0, 99);
    select({a});
    selectFrames(20, 49);
    runWithUndo([&] {
        // Cutting with the gap closed clears the frame selection. It is set again inside the run
        // so that the texts before and after are both taken with 20..49 selected.
        command().cutObject(true);
        // The frame selection is no model change: undo leaves it reset.
        selectFrames(20, 49);
    });
    // The range is 30 frames long, so the rest, 50..99, moves to 20..69 and joins the first piece
    // without a gap.
    EXPECT_EQ(framesOn(0), (Frames{{0, 19}, {20, 69}}));
    ASSERT_EQ(service.objectClipboard.size(), 1u);
    EXPECT_EQ(service.objectClipboard.objects[0]->start, 20);
    EXPECT_EQ(service.objectClipboard.objects[0]->end, 49);
}

TEST_F(Commands, CutRangeMovesTheCursorWithTheGap)
{
    // The range 20..49 has 30 frames. A cursor behind it moves with the content, 80 to 50; one
    // inside it goes to the range's start, 35 to 20; one before it stays at 10.
    struct Case {
        int cursor;
        int moved;
    };
    for (const Case c : {Case{80, 50}, Case{35, 20}, Case{10, 10}}) {
        ObjectPtr a = addObject(0, 0, 99);
        select({a});
        selectFrames(20, 49);
        scene().cursorFrame = c.cursor;
        command().cutObject(true);
        EXPECT_EQ(scene().cursorFrame, c.moved);
        EXPECT_EQ(scene().frameSelectionStart, -1);
        // The cut leaves two pieces on layer 0. Both are selected and deleted so that the next
        // case starts with an empty layer.
        select({});
        for (const ObjectPtr& object : scene().getLayer(0).objects)
            service.addSelectObject(object, false);
        command().deleteObject();
    }
}

// Each object meets the range 20..49 differently: the first loses its tail, the second lies wholly
// inside and disappears, and the third loses its head and stays in place from 50. Each leaves one
// piece in the clipboard. With no gap closed, the frame selection still fits and is kept.
TEST_F(Commands, CutRangeWithoutClosingKeepsTheFrameSelection)
{
    ObjectPtr head = addObject(0, 0, 29);
    ObjectPtr inside = addObject(1, 22, 40);
    ObjectPtr tail = addObject(2, 45, 80);
    select({head, inside, tail});
    selectFrames(20, 49);
    runWithUndo([&] { command().cutObject(false); });
    EXPECT_EQ(framesOn(0), (Frames{{0, 19}}));
    EXPECT_TRUE(framesOn(1).empty());
    EXPECT_EQ(framesOn(2), (Frames{{50, 80}}));
    EXPECT_EQ(service.objectClipboard.size(), 3u);
    EXPECT_EQ(scene().frameSelectionStart, 20);
}

// Here the frame range alone picks the objects, on all layers. On the locked layer 12..18 survives
// although it lies inside 10..30.
TEST_F(Commands, CutSelectRangeTakesEveryUnlockedObjectInTheRange)
{
    addObject(0, 0, 9);
    addObject(0, 15, 25);
    addObject(1, 40, 50);
    addObject(2, 12, 18);
    scene().layers[2]->layer->lock = true;
    selectFrames(10, 30);
    runWithUndo([&] { command().cutSelectRange(false); });
    EXPECT_EQ(framesOn(0), (Frames{{0, 9}}));
    EXPECT_EQ(framesOn(1), (Frames{{40, 50}}));
    EXPECT_EQ(framesOn(2), (Frames{{12, 18}}));
}

TEST_F(Commands, TrimKeepsTheStartAndFillsTheClipboard)
{
    ObjectPtr a = addObject(0, 0, 99);
    select({a});
    selectFrames(20, 49);
    runWithUndo([&] { command().trimObject(); });
    // The kept part, 20..49, moves to the old start and becomes 0..29. The clipboard gets the two
    // removed parts at their original frames.
    EXPECT_EQ(framesOn(0), (Frames{{0, 29}}));
    ASSERT_EQ(service.objectClipboard.size(), 2u);
    EXPECT_EQ(service.objectClipboard.objects[0]->start, 0);
    EXPECT_EQ(service.objectClipboard.objects[0]->end, 19);
    EXPECT_EQ(service.objectClipboard.objects[1]->start, 50);
    EXPECT_EQ(service.objectClipboard.objects[1]->end, 99);
}

TEST_F(Commands, PasteMovesPastBlockingObjectsAndMakesNewGroups)
{
    ObjectPtr a = addObject(2, 0, 9);
    ObjectPtr b = addObject(3, 5, 14);
    ObjectPtr c = addObject(4, 0, 4);
    {
        UpdateSection edit(&service);
        auto first = Group::create();
        a->joinGroup(first);
        b->joinGroup(first);
        c->joinGroup(Group::create());
        a->name = L"named";
    }
    select({a, b, c});
    command().copyObject();
    addObject(0, 0, 19);
    // The set moves as a whole and keeps its offsets. Pasted at frame 5, a would hit the object at
    // 0..19, so everything shifts until a starts at 20; b, five frames later, then starts at 25,
    // even though its own layer is free.
    runWithUndo([&] { command().pasteObject(0, 5); });
    // Layers 2..4 land on 0..2, moved behind the object at 0..19.
    EXPECT_EQ(framesOn(0), (Frames{{0, 19}, {20, 29}}));
    EXPECT_EQ(framesOn(1), (Frames{{25, 34}}));
    EXPECT_EQ(framesOn(2), (Frames{{0, 9}, {20, 24}}));
    const ObjectPtr pastedA = scene().getLayer(0).objects[1];
    const ObjectPtr pastedB = scene().getLayer(1).objects[0];
    const ObjectPtr pastedC = scene().getLayer(2).objects[1];
    EXPECT_TRUE(pastedA->name.empty());
    EXPECT_EQ(pastedA->group(), pastedB->group());
    EXPECT_NE(pastedA->group(), a->group());
    EXPECT_NE(pastedC->group(), pastedA->group());
    EXPECT_EQ(a->group()->size(), 2u);

    // Pasting again gives independent objects and groups.
    command().pasteObject(0, 5);
    EXPECT_EQ(scene().getLayer(0).objects.size(), 3u);
    EXPECT_NE(scene().getLayer(0).objects[2]->group(), pastedA->group());
}

// Copies keep their frames and look only for other layers. Layers 2 and 3 are taken by the
// originals, so the copies go to 4 and 5.
TEST_F(Commands, DuplicateGoesToTheNearestFreeLayersBelow)
{
    ObjectPtr a = addObject(2, 0, 9);
    ObjectPtr b = addObject(3, 0, 9);
    select({a, b});
    runWithUndo([&] { command().duplicateObject(); });
    EXPECT_EQ(framesOn(4), (Frames{{0, 9}}));
    EXPECT_EQ(framesOn(5), (Frames{{0, 9}}));

    select({a});
    addObject(6, 0, 3);
    command().duplicateObject();
    // Layers 3, 4 and 5 hold objects at those frames now; 6 overlaps too.
    EXPECT_EQ(framesOn(7), (Frames{{0, 9}}));
}

TEST_F(Commands, SeparateSoundMakesOneObjectPerTrack)
{
    // A static value shared by all movie inputs, so it would carry over into other tests; it is
    // set back to 1 before the checks on the result.
    MovieInput::tracks = 2;
    ObjectPtr movie = addObject(0, 0, 49, movieInput);
    // Overlaps the movie at 40..49, so layer 1 is not free and the sounds go to layers 2 and 3.
    addObject(1, 40, 60);
    select({movie});
    ASSERT_TRUE(command().canSeparateAudioObject());
    runWithUndo([&] { command().separateAudioObject(); });
    MovieInput::tracks = 1;
    ASSERT_EQ(framesOn(2), (Frames{{0, 49}}));
    ASSERT_EQ(framesOn(3), (Frames{{0, 49}}));
    const ObjectPtr first = scene().getLayer(2).objects[0];
    const ObjectPtr second = scene().getLayer(3).objects[0];
    EXPECT_EQ(first->effects[1]->name, std::wstring(soundOutput));
    EXPECT_EQ(static_cast<MovieInput&>(*first->effects[0]).track.value, 0);
    EXPECT_EQ(static_cast<MovieInput&>(*second->effects[0]).track.value, 1);
    EXPECT_EQ(movie->effects[1]->name, std::wstring(videoOutput));
    // The movie now has a video output, so no sound is left to separate from it.
    EXPECT_FALSE(command().canSeparateAudioObject());
}

TEST_F(Commands, UndoMaxBoundsTheHistory)
{
    for (int i = 0; i < 5; ++i)
        addObject(0, i * 10, i * 10 + 9);
    undo.setUndoMax(2);
    for (int i = 0; i < 4; ++i) {
        // Looked up anew in each round, because the last object changes with every deletion.
        select({scene().getLayer(0).objects.back()});
        command().deleteObject();
    }
    EXPECT_EQ(scene().undoSteps.steps.size(), 2u);
    undo.undo();
    undo.undo();
    undo.undo(); // nothing left: the two oldest steps were dropped
    // Four deletions left only 0..9, and the two steps kept bring back the two objects deleted
    // last.
    EXPECT_EQ(framesOn(0), (Frames{{0, 9}, {10, 19}, {20, 29}}));
    // A limit of 0 keeps no steps at all, yet the deletion still takes effect and still marks the
    // project as changed.
    undo.setUndoMax(0);
    undo.setModified(false);
    select({scene().getLayer(0).objects.back()});
    command().deleteObject();
    EXPECT_EQ(framesOn(0), (Frames{{0, 9}, {10, 19}}));
    EXPECT_TRUE(scene().undoSteps.steps.empty());
    EXPECT_TRUE(undo.isModified());
    EXPECT_FALSE(undo.canUndo());
    undo.setUndoMax(Undo::UndoService::defaultUndoMax);
}
