/*
 * Drives a bare Scene, with no edit service set up around it, and checks where objects and layers
 * end up. Calls that place or move objects leave layers marked with needSort, needPurge or
 * needRangeIndex, and updateLayers then sorts, purges and measures. That is why most checks of
 * lists, highestLayer or lastFrame come after updateLayers; the others ask a call to keep them
 * right by itself. Frames are inclusive at both ends, so 0 to 9 is ten frames, and section points
 * are offsets from the object's start.
 */
#include "edit/Group.h"
#include "edit/Scene.h"
#include "TestEffects.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Edit;

namespace {
// Reads the layer number held by each object, not the layers' lists, in the order given; -1 marks
// an object that is in no layer.
std::vector<int> layersOf(const Scene& scene, std::initializer_list<ObjectPtr> objects)
{
    std::vector<int> result;
    for (const ObjectPtr& o : objects)
        result.push_back(o->layer);
    return result;
}
} // namespace

TEST(Placement, UpkeepSortsPurgesAndMeasures)
{
    Scene scene(0, 0);
    // The later object is made first, so the list only comes out in frame order if the upkeep
    // sorts it.
    ObjectPtr late = scene.createObject(2, 50, 80);
    ObjectPtr early = scene.createObject(2, 0, 10);
    ObjectPtr moved = scene.createObject(0, 0, 299);
    // The move leaves layer 0 to be purged and makes the slots up to 4, which then becomes the
    // highest used layer; the object's end, 299, becomes the last frame.
    scene.setObjectLayer(moved, 4);
    scene.updateLayers();
    EXPECT_EQ(scene.getLayer(2).objects, (std::vector<ObjectPtr>{early, late}));
    EXPECT_TRUE(scene.getLayer(0).objects.empty());
    EXPECT_EQ(scene.getLayer(4).objects, std::vector<ObjectPtr>{moved});
    EXPECT_EQ(scene.highestLayer, 4);
    EXPECT_EQ(scene.lastFrame, 299);
    // Empty slots between the used layers are checked too: no flag may stay set and each index
    // must equal the slot's position.
    for (int i = 0; i < scene.layerCount(); ++i) {
        EXPECT_FALSE(scene.layers[i]->needSort || scene.layers[i]->needPurge || scene.layers[i]->needRangeIndex);
        EXPECT_EQ(scene.layers[i]->layer->index, i);
    }
}

TEST(Placement, MovingBackAndForthListsTheObjectOnce)
{
    Scene scene(0, 0);
    ObjectPtr object = scene.createObject(1, 0, 9);
    scene.updateLayers();
    // No upkeep runs between these three moves, so neither the return to layer 1 nor the repeated
    // move to the same layer may leave a second entry there.
    scene.setObjectLayer(object, 3);
    scene.setObjectLayer(object, 1);
    scene.setObjectLayer(object, 1);
    scene.updateLayers();
    EXPECT_EQ(scene.getLayer(1).objects.size(), 1u);
    EXPECT_TRUE(scene.getLayer(3).objects.empty());

    // A deleted object put back before the upkeep also stays single.
    scene.removeObject(object);
    scene.setObjectLayer(object, 1);
    scene.updateLayers();
    EXPECT_EQ(scene.getLayer(1).objects.size(), 1u);
    EXPECT_EQ(object->layer, 1);
}

TEST(Placement, LayerIndexOutsideTheFixedRangeIsRefused)
{
    Scene scene(0, 0);
    ObjectPtr object = scene.createObject(0, 0, 9);
    scene.updateLayers();
    // The values are one below the range, the first one above it and one far above; valid indexes
    // run from 0 to layerMax - 1.
    for (int bad : {-1, Scene::layerMax, 2000000000}) {
        EXPECT_THROW(scene.ensureLayer(bad), std::runtime_error);
        EXPECT_THROW(scene.createObject(bad, 20, 30), std::runtime_error);
        EXPECT_THROW(scene.setObjectLayer(object, bad), std::runtime_error);
    }
    // Refused calls must leave no trace: no slot added, the object still in layer 0 and no purge
    // pending. The index therefore has to be checked before anything changes.
    EXPECT_EQ(scene.layerCount(), 1);
    EXPECT_EQ(object->layer, 0);
    EXPECT_EQ(scene.getLayer(0).objects.size(), 1u);
    EXPECT_FALSE(scene.getLayer(0).needPurge);
    try {
        scene.ensureLayer(Scene::layerMax);
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("layer index out of range."), std::string::npos);
    }
    // The highest valid index makes every slot below it as well, so the count becomes layerMax.
    scene.ensureLayer(Scene::layerMax - 1);
    EXPECT_EQ(scene.layerCount(), Scene::layerMax);
}

TEST(Placement, MoveLayerShiftsSlotsSettingsAndObjects)
{
    Scene scene(0, 0);
    ObjectPtr o0 = scene.createObject(0, 0, 9);
    ObjectPtr o1 = scene.createObject(1, 0, 9);
    ObjectPtr o2 = scene.createObject(2, 0, 9);
    scene.layers[1]->layer->name = L"one";
    scene.layers[2]->layer->name = L"two";
    scene.updateLayers();
    // Nothing is moved when source and target are the same, or when the target, here 3, lies past
    // the three existing slots.
    EXPECT_FALSE(scene.moveLayer(1, 1));
    EXPECT_FALSE(scene.moveLayer(0, 3));
    // Layer 0 goes to slot 2 and the two layers it passes each slide up by one, so o0, o1, o2 end
    // on 2, 0, 1, and names travel with their layers.
    ASSERT_TRUE(scene.moveLayer(0, 2));
    EXPECT_EQ(layersOf(scene, {o0, o1, o2}), (std::vector<int>{2, 0, 1}));
    EXPECT_EQ(scene.layers[0]->layer->name, L"one");
    EXPECT_EQ(scene.layers[1]->layer->name, L"two");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(scene.layers[i]->layer->index, i);
    // Read without another updateLayers, so moveLayer itself must carry the object lists along
    // with the slots.
    EXPECT_EQ(scene.getLayer(2).objects.front(), o0);
}

TEST(Placement, DeleteLayerClosesTheGap)
{
    Scene scene(0, 0);
    ObjectPtr o1 = scene.createObject(1, 0, 9);
    ObjectPtr o2 = scene.createObject(2, 0, 9);
    ObjectPtr o3 = scene.createObject(3, 0, 9);
    scene.layers[1]->layer->name = L"doomed";
    scene.layers[2]->layer->name = L"two";
    // Held here so that its index can still be read once the scene has let go of it.
    auto doomed = scene.layers[1]->layer;
    scene.updateLayers();
    // The object on the deleted layer is detached (-1), layers 2 and 3 become 1 and 2, and the
    // returned default layer fills the freed slot 3, so the number of slots stays the same.
    auto fresh = scene.deleteLayer(1);
    scene.updateLayers();
    EXPECT_EQ(layersOf(scene, {o1, o2, o3}), (std::vector<int>{-1, 1, 2}));
    EXPECT_EQ(scene.layers[1]->layer->name, L"two");
    EXPECT_TRUE(scene.getLayer(3).objects.empty());
    EXPECT_EQ(scene.layers[3]->layer, fresh);
    EXPECT_TRUE(fresh->isDefault());
    EXPECT_EQ(fresh->index, 3);
    EXPECT_EQ(doomed->index, -1);
    EXPECT_EQ(scene.highestLayer, 2);

    // Above the used range nothing moves: the used layers stay put.
    scene.ensureLayer(6);
    scene.layers[6]->layer->name = L"spare";
    // Layer 6 is above the highest used layer, 2, so it is reset to defaults in its own slot.
    scene.deleteLayer(6);
    scene.updateLayers();
    EXPECT_EQ(layersOf(scene, {o2, o3}), (std::vector<int>{1, 2}));
    EXPECT_TRUE(scene.layers[6]->layer->isDefault());
    // An index without a slot gives a null result instead of an exception.
    EXPECT_FALSE(scene.deleteLayer(99));
}

TEST(Placement, InsertLayerPushesUsedLayersDown)
{
    Scene scene(0, 0);
    ObjectPtr o0 = scene.createObject(0, 0, 9);
    ObjectPtr o1 = scene.createObject(1, 0, 9);
    scene.updateLayers();
    // Settings that belong to no scene yet. insertLayer takes this very object, not a copy, and
    // gives it its index.
    auto settings = std::make_shared<Layer>(-1);
    settings->name = L"back";
    auto inserted = scene.insertLayer(1, settings);
    scene.updateLayers();
    EXPECT_EQ(inserted, settings);
    EXPECT_EQ(settings->index, 1);
    EXPECT_EQ(layersOf(scene, {o0, o1}), (std::vector<int>{0, 2}));
    EXPECT_EQ(scene.layers[1]->layer->name, L"back");

    // Inserting above the used range leaves the new slot where it was made.
    auto top = scene.insertLayer(8, nullptr);
    // After the push the highest used layer is 2, so a request for 8 lands in slot 3, the first
    // one behind it.
    EXPECT_EQ(top->index, 3);
}

TEST(Placement, ClearLayersDetachesEverything)
{
    Scene scene(0, 0);
    ObjectPtr a = scene.createObject(3, 0, 9);
    scene.selectObject(a);
    scene.clearLayers();
    // The object outlives the clearing because the test holds a pointer to it, so its layer and
    // selected mark must be reset. One empty layer is left in the scene.
    EXPECT_EQ(a->layer, -1);
    EXPECT_FALSE(a->selected);
    EXPECT_EQ(scene.layerCount(), 1);
    EXPECT_EQ(scene.highestLayer, 0);
    EXPECT_EQ(scene.lastFrame, 0);
}

TEST(Placement, SetObjectLengthStopsAtNeighbours)
{
    // The object covers 20 to 30 between neighbours that end at 9 and start at 40. With fromLeft
    // the end stays fixed: length 5 gives a start of 30 - 5 + 1 = 26. Length 0 counts as 1, and
    // 100 is cut to end at 39 or to start at 10. Asking for the present 11 frames reports no
    // change.
    struct Case {
        int length;
        bool fromLeft;
        int start, end;
        bool changed;
    } cases[] = {
        {1, false, 20, 20, true},   {0, false, 20, 20, true},   {5, true, 26, 30, true},
        {11, false, 20, 30, false}, {100, false, 20, 39, true}, {100, true, 10, 30, true},
    };
    for (const Case& c : cases) {
        Scene scene(0, 0);
        scene.createObject(0, 0, 9);
        ObjectPtr object = scene.createObject(0, 20, 30);
        scene.createObject(0, 40, 50);
        scene.updateLayers();
        EXPECT_EQ(scene.setObjectLength(*object, c.length, c.fromLeft), c.changed);
        EXPECT_EQ(object->start, c.start) << c.length << " " << c.fromLeft;
        EXPECT_EQ(object->end, c.end) << c.length << " " << c.fromLeft;
    }
    Scene scene(0, 0);
    ObjectPtr sectioned = scene.createObject(0, 0, 99);
    // An object with section points is refused here; resizeObject and setSectionLength are the
    // calls that handle points.
    sectioned->sectionStarts = {50};
    EXPECT_FALSE(scene.setObjectLength(*sectioned, 10, false));
    EXPECT_EQ(sectioned->end, 99);
}

TEST(Placement, ResizeScalesSectionStarts)
{
    Scene scene(0, 0);
    ObjectPtr object = scene.createObject(0, 0, 99);
    object->sectionStarts = {50};
    scene.updateLayers();
    // Fifty frames are 0 to 49. The point lands on 24, not 25, which fits scaling by the last
    // offset: 50 * 49 / 99 is 24.7, cut to 24.
    scene.resizeObject(*object, 50);
    EXPECT_EQ(object->end, 49);
    EXPECT_EQ(object->sectionStarts, std::vector<int>{24});
    EXPECT_TRUE(scene.getLayer(0).needSort);

    // Growing stops before the next object; squeezing keeps one frame per
    // section.
    ObjectPtr next = scene.createObject(0, 60, 70);
    scene.updateLayers();
    scene.resizeObject(*object, 500);
    EXPECT_EQ(object->end, 59);
    // These points already stand one frame apart, so a length of 2 cannot be met: they stay and
    // the object ends at 4.
    object->sectionStarts = {1, 2, 3};
    scene.resizeObject(*object, 2);
    EXPECT_EQ(object->sectionStarts, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(object->end, 4);
    ObjectPtr plain = scene.createObject(1, 10, 20);
    scene.resizeObject(*plain, 0);
    EXPECT_GE(plain->end, plain->start);
}

TEST(Placement, SetSectionLengthMovesLaterPoints)
{
    Scene scene(0, 0);
    ObjectPtr object = scene.createObject(0, 100, 199);
    object->sectionStarts = {30, 60};
    scene.createObject(0, 230, 240);
    scene.updateLayers();
    // Section 1 runs from offset 30 to 59. Making it 40 long moves the next point from 60 to 70
    // and the end from 199 to 209.
    scene.setSectionLength(*object, 1, 40);
    EXPECT_EQ(object->sectionStarts, (std::vector<int>{30, 70}));
    EXPECT_EQ(object->end, 209);
    scene.setSectionLength(*object, 2, 1000); // stops before frame 230
    EXPECT_EQ(object->end, 229);
    // The length is raised to 1, so the first point moves from 30 to 1 and the later one follows
    // by the same 29 frames, from 70 to 41.
    scene.setSectionLength(*object, 0, -50); // at least one frame
    EXPECT_EQ(object->sectionStarts, (std::vector<int>{1, 41}));
    // Two points make three sections, 0 to 2, so -1 and 3 name none and are ignored.
    scene.setSectionLength(*object, -1, 10);
    scene.setSectionLength(*object, 3, 10);
    EXPECT_EQ(object->sectionStarts, (std::vector<int>{1, 41}));
}

TEST(Placement, ControlRangesReachTheLayersBelow)
{
    Scene scene(0, 0);
    ObjectPtr control = scene.createObject(0, 10, 20);
    // Reaches the two layers below, 1 and 2; the 0 given to the second control means every layer
    // below it.
    EditTest::addRangeControl(*control, 2);
    ObjectPtr all = scene.createObject(1, 100, 110);
    EditTest::addRangeControl(*all, 0);
    scene.updateLayers();
    ASSERT_EQ(scene.getLayer(0).rangeIndex.size(), 1u);
    EXPECT_EQ(scene.getLayer(1).rangeIndex[0].reach, Scene::reachAll);

    struct Hit {
        int start, end;
        bool exact;
    };
    auto walk = [&](int layer, int a, int b) {
        std::vector<Hit> hits;
        scene.forEachControlRange(layer, a, b, [&](int s, int e, bool exact) { hits.push_back({s, e, exact}); });
        return hits;
    };
    auto one = walk(1, 0, 50);
    ASSERT_EQ(one.size(), 1u);
    // The asked span 0 to 50 goes beyond the range 10 to 20, so the hit is not exact; 15 alone
    // lies inside it and is.
    EXPECT_FALSE(one[0].exact);
    auto two = walk(2, 15, 15);
    ASSERT_EQ(two.size(), 1u);
    EXPECT_TRUE(two[0].exact);
    // Layer 3 is beyond the first control's reach, and the second one, which does reach it, starts
    // only at frame 100.
    EXPECT_TRUE(walk(3, 0, 50).empty());
    EXPECT_TRUE(walk(2, 21, 99).empty());
    // Layer 500 has no slot, yet the unlimited reach covers it. The hit reports the control's own
    // start, 100, not the asked frame.
    auto far = walk(500, 105, 105);
    ASSERT_EQ(far.size(), 1u);
    EXPECT_EQ(far[0].start, 100);
}

TEST(Selection, GroupSelectionSkipsLockedLayersAndNotesRepeats)
{
    Scene scene(0, 0);
    auto group = Group::create();
    ObjectPtr a = scene.createObject(0, 0, 9);
    ObjectPtr b = scene.createObject(1, 0, 9);
    ObjectPtr locked = scene.createObject(2, 0, 9);
    EditTest::addRangeControl(*b, 1);
    for (const ObjectPtr& o : {a, b, locked})
        o->joinGroup(group);
    scene.layers[2]->layer->lock = true;
    scene.updateLayers();

    // True means that something was newly selected, so the second call, which finds a and b
    // already selected, returns false. The lock keeps the third member out.
    EXPECT_TRUE(scene.selectObjectGroup(a));
    EXPECT_EQ(scene.selection.objects, (std::vector<ObjectPtr>{a, b}));
    EXPECT_TRUE(scene.selection.hasLayerRange);
    EXPECT_EQ(scene.selection.maxLayer, 1);
    EXPECT_FALSE(locked->selected);
    EXPECT_FALSE(scene.selectObjectGroup(a));

    scene.selectObject(b);
    // Selecting a selected object again only notes it here, and clearing the selection must drop
    // this pointer too.
    EXPECT_EQ(scene.selection.alreadySelected, b.get());
    scene.selection.clear();
    EXPECT_FALSE(a->selected || b->selected);
    EXPECT_EQ(scene.selection.alreadySelected, nullptr);
    EXPECT_EQ(scene.selection.maxLayer, 0);
}
