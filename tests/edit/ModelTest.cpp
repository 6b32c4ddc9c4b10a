/*
 * Pins the rules of the edit model directly, with no service in between: scenes made on lookup,
 * integer lists, zoom levels, searches in a layer's sorted objects, section points and group
 * membership. Tests that search a layer or list a group's objects create or remove them first and
 * then call updateLayers() before looking. Frame ranges include both ends, so an object at 0..9
 * touches one starting at 10 without overlapping it.
 */
#include "edit/FrameZoom.h"
#include "edit/Group.h"
#include "edit/IntList.h"
#include "edit/Project.h"
#include "edit/Scene.h"

#include <gtest/gtest.h>

using namespace Edit;

// getScene() creates a scene that is missing, while findScene() only looks. A new scene's order is
// one past the highest in use, not the number of scenes: with orders 0 and 7 the third scene gets
// 8, so reordered scenes never share a place with it.
TEST(Project, NewScenesComeLastInDisplayOrder)
{
    Project project;
    ScenePtr root = project.getScene(0);
    EXPECT_EQ(root->displayOrder, 0);
    EXPECT_EQ(root->name, L"Root");
    project.getScene(5)->displayOrder = 7;
    ScenePtr third = project.getScene(2);
    EXPECT_EQ(third->displayOrder, 8);
    EXPECT_EQ(third->name, L"Scene2");
    EXPECT_EQ(project.getScene(2), third);
    EXPECT_FALSE(project.findScene(3));
    // Scenes 0, 5 and 2. Neither the repeated getScene(2) nor the failed findScene(3) may add one.
    EXPECT_EQ(project.scenes.size(), 3u);
}

TEST(Project, SceneIdHashIsFnv1aOverFourBytes)
{
    // FNV-1a of the bytes 01 00 00 00.
    uint64_t h = 0xcbf29ce484222325ull;
    for (uint8_t b : {1, 0, 0, 0}) {
        h ^= b;
        h *= 0x100000001b3ull;
    }
    // The hash is worked out in 64 bits and narrowed last, so the expected value also holds where
    // size_t is smaller.
    EXPECT_EQ(SceneIdHash{}(1), static_cast<size_t>(h));
}

TEST(Scene, StartsWithDefaultsAndOneSlot)
{
    Scene scene(0, 0);
    EXPECT_EQ(scene.layerCount(), 1);
    EXPECT_EQ(scene.layers[0]->layer->index, 0);
    EXPECT_EQ(scene.width, 1920);
    EXPECT_EQ(scene.height, 1080);
    EXPECT_EQ(scene.videoRate, 30);
    EXPECT_EQ(scene.videoScale, 1);
    EXPECT_EQ(scene.audioRate, 44100);
    EXPECT_EQ(scene.gridX, (std::vector<int>{16, -16}));
    EXPECT_EQ(scene.zoom.value, 10000);
    // -1 stands for no frame selection, because 0 is a frame that can be selected.
    EXPECT_EQ(scene.frameSelectionStart, -1);
    EXPECT_EQ(scene.camera[2], -1024.0f);
    // Out of range: the shared empty slot with default settings.
    EXPECT_TRUE(scene.getLayer(50).objects.empty());
    EXPECT_TRUE(scene.getLayer(-1).layer->isDefault());
}

// Parsing keeps the numbers before the first bad piece and drops everything after it, so "4,x,5"
// gives only 4. A number too large for int counts as bad, which also loses the 1 behind it. A
// leading blank is accepted.
TEST(IntList, ParsesUntilTheFirstBadPiece)
{
    struct Case {
        const wchar_t* text;
        std::vector<int> expected;
    } cases[] = {
        {L"16,-16", {16, -16}},
        {L"4,x,5", {4}},
        {L"", {}},
        {L" 7,8", {7, 8}},
        {L"99999999999,1", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseIntList(c.text), c.expected) << testing::PrintToString(std::wstring(c.text));
    EXPECT_EQ(formatIntList({16, -16}), L"16,-16");
    EXPECT_EQ(formatIntList({}), L"");
}

// A value between two levels is first taken as the level below it: 12000 counts as 10000, so one
// step down gives 7500 and not 10000. Steps stop at the ends of the table, 20 and 100000, and even
// a step of 0 brings 150000 back to 100000.
TEST(FrameZoom, StepsAlongTheLevelTable)
{
    struct Case {
        int from;
        int delta;
        int expected;
    } cases[] = {
        {10000, 1, 15000}, {10000, -1, 7500}, {12000, 1, 15000}, {12000, -1, 7500},
        {100000, 1, 100000}, {20, -1, 20}, {20, 30, 100000}, {150000, 0, 100000},
    };
    for (const Case& c : cases) {
        FrameZoom zoom;
        zoom.value = c.from;
        EXPECT_EQ(FrameZoom::step(zoom, c.delta).value, c.expected) << c.from << " " << c.delta;
    }
    FrameZoom zoom = FrameZoom::makeDefault();
    // setValue() keeps to the same lower limit as step(): 5 becomes 20.
    zoom.setValue(5);
    EXPECT_EQ(zoom.value, 20);
    zoom.setValue(10000);
    EXPECT_EQ(zoom.visibleFrames(100), 101);
}

namespace {
// A sorted slot: [0..9] [10..19] [30..39].
struct SlotFixture : testing::Test {
    // The scene must be declared before the objects, since members are initialised in this order
    // and the objects are created in it.
    Scene scene{0, 0};
    ObjectPtr a = scene.createObject(0, 0, 9);
    ObjectPtr b = scene.createObject(0, 10, 19);
    ObjectPtr c = scene.createObject(0, 30, 39);
    void SetUp() override { scene.updateLayers(); }
    const LayerObjectList& slot() { return scene.getLayer(0); }
};
} // namespace

TEST_F(SlotFixture, ObjectAtFrameFindsEndsAndGaps)
{
    EXPECT_EQ(slot().getObjectAtFrame(9), a);
    EXPECT_EQ(slot().getObjectAtFrame(10), b);
    EXPECT_EQ(slot().getObjectAtFrame(25), nullptr);
    EXPECT_EQ(slot().getObjectAtFrame(39), c);
    EXPECT_EQ(slot().getObjectAtFrame(40), nullptr);
    // Both searches return an index. Ends are 9, 19 and 39, so the first one not below 20 is at 2;
    // starts are 0, 10 and 30, so the first one above 10 is at 2 as well.
    EXPECT_EQ(slot().lowerBoundByEnd(20), 2u);
    EXPECT_EQ(slot().upperBoundByStart(10), 2u);
}

TEST_F(SlotFixture, NearestObjectPrefersTheEarlierOnATie)
{
    // Middle 14: a's end is 5 away, b's start 4 away.
    EXPECT_EQ(slot().findNearestObject(9, 19), b);
    // Middle 9: a's end (0 away) beats b's start (1 away).
    EXPECT_EQ(slot().findNearestObject(9, 10), a);
    // Only objects that overlap the asked range compete. 20..29 is exactly the gap, so b, which
    // ends one frame earlier, is not returned.
    EXPECT_EQ(slot().findNearestObject(20, 29), nullptr);
    // Middle 5: left's end and right's start are both 1 away.
    Scene tie(1, 0);
    ObjectPtr left = tie.createObject(0, 0, 4);
    ObjectPtr right = tie.createObject(0, 6, 9);
    tie.updateLayers();
    EXPECT_EQ(tie.getLayer(0).findNearestObject(4, 6), left);
}

TEST(Object, SectionsAndPoints)
{
    // Section starts count from the object's start, so 50 is the point at frame 150. The last
    // section is measured to the end frame itself, 199 - 150 = 49, not 50.
    auto object = std::make_shared<Object>(0, 100, 199);
    object->sectionStarts = {50};
    EXPECT_EQ(object->sectionCount(), 2);
    EXPECT_EQ(object->findSectionIndex(149), 0);
    EXPECT_EQ(object->findSectionIndex(150), 1);
    EXPECT_EQ(object->sectionMeasure(0), 50);
    EXPECT_EQ(object->sectionMeasure(1), 49);
    // A middle section takes a point up to its last frame; the last section
    // only up to the frame before the end.
    EXPECT_TRUE(object->canCreateSection(149));
    EXPECT_FALSE(object->canCreateSection(150));
    EXPECT_TRUE(object->canCreateSection(198));
    EXPECT_FALSE(object->canCreateSection(199));
    EXPECT_FALSE(object->canCreateSection(100));
    // Only the middle point is one to remove: not the start, not the end,
    // not the frames between.
    EXPECT_EQ(object->removableSectionPointAt(150), 1);
    EXPECT_EQ(object->removableSectionPointAt(151), 0);
    EXPECT_EQ(object->removableSectionPointAt(100), 0);
    EXPECT_EQ(object->removableSectionPointAt(199), 0);
    // Point 0 is the object's start and point 2 its end. As the start can't be removed,
    // removableSectionPointAt() can use 0 for "none".
    EXPECT_FALSE(object->isRemovableSectionPoint(0));
    EXPECT_TRUE(object->isRemovableSectionPoint(1));
    EXPECT_FALSE(object->isRemovableSectionPoint(2));
    // With two frames, one is the start and the other the end, which leaves no frame for a new
    // point.
    auto tiny = std::make_shared<Object>(0, 0, 1);
    EXPECT_FALSE(tiny->findSplittableSection(0));
}

TEST(Object, SerialsAreUniqueAndIncreasing)
{
    auto first = std::make_shared<Object>(0, 0, 0);
    auto second = std::make_shared<Object>(0, 0, 0);
    EXPECT_GT(first->serial, 0u);
    EXPECT_GT(second->serial, first->serial);
}

// A group keeps plain pointers and does not own its members, so an object has to take itself out
// when it is destroyed; otherwise the group would be left with a dangling pointer.
TEST(Group, DestroyedMemberLeavesTheGroup)
{
    auto group = Group::create();
    auto kept = std::make_shared<Object>(0, 0, 9);
    kept->joinGroup(group);
    {
        auto discarded = std::make_shared<Object>(1, 0, 9);
        discarded->joinGroup(group);
        EXPECT_EQ(group->size(), 2u);
    }
    ASSERT_EQ(group->size(), 1u);
    EXPECT_EQ(*group->members().begin(), kept.get());

    // Joining another group leaves the first; leaving twice is harmless.
    auto other = Group::create();
    kept->joinGroup(other);
    EXPECT_TRUE(group->empty());
    EXPECT_EQ(kept->group(), other);
    kept->leaveGroup();
    kept->leaveGroup();
    EXPECT_TRUE(other->empty());
    EXPECT_FALSE(kept->group());
}

// Ownership runs from member to group only. The last member to go therefore frees the group, and
// the two can't keep each other alive.
TEST(Group, GroupOutlivesItsCreatorWhileMembersHoldIt)
{
    std::weak_ptr<Group> weak;
    auto member = std::make_shared<Object>(0, 0, 9);
    {
        auto group = Group::create();
        weak = group;
        member->joinGroup(group);
    }
    EXPECT_FALSE(weak.expired());
    member.reset();
    EXPECT_TRUE(weak.expired());
}

TEST(Group, ObjectListHoldsOnlyMembersOnALayer)
{
    Scene scene(0, 0);
    auto group = Group::create();
    ObjectPtr a = scene.createObject(0, 0, 9);
    ObjectPtr b = scene.createObject(2, 5, 9);
    // Shares layer 2 with b but is in no group, so a list built from whole layers would wrongly
    // contain it.
    ObjectPtr neighbour = scene.createObject(2, 10, 20);
    ObjectPtr gone = scene.createObject(1, 0, 9);
    for (const ObjectPtr& o : {a, b, gone})
        o->joinGroup(group);
    // The local pointer keeps the object alive, so it is missing from the list because it left its
    // layer, not because it was destroyed.
    scene.removeObject(gone);
    scene.updateLayers();
    auto list = Group::getObjectList(group.get(), scene);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], a);
    EXPECT_EQ(list[1], b);
    EXPECT_TRUE(Group::getObjectList(Group::create().get(), scene).empty());
}

TEST(Scene, AnySelectObjectFallsBackToTheFocusObject)
{
    Scene scene(0, 0);
    ObjectPtr object = scene.createObject(0, 0, 9);
    auto always = [](const Object&) { return true; };
    EXPECT_FALSE(scene.anySelectObject(always));
    scene.focusObject = object;
    EXPECT_TRUE(scene.anySelectObject(always));
    // The test leaves focusObject as it is: a removed object must not count as a target even when
    // it was the focus.
    scene.removeObject(object);
    EXPECT_FALSE(scene.anySelectObject(always));
}
