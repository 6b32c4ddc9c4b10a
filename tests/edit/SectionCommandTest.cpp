// Creating objects, section points, left gaps, empty frames and lengths.
#include "CommandFixture.h"

using namespace Edit;
using namespace ProjectTest;
using namespace CommandTest;

namespace {

using Frames = std::vector<std::pair<int, int>>;
struct SectionCommands : CommandFixture {};

} // namespace

TEST_F(SectionCommands, CreateObjectTakesTheFreePlaceAndTheFocus)
{
    struct Case {
        int zoom;
        Frames existing;
        int frame;
        std::pair<int, int> expected;
    };
    const Case cases[] = {
        {10000, {}, 100, {100, 180}},                     // 81 frames at the default zoom
        {20000, {}, 100, {100, 140}},                     // 41 frames at 20000
        {10000, {{90, 120}, {150, 300}}, 100, {121, 149}}, // behind the first, before the next
        {10000, {{100, 110}, {111, 115}}, 100, {116, 196}}, // behind two touching objects
        {10000, {{150, 300}}, 100, {100, 149}},           // cut before the next
    };
    for (const Case& c : cases) {
        // Empties the layers so that objects from the previous case can't limit the place found in
        // this one.
        service.project.getScene(0)->clearLayers();
        scene().zoom.setValue(c.zoom);
        for (const auto& [start, end] : c.existing)
            addObject(0, start, end);
        ObjectPtr created;
        runWithUndo([&] {
            created = command().createObject(richInput, 0, c.frame);
            EXPECT_EQ(scene().focusObject, created);
        });
        ASSERT_TRUE(created);
        EXPECT_EQ(std::make_pair(created->start, created->end), c.expected) << "frame " << c.frame;
        // One input effect was asked for, but the object holds two: the command puts a video
        // output behind it.
        ASSERT_EQ(created->effects.size(), 2u);
        EXPECT_EQ(std::wstring(created->effects[1]->name), videoOutput);
    }
}

TEST_F(SectionCommands, CreateObjectRefusesBadRequestsAndFailingSetups)
{
    addObject(0, 0, 9);
    // Each request must throw and leave the project as it was: a layer just past the last, a
    // negative frame, an unknown effect, a start too close to the frame limit and a set-up that
    // throws. In the fourth, 81 frames from `frameMax - 10` would end at `frameMax + 70`.
    runUnchanged([&] {
        EXPECT_THROW(command().createObject(richInput, Scene::layerMax, 0), std::runtime_error);
        EXPECT_THROW(command().createObject(richInput, 0, -1), std::runtime_error);
        EXPECT_THROW(command().createObject(L"ない効果", 0, 20), std::runtime_error);
        EXPECT_THROW(command().createObject(richInput, 0, Object::frameMax - 10), std::runtime_error);
        EXPECT_THROW(command().createObject(richInput, 1, 0,
                                            [](const ObjectPtr&, UpdateSection&) { throw std::runtime_error("no"); }),
                     std::runtime_error);
    });
    // The object whose set-up threw must not stay on layer 1.
    EXPECT_EQ(framesOn(1), Frames{});

    // The set-up runs inside the transaction with the new object.
    ObjectPtr seen;
    ObjectPtr created = command().createObject(richInput, 2, 5, [&](const ObjectPtr& object, UpdateSection& edit) {
        seen = object;
        EXPECT_TRUE(service.isLockedByThisThread());
        object->name = L"設定済み";
    });
    EXPECT_EQ(seen, created);
    EXPECT_EQ(created->name, L"設定済み");
}

TEST_F(SectionCommands, CreateSectionTakesTheValueAtTheFrame)
{
    ObjectPtr object = addObject(0, 0, 100);
    setMoving(object, {0, 100});
    // The value runs from 0 to 100 over frames 0 to 100, so the new point at 25 gets the value 25
    // and the curve keeps its shape.
    runWithUndo([&] { command().createSection(object, 25); });
    EXPECT_EQ(object->sectionStarts, std::vector<int>{25});
    EXPECT_EQ(pointValues(object), (std::vector<double>{0, 25, 100}));

    // At a section's first frame the point goes one frame later.
    command().createSection(object, 0);
    EXPECT_EQ(object->sectionStarts, (std::vector<int>{1, 25}));
}

TEST_F(SectionCommands, CreateSectionWithoutRoomChangesNothing)
{
    ObjectPtr object = addObject(0, 0, 1);
    object->sectionStarts = {1};
    setMoving(object, {0, 1, 2});
    // The object has frames 0 and 1 only. A point at 0 would move on to 1, which is already a
    // point, so there is no place left.
    runUnchanged([&] { command().createSection(object, 0); });
    EXPECT_EQ(object->sectionStarts, std::vector<int>{1});
}

TEST_F(SectionCommands, CreateSectionOnTargetsOnlyWhereTheFrameIsInside)
{
    ObjectPtr inside = addObject(0, 0, 99);
    ObjectPtr atStart = addObject(1, 50, 99);
    ObjectPtr outside = addObject(2, 60, 99);
    select({inside, atStart, outside});
    LogRecorder log;
    // Frame 50 lies inside the first object, on the first frame of the second and before the
    // third. A target that starts at the frame is skipped here, whereas the call on a single
    // object moves the point one frame later.
    runWithUndo([&] { command().createSection(50); });
    EXPECT_TRUE(log.contains("create section frame=50 num=1"));
    EXPECT_EQ(inside->sectionStarts, std::vector<int>{50});
    EXPECT_TRUE(atStart->sectionStarts.empty());
    EXPECT_TRUE(outside->sectionStarts.empty());
}

TEST_F(SectionCommands, DeleteSectionMergesIntoThePreviousSection)
{
    ObjectPtr object = addObject(0, 0, 100);
    object->sectionStarts = {20, 60};
    setMoving(object, {0, 20, 60, 100});
    // Index 1 is the section that starts at 20, the first stored point. Its start and its value
    // go, and section 0 now reaches to 60.
    runWithUndo([&] { command().deleteSection(object, 1); });
    EXPECT_EQ(object->sectionStarts, std::vector<int>{60});
    EXPECT_EQ(pointValues(object), (std::vector<double>{0, 60, 100}));

    // Section 0 has no section before it to merge into, and with one point left, index 2 is past
    // the last section.
    for (int index : {0, -1, 2})
        runUnchanged([&] { command().deleteSection(object, index); });
}

TEST_F(SectionCommands, DeleteSectionOnTargetsOnlyAtPoints)
{
    ObjectPtr a = addObject(0, 0, 100);
    ObjectPtr b = addObject(1, 10, 100);
    a->sectionStarts = {40};
    b->sectionStarts = {30};
    select({a, b});
    runUnchanged([&] { command().deleteSection(41); });
    // The frame is on the timeline while section starts count from the object's start: 0 + 40 and
    // 10 + 30 both give 40. At 41 neither object has a point.
    runWithUndo([&] { command().deleteSection(40); });
    EXPECT_TRUE(a->sectionStarts.empty());
    EXPECT_TRUE(b->sectionStarts.empty());
}

TEST_F(SectionCommands, RemoveLeftGapMovesTargetsAndFollowers)
{
    ObjectPtr a = addObject(0, 10, 19);
    ObjectPtr b = addObject(0, 30, 39);
    addObject(0, 40, 49);
    ObjectPtr other = addObject(1, 5, 9);
    ObjectPtr afterOther = addObject(1, 20, 29);
    select({a, b, afterOther});
    // On layer 0, `a` moves to 0 and `b` closes up to 10; the unselected object behind them
    // follows to 20. On layer 1 the selected object moves up to the end of the unselected one,
    // from 20 to 10.
    runWithUndo([&] { command().removeObjectLeftGap(); });
    EXPECT_EQ(framesOn(0), (Frames{{0, 9}, {10, 19}, {20, 29}}));
    EXPECT_EQ(framesOn(1), (Frames{{5, 9}, {10, 19}}));
    EXPECT_TRUE(scene().selection.empty());
}

TEST_F(SectionCommands, RemoveLeftGapWithoutGapChangesNothing)
{
    ObjectPtr first = addObject(0, 0, 9);
    ObjectPtr touching = addObject(0, 10, 19);
    select({first, touching});
    // Neither target has a gap: one starts at frame 0, the other touches the object before it.
    runUnchanged([&] { command().removeObjectLeftGap(); });
}

TEST_F(SectionCommands, InsertNullFrameMovesWhatStartsAtOrAfterTheFrame)
{
    addObject(0, 50, 80);
    addObject(1, 40, 70);
    addObject(2, 100, 120);
    dialog.frameAnswers = {10};
    // With 10 frames inserted at 50, the object starting exactly there moves to 60. The one from
    // 40 to 70 spans the frame but starts earlier, so it is neither moved nor stretched.
    runWithUndo([&] { command().insertNullFrame(50); });
    EXPECT_EQ(framesOn(0), (Frames{{60, 90}}));
    EXPECT_EQ(framesOn(1), (Frames{{40, 70}}));
    EXPECT_EQ(framesOn(2), (Frames{{110, 130}}));
    EXPECT_EQ(dialog.titles.back(), L"空のフレームを挿入");
    EXPECT_EQ(dialog.shownFrames.back(), 0);

    // Cancelled, zero frames, or a count that would push an object past
    // the frame limit: nothing.
    addObject(3, Object::frameMax - 5, Object::frameMax);
    dialog.frameAnswers = {std::nullopt, 0, 10};
    for (int i = 0; i < 3; ++i)
        runUnchanged([&] { command().insertNullFrame(0); });
}

TEST_F(SectionCommands, ChangeObjectLengthResizesEveryTarget)
{
    ObjectPtr a = addObject(0, 0, 99);
    a->sectionStarts = {50};
    ObjectPtr b = addObject(1, 0, 9);
    addObject(1, 30, 40);
    select({a, b});
    dialog.frameAnswers = {200};
    runWithUndo([&] { command().changeObjectLength(); });
    // The dialog opens with the length of `a`: frames 0 to 99 count as 100.
    EXPECT_EQ(dialog.shownFrames.back(), 100);
    EXPECT_EQ(dialog.titles.back(), L"オブジェクトの長さを変更");
    EXPECT_EQ(framesOn(0), (Frames{{0, 199}}));
    // Section points scale with the length: from 100 to 200 frames, the point at 50 goes to 100.
    EXPECT_EQ(a->sectionStarts, std::vector<int>{100});
    EXPECT_EQ(framesOn(1), (Frames{{0, 29}, {30, 40}})); // stopped before the next object

    // A length of 0 becomes one frame.
    service.clearSelectObject(false);
    // With nothing selected, the command works on the focused object.
    scene().focusObject = b;
    dialog.frameAnswers = {0};
    command().changeObjectLength();
    EXPECT_EQ(framesOn(1), (Frames{{0, 0}, {30, 40}}));
}

TEST_F(SectionCommands, ChangeSectionLengthMovesTheLaterPoints)
{
    ObjectPtr object = addObject(0, 0, 100);
    object->sectionStarts = {20, 60};
    addObject(0, 200, 210);
    dialog.frameAnswers = {50};
    // Section 1 runs from 20 to 59, which is 40 frames. Setting it to 50 adds 10, so the point at
    // 60 goes to 70 and the end from 100 to 110, while its own start stays at 20.
    runWithUndo([&] { command().changeSectionLength(object, 1); });
    EXPECT_EQ(dialog.shownFrames.back(), 40);
    EXPECT_EQ(object->sectionStarts, (std::vector<int>{20, 70}));
    EXPECT_EQ(object->end, 110);

    // Growing stops before the next object; an index beyond the points and a
    // cancelled dialog change nothing.
    dialog.frameAnswers = {500};
    // Section 2 is the last one and starts at 70, so 500 frames would end at 569. The object at
    // 200 stops it at 199.
    command().changeSectionLength(object, 2);
    EXPECT_EQ(object->end, 199);
    runUnchanged([&] { command().changeSectionLength(object, 3); });
    runUnchanged([&] { command().changeSectionLength(object, 0); });
}
