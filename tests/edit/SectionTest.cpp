/*
 * Checks section points on the edit objects themselves, without the commands: creating and
 * deleting points, splitting, copying effects and reading values at a frame or point. `makeMoving`
 * builds an object with one moving number, and `pointValues` reads its values back. The rule
 * behind most checks is that points and values stay in step: the start, each section start and the
 * end have one value each, so n section starts go with n + 2 values.
 */
#include "edit/Scene.h"
#include "RegistryEffects.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Edit;
using namespace EditTest;

namespace {

struct SectionFixture : testing::Test {
    // Declared before the scene and so destroyed after it: the effects in the scene hold a raw
    // pointer to a movement obtained from this registry.
    Registry registry;
    Scene scene{0, 0};

    // An object 0 ... 99 whose X moves linearly through the given point
    // values, one per point (start, section starts, end).
    ObjectPtr makeMoving(std::vector<int> sectionStarts, std::vector<double> points)
    {
        ObjectPtr object = scene.createObject(0, 0, 99);
        object->sectionStarts = std::move(sectionStarts);
        object->effects.push_back(registry.define(videoFilter).createEffect());
        Effect::EffectItemNumber& x = numberX(object->effects[0]);
        x.setMovement(registry.service.findMovement(L"直線移動").movement.get());
        // Starts from an empty list so that there is exactly one value per given point. Values are
        // stored as integers multiplied by the item's scale.
        x.values.clear();
        for (double p : points)
            x.values.push_back(static_cast<int32_t>(p * x.scale));
        scene.updateLayers();
        return object;
    }
    static std::vector<double> pointValues(const ObjectPtr& object)
    {
        Effect::EffectItemNumber& x = numberX(object->effects[0]);
        std::vector<double> out;
        for (size_t i = 0; i < x.values.size(); ++i)
            out.push_back(x.getPointValue(static_cast<int32_t>(i)));
        return out;
    }
};

} // namespace

TEST_F(SectionFixture, CreatingAPointInsertsAValueFromTheSnapshot)
{
    ObjectPtr object = makeMoving({50}, {0, 50, 100});
    // Frame 25 is halfway between the points 0 and 50, whose values are 0 and 50, so the value
    // read is 25. It has to be read before the point is created, which then takes it from the
    // snapshot.
    ItemValueMap at = object->getItemValuesAtFrame(object, 25, true);
    ASSERT_EQ(at.size(), 1u);
    EXPECT_DOUBLE_EQ(at.begin()->second.value, 25.0);
    Effect::SectionValueTable snapshot = toSectionValueTable(at);
    object->createSection(25, &snapshot);
    EXPECT_EQ(object->sectionStarts, (std::vector<int>{25, 50}));
    EXPECT_EQ(pointValues(object), (std::vector<double>{0, 25, 50, 100}));

    // At a section's first frame the point goes one frame later.
    object->createSection(50, nullptr);
    EXPECT_EQ(object->sectionStarts, (std::vector<int>{25, 50, 51}));
    // Even without a snapshot a value is added for the new point, which keeps three section starts
    // with five values.
    EXPECT_EQ(pointValues(object).size(), 5u);
}

TEST_F(SectionFixture, DeletingAPointRemovesItsValue)
{
    ObjectPtr object = makeMoving({30, 60}, {0, 30, 60, 99});
    object->deleteSection(1);
    EXPECT_EQ(object->sectionStarts, std::vector<int>{60});
    EXPECT_EQ(pointValues(object), (std::vector<double>{0, 60, 99}));
    // Index 0 is the object's start and index 2 is past the last section, so both calls change
    // nothing.
    object->deleteSection(0);
    object->deleteSection(2);
    EXPECT_EQ(object->sectionStarts, std::vector<int>{60});

    // An item without values refuses and the object stays as it was.
    numberX(object->effects[0]).values.clear();
    // The failure must come before the section start is removed, or points and values would be out
    // of step.
    EXPECT_THROW(object->deleteSection(1), std::runtime_error);
    EXPECT_EQ(object->sectionStarts, std::vector<int>{60});
}

TEST_F(SectionFixture, SplitGivesEachHalfItsPointsAndValuesAtTheCut)
{
    // Section starts count from each half's own start: cut at 30, the point at 50 becomes 20 in
    // the right half. Cut exactly at 50, the point turns into the right half's start and is listed
    // in neither. The left half ends with the value of the frame before the cut, for example 59
    // for a cut at 60.
    struct Case {
        int frame;
        std::vector<int> leftStarts, rightStarts;
        std::vector<double> leftValues, rightValues;
    } cases[] = {
        {50, {}, {}, {0, 49}, {50, 99}},
        {60, {50}, {}, {0, 50, 59}, {60, 99}},
        {30, {}, {20}, {0, 29}, {30, 50, 99}},
    };
    for (const Case& c : cases) {
        ObjectPtr object = makeMoving({50}, {0, 50, 99});
        object->name = L"named";
        object->clipping = true;
        auto left = std::make_shared<Object>(0, 0, 0);
        auto right = std::make_shared<Object>(0, 0, 0);
        ASSERT_TRUE(object->split(c.frame, *left, *right, scene)) << c.frame;
        EXPECT_EQ(left->start, 0);
        EXPECT_EQ(left->end, c.frame - 1);
        EXPECT_EQ(right->start, c.frame);
        EXPECT_EQ(right->end, 99);
        EXPECT_EQ(left->sectionStarts, c.leftStarts) << c.frame;
        EXPECT_EQ(right->sectionStarts, c.rightStarts) << c.frame;
        EXPECT_EQ(pointValues(left), c.leftValues) << c.frame;
        EXPECT_EQ(pointValues(right), c.rightValues) << c.frame;
        // Both halves keep the clipping flag, but the name isn't carried to the left one.
        EXPECT_TRUE(left->clipping && right->clipping);
        EXPECT_TRUE(left->name.empty());
        // The halves carry their own effects.
        EXPECT_NE(left->effects[0], object->effects[0]);
        // Splitting only fills the two targets; the source keeps its points and values.
        EXPECT_EQ(pointValues(object), (std::vector<double>{0, 50, 99}));
        // Clears the place, since the next case creates its object on the same layer and frames.
        scene.removeObject(object);
        scene.updateLayers();
    }
    ObjectPtr object = makeMoving({}, {0, 99});
    auto left = std::make_shared<Object>(0, 0, 0);
    auto right = std::make_shared<Object>(0, 0, 0);
    // Both halves need at least one frame: a cut at 0 leaves nothing on the left, and 100 is past
    // the last frame, 99.
    EXPECT_FALSE(object->split(0, *left, *right, scene));
    EXPECT_FALSE(object->split(100, *left, *right, scene));
}

TEST_F(SectionFixture, CopyEffectsMakesIndependentInstancesWithFlags)
{
    ObjectPtr object = makeMoving({}, {1, 2});
    object->effects[0]->disabled = 1;
    object->hasLayerRange = true;
    auto target = std::make_shared<Object>(0, 0, 9);
    object->copyEffects(*target);
    ASSERT_EQ(target->effects.size(), 1u);
    EXPECT_NE(target->effects[0], object->effects[0]);
    EXPECT_EQ(target->effects[0]->name, object->effects[0]->name);
    // The disabled state and the layer range flag are copied along with the values, although the
    // effects are new instances.
    EXPECT_EQ(target->effects[0]->disabled, 1);
    EXPECT_TRUE(target->hasLayerRange);
    EXPECT_EQ(pointValues(target), (std::vector<double>{1, 2}));
}

TEST_F(SectionFixture, ValuesAtAPointFollowTheReferencePoints)
{
    ObjectPtr object = makeMoving({50}, {5, 6, 7});
    auto value = [&](int point) { return object->getItemValuesAtPoint(*object, point).begin()->second.value; };
    EXPECT_DOUBLE_EQ(value(0), 5);
    EXPECT_DOUBLE_EQ(value(1), 6);
    EXPECT_DOUBLE_EQ(value(2), 7);
    // A point index past the end gives the last point's value.
    EXPECT_DOUBLE_EQ(value(9), 7);
    ObjectPtr other = makeMoving({}, {0, 0});
    scene.setObjectLayer(other, 1);
    // With a third object given, the values still come from `object`, but the map's keys are the
    // matching items of `other`, so the result can be looked up by that object's items.
    ItemValueMap keyed = object->getItemValuesAtPoint(*object, 1, other.get());
    ASSERT_EQ(keyed.size(), 1u);
    EXPECT_EQ(keyed.begin()->first, other->effects[0]->items[0]);
}
