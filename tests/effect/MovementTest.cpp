// The nine built-in movements: values at chosen frames of objects with
// chosen sections, against values worked out by hand.
#include "EffectTestSupport.h"

#include <cmath>

#include "effect/Movements.h"

using namespace Effect;

namespace {

class Movement : public EffectTest::RegistryTest {
protected:
    EffectItemList items;
    EffectItemNumber item{items, L"X", 0, -100000, 100000, 0.01};

    // Sets the item from its text and returns its value at each frame.
    std::vector<double> valuesAt(EffectTest::Timeline& line, const char* text, const std::vector<double>& frames)
    {
        item.fromString(text);
        std::vector<double> out;
        for (double frame : frames)
            out.push_back(item.getValue(line.at(frame)));
        return out;
    }
};

void expectNear(const std::vector<double>& actual, const std::vector<double>& expected, double tolerance = 1e-9)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "at index " << i;
}

} // namespace

TEST_F(Movement, FixedValues)
{
    EffectTest::Timeline line(10, 110, {30, 60});
    expectNear(valuesAt(line, "12.5", {10, 45, 80, 110}), {12.5, 12.5, 12.5, 12.5});
    expectNear(valuesAt(line, "3,9,再生範囲,0", {10, 110}), {3, 3});
}

TEST_F(Movement, LinearMoveBySections)
{
    // Sections [0, 40) and [40, 100]: points 0, 10, 30.
    EffectTest::Timeline line(0, 100, {40});
    expectNear(valuesAt(line, "0,10,30,直線移動,0", {0, 20, 40, 70, 100}), {0, 5, 10, 20, 30});
    // Easing only in the first and last sections; with one flag the other
    // control value is the midpoint.
    EffectTest::Timeline single(0, 100);
    expectNear(valuesAt(single, "0,100,直線移動,1", {0, 50, 100}), {0, 31.25, 100});
    expectNear(valuesAt(single, "0,100,直線移動,2", {50}), {68.75});
    expectNear(valuesAt(single, "0,100,直線移動,3", {25, 50}), {15.625, 50});
    expectNear(valuesAt(line, "0,10,30,直線移動,3", {20, 70}), {3.125, 23.75}, 1e-9);
}

TEST_F(Movement, LinearSpeedReachesPointsByDistance)
{
    EffectTest::Timeline line(0, 90, {10});
    // The second segment is twice as long as the first: the middle point is
    // reached a third of the way, whatever the sections say.
    expectNear(valuesAt(line, "0,10,30,直線移動(時間制御),0", {0, 15, 30, 60, 90}), {0, 5, 10, 20, 30});
    // Accelerating doubles the first segment: the middle point at one half.
    expectNear(valuesAt(line, "0,10,30,直線移動(時間制御),1", {45}), {10});
    std::vector<double> positions;
    item.fromString("0,10,30,直線移動(時間制御),0");
    item.movement->getPointPositions(positions, *line.object, item);
    expectNear(positions, {1.0 / 3.0});
    EXPECT_EQ(item.movement->getCurrentSegment(item, line.at(60).sectionTime), 1);
    // A time curve bends the progress: a step curve jumps to the end.
    expectNear(valuesAt(line, "0,10,30,直線移動(時間制御),0|0,0,0,0,0.5,1,0,0", {45}), {30});
}

TEST_F(Movement, LinearSpeedFollowsTheGroupInThreeDimensions)
{
    EffectTest::SampleEffect effect;
    EffectTest::Timeline line(0, 100);
    effect.x.fromString("0,0,10,直線移動(時間制御),0");
    effect.y.fromString("0,10,10,直線移動(時間制御),0");
    effect.z.fromString("0,0,0,直線移動(時間制御),0");
    // The path goes 10 up, then 10 across: x stays 0 for the first half.
    EXPECT_NEAR(effect.x.getValue(line.at(25)), 0, 1e-9);
    EXPECT_NEAR(effect.y.getValue(line.at(25)), 5, 1e-9);
    EXPECT_NEAR(effect.x.getValue(line.at(75)), 5, 1e-9);
    // Unlinked, each item measures only its own axis.
    effect.group.linked = 0;
    EXPECT_NEAR(effect.x.getValue(line.at(25)), 2.5, 1e-9);
}

TEST_F(Movement, InterpolationStartsAndStopsAtRestWithItsFlags)
{
    EffectTest::Timeline line(0, 100);
    // With both flags (the movement's default) the ends have zero slope.
    const auto eased = valuesAt(line, "0,100,補間移動,3", {0, 1, 50, 99, 100});
    expectNear({eased[0], eased[2], eased[4]}, {0, 50, 100});
    EXPECT_LT(eased[1], 0.1);
    EXPECT_GT(eased[3], 99.9);
    // Without them the curve stays on the line but leaves at speed.
    const auto free = valuesAt(line, "0,100,補間移動,0", {0, 1, 50, 100});
    expectNear({free[0], free[2], free[3]}, {0, 50, 100});
    EXPECT_GT(free[1], 0.5);
}

TEST_F(Movement, InterpolationPassesThroughEveryPoint)
{
    EffectTest::Timeline line(0, 90, {30, 60});
    const auto values = valuesAt(line, "0,40,10,50,補間移動,3", {0, 30, 60, 90, 45});
    expectNear({values[0], values[1], values[2], values[3]}, {0, 40, 10, 50});
    EXPECT_GT(values[4], 10.0);
    EXPECT_LT(values[4], 40.0);
    // Unequal sections: the pace adapts but the points still hold.
    EffectTest::Timeline uneven(0, 100, {10});
    expectNear(valuesAt(uneven, "0,40,10,補間移動,0", {0, 10, 100}), {0, 40, 10});
}

TEST_F(Movement, InterpolationSpeed)
{
    EffectTest::Timeline line(0, 100, {50});
    const auto values = valuesAt(line, "0,10,30,補間移動(時間制御),0", {0, 100});
    expectNear(values, {0, 30});
    // Coincident points: the start value and no point positions.
    expectNear(valuesAt(line, "7,7,7,補間移動(時間制御),0", {0, 50, 100}), {7, 7, 7});
    std::vector<double> positions{1.0};
    item.movement->getPointPositions(positions, *line.object, item);
    EXPECT_TRUE(positions.empty());
    // Two points on a line move monotonically from one to the other.
    const auto two = valuesAt(line, "0,100,補間移動(時間制御),0", {0, 25, 50, 75, 100});
    for (size_t i = 1; i < two.size(); ++i)
        EXPECT_GT(two[i], two[i - 1]);
    EXPECT_NEAR(two[2], 50, 1e-9);
}

TEST_F(Movement, RandomIsRepeatableAndPlacementDependent)
{
    EffectTest::Timeline line(0, 300, {}, 2);
    item.fromString("-50,50,ランダム移動,4|1");
    std::vector<double> first;
    for (int frame = 0; frame < 20; ++frame)
        first.push_back(item.getValue(line.at(frame)));
    for (int frame = 0; frame < 20; ++frame)
        EXPECT_EQ(item.getValue(line.at(frame)), first[static_cast<size_t>(frame)]);
    int changes = 0;
    for (size_t i = 1; i < first.size(); ++i)
        changes += first[i] != first[i - 1];
    EXPECT_GE(changes, 18); // a new value every frame
    // At the start of a cell the value is the cell's random value, within
    // the range.
    for (double v : first) {
        EXPECT_GE(v, -50.0);
        EXPECT_LE(v, 50.0);
    }

    EffectTest::Timeline otherLayer(0, 300, {}, 3);
    EXPECT_NE(item.getValue(otherLayer.at(5)), first[5]);
    EffectTest::Timeline otherStart(1, 301, {}, 2);
    EXPECT_NE(item.getValue(otherStart.at(6)), first[5]);

    // With the default interval of 15 frames the value moves smoothly.
    item.fromString("0,100,ランダム移動,4|15");
    const double a = item.getValue(line.at(30));
    const double b = item.getValue(line.at(31));
    EXPECT_LT(std::abs(b - a), 25.0);
    EXPECT_FALSE(item.movement->canDrawTrajectory());

    // Intervals from damaged files are taken as one frame.
    for (const char* text : {"0,100,ランダム移動,4|nan", "0,100,ランダム移動,4|1e300", "0,100,ランダム移動,4|-5"}) {
        item.fromString(text);
        const double v = item.getValue(line.at(30));
        EXPECT_GE(v, 0.0) << text;
        EXPECT_LE(v, 100.0) << text;
    }
}

TEST_F(Movement, RandomUnitStaysInRange)
{
    for (int32_t seed : {0, 1, -1, 123456789, INT32_MIN}) {
        for (int64_t k = -5; k < 50; ++k) {
            const double unit = RandomMove::randomUnit(seed, k);
            EXPECT_GE(unit, 0.0);
            EXPECT_LE(unit, 1.0);
        }
    }
}

TEST_F(Movement, TeleportationHoldsEachSectionsStart)
{
    EffectTest::Timeline line(0, 90, {30, 60});
    expectNear(valuesAt(line, "1,2,3,4,瞬間移動,0", {0, 29, 30, 59, 60, 90}), {1, 1, 2, 2, 3, 3});
    EXPECT_TRUE(item.movement->isPointValueUsed(item, 2));
    EXPECT_FALSE(item.movement->isPointValueUsed(item, 3));
}

TEST_F(Movement, SpeedMoveAddsAnAmountPerFrame)
{
    EffectTest::Timeline line(20, 300, {50});
    expectNear(valuesAt(line, "10,0.5,移動量指定,4", {20, 120, 300}), {10, 60, 150});
    EXPECT_TRUE(item.movement->isPointValueUsed(item, 0));
    EXPECT_FALSE(item.movement->isPointValueUsed(item, 1));
}

TEST_F(Movement, ValuesAtOtherFramesAndPositions)
{
    EffectTest::Timeline line(0, 100, {40});
    item.fromString("0,10,30,直線移動,0");
    auto& context = line.at(0);
    EXPECT_NEAR(item.getValueAtFrame(context, 70), 20, 1e-9);
    EXPECT_NEAR(item.getValueAtPosition(context, 20.5), 5.125, 1e-9);
    EXPECT_NEAR(item.getPointPosition(context, 70), 1.5, 1e-9);
    item.flags = EffectItemNumber::FlagIgnoreMidPoints;
    item.adjustValueCount(3);
    EXPECT_NEAR(item.getPointPosition(context, 70), 0.7, 1e-9);
    EXPECT_NEAR(item.getValueAtFrame(context, 70), 21, 1e-9);
}

TEST_F(Movement, DefaultPointPositionsAreTheMiddlePoints)
{
    EffectTest::Timeline line(100, 200, {25, 50});
    std::vector<double> positions;
    service.findMovement(L"直線移動").movement->getPointPositions(positions, *line.object, item);
    expectNear(positions, {0.25, 0.5});
}

TEST_F(Movement, ItemWithoutValuesFailsClearly)
{
    EffectTest::Timeline line(0, 10);
    item.values.clear();
    try {
        item.getValue(line.at(0));
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("item value index out of range."), std::string::npos);
    }
}
