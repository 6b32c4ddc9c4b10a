// Number items: stored values in units of the step, their text form, value
// counts that follow the movement and the sections, and the time curves.
#include "EffectTestSupport.h"

#include <cmath>
#include <cstdint>

#include "effect/KnownMovements.h"

using namespace Effect;

namespace {

class NumberItem : public EffectTest::RegistryTest {
protected:
    EffectItemList items;
};

std::vector<int32_t> stored(const EffectItemNumber& item)
{
    return item.values;
}

} // namespace

TEST_F(NumberItem, StoresValuesInUnitsOfItsStep)
{
    EffectItemNumber item(items, L"n", 100, 0, 10000, 0.001);
    EXPECT_EQ(item.scale, 1000);
    EXPECT_EQ(stored(item), std::vector<int32_t>{100000});
    EXPECT_EQ(item.toString(), "100.000");
    EXPECT_EQ(item.movement, KnownMovements::noMove);

    EffectItemNumber small(items, L"s", 0, 0, 1, 0.01);
    small.setValueAt(5, 0); // clamped to the maximum
    EXPECT_EQ(stored(small), std::vector<int32_t>{100});
    small.setValueAt(0.5, 3); // outside the list: ignored
    EXPECT_EQ(stored(small), std::vector<int32_t>{100});
    EXPECT_FALSE(small.addValueAt(1, 0)); // already at the maximum
    EXPECT_TRUE(small.addValueAt(-0.255, 0));
    EXPECT_EQ(stored(small), std::vector<int32_t>{74}); // -25.5 rounds away from zero
}

TEST_F(NumberItem, FixedPointTexts)
{
    struct Case {
        int32_t value;
        double step;
        const char* text;
    };
    const Case cases[] = {
        {5, 0.01, "0.05"},  {-123, 0.01, "-1.23"}, {100, 0.01, "1.00"}, {-5, 0.01, "-0.05"},
        {42, 1, "42"},      {-7, 1, "-7"},         {0, 0.001, "0.000"}, {123456, 0.1, "12345.6"},
    };
    for (const auto& c : cases) {
        EffectItemNumber item(items, L"n", 0, -100000, 100000, c.step);
        item.values = {c.value};
        EXPECT_EQ(item.toString(), c.text) << c.value;
        EffectItemNumber copy(items, L"n", 0, -100000, 100000, c.step);
        copy.fromString(item.toString());
        EXPECT_EQ(copy.values, item.values) << c.text;
    }
    // The ends of the stored range keep every digit.
    EffectItemNumber extreme(items, L"n", 0, -100000, 100000, 0.01);
    extreme.values = {INT32_MIN};
    EXPECT_EQ(extreme.toString(), "-21474836.48");
    extreme.values = {INT32_MAX};
    EXPECT_EQ(extreme.toString(), "21474836.47");
}

TEST_F(NumberItem, ReadsAndWritesMovementTexts)
{
    struct Case {
        const char* input;
        std::vector<int32_t> values;
        const wchar_t* movement;
        uint32_t flags;
        std::vector<double> params;
        const char* saved;
    };
    const std::vector<Case> cases = {
        {"12.5", {1250}, L"移動無し", 0, {}, "12.50"},
        {"0.00,1.00,直線移動,3", {0, 100}, L"直線移動", 3, {}, "0.00,1.00,直線移動,3"},
        {"1,2,3,直線移動,0", {100, 200, 300}, L"直線移動", 0, {}, "1.00,2.00,3.00,直線移動,0"},
        {"0,50,ランダム移動,4|30", {0, 5000}, L"ランダム移動", 4, {30}, "0.00,50.00,ランダム移動,4|30"},
        {"0,50,ランダム移動,4|2.5", {0, 5000}, L"ランダム移動", 4, {2.5}, "0.00,50.00,ランダム移動,4|2.5"},
        // A movement with fixed point count keeps its count: surplus fields are ignored.
        {"7,8,9,移動無し,0", {700}, L"移動無し", 0, {}, "7.00"},
        // Two values for an item that ignores middle points.
        {"1,2,3,直線移動,4", {100, 200}, L"直線移動", 4, {}, "1.00,2.00,直線移動,4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EffectItemNumber item(items, L"n", 0, -1000, 1000, 0.01);
        item.fromString(c.input);
        EXPECT_EQ(stored(item), c.values);
        EXPECT_EQ(std::wstring(item.movement->name), c.movement);
        EXPECT_EQ(item.flags, c.flags);
        EXPECT_EQ(item.params, c.params);
        EXPECT_EQ(item.toString(), c.saved);
    }
}

TEST_F(NumberItem, MalformedTextsLeaveTheItemAsItWas)
{
    const char* inputs[] = {
        "1,2",                 // no values before the movement
        "a,b,直線移動,0",      // values that are no numbers
        "1,2,知らない移動,0", // unregistered movement
        "1,2,直線移動,x",      // flags that are no integer
        "abc",                 // a plain value that is no number
        "0,1,ランダム移動,4|x", // parameters that are no numbers
    };
    for (const char* input : inputs) {
        SCOPED_TRACE(input);
        EffectItemNumber item(items, L"n", 0, -1000, 1000, 0.01);
        item.fromString("1,2,3,直線移動,1");
        const std::string before = item.toString();
        EXPECT_ANY_THROW(item.fromString(input));
        EXPECT_EQ(item.toString(), before);
    }
    EffectItemNumber item(items, L"n", 0, -1000, 1000, 0.01);
    try {
        item.fromString("1,2");
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("invalid effect parameter."), std::string::npos);
    }
}

TEST_F(NumberItem, ValueCountFollowsMovementAndSections)
{
    EffectItemNumber item(items, L"n", 0, -1000, 1000, 1);
    item.fromString("1,2,3,4,直線移動,0");
    EXPECT_EQ(item.adjustValueCount(2), 2);
    EXPECT_EQ(stored(item), (std::vector<int32_t>{1, 4}));
    EXPECT_EQ(item.adjustValueCount(4), 4);
    EXPECT_EQ(stored(item), (std::vector<int32_t>{1, 4, 4, 4}));
    item.flags |= EffectItemNumber::FlagIgnoreMidPoints;
    EXPECT_EQ(item.adjustValueCount(5), 2);
    item.setMovement(KnownMovements::movieRange);
    EXPECT_EQ(item.values.size(), 2u);
    item.setMovement(KnownMovements::noMove);
    EXPECT_EQ(stored(item), std::vector<int32_t>{1});
    EXPECT_EQ(item.adjustValueCount(7), 1);
}

TEST_F(NumberItem, SectionEditsKeepTheOtherValues)
{
    EffectItemNumber item(items, L"n", 5, -1000, 1000, 1);
    EffectItemNumber fixed(items, L"f", 5, -1000, 1000, 1);
    item.fromString("10,20,30,直線移動,0");
    // A new middle point after point 0 takes the default.
    item.insertSectionValue(0);
    EXPECT_EQ(stored(item), (std::vector<int32_t>{10, 5, 20, 30}));
    // An override gives its own value and position; never past the end point.
    SectionValueTable table{{&item, {99, 5}}};
    item.insertSectionValue(0, &table);
    EXPECT_EQ(stored(item), (std::vector<int32_t>{10, 5, 20, 99, 30}));
    item.setSectionValue(1, &table);
    EXPECT_EQ(stored(item), (std::vector<int32_t>{10, 99, 20, 99, 30}));
    item.setSectionValue(2);
    EXPECT_EQ(stored(item), (std::vector<int32_t>{10, 99, 5, 99, 30}));
    // Items with a fixed value or that ignore middle points keep theirs.
    fixed.insertSectionValue(0);
    EXPECT_EQ(stored(fixed), std::vector<int32_t>{5});
    item.flags = EffectItemNumber::FlagIgnoreMidPoints;
    item.insertSectionValue(0);
    EXPECT_EQ(item.values.size(), 5u);
}

TEST_F(NumberItem, MovementChangeTakesTheMovementsDefaults)
{
    EffectTest::Timeline line(0, 100, {30, 60});
    EffectItemNumber item(items, L"n", 0, -1000, 1000, 1);
    item.movement = service.findMovement(L"補間移動").movement.get();
    item.updateMovementFlags(*line.object);
    EXPECT_EQ(item.flags, EffectItemNumber::FlagAccelerate | EffectItemNumber::FlagDecelerate);
    EXPECT_EQ(item.values.size(), 4u);
    item.movement = service.findMovement(L"ランダム移動").movement.get();
    item.updateMovementFlags(*line.object);
    EXPECT_EQ(item.flags, EffectItemNumber::FlagIgnoreMidPoints);
    EXPECT_EQ(item.values.size(), 2u);
    EXPECT_EQ(item.params, std::vector<double>{15.0});
    item.params.clear();
    EXPECT_EQ(item.getMovementParams(), std::vector<double>{15.0});
}

TEST_F(NumberItem, TimeCurves)
{
    EffectItemNumber item(items, L"n", 0, -1000, 1000, 1);
    item.movement = KnownMovements::linearSpeed;
    const double xs[] = {0.0, 0.1, 0.25, 0.5, 0.9, 1.0};

    item.curve = {0, 0, 0, 0}; // handles on the diagonal: the identity
    for (double x : xs)
        EXPECT_NEAR(item.applyTimeCurve(x), x, 1e-6);
    item.curve = {0, 0, 0, 0, 0, 0}; // not a multiple of 4: ignored
    EXPECT_EQ(item.applyTimeCurve(0.3), 0.3);

    // Two keys joined by straight handles, then a step: x below 0.5 maps to
    // 2x, above holds 1.
    item.curve = {0, 0, 0, 0, 0.5, 1, 0, 0, 1, 1, 0, 0};
    EXPECT_NEAR(item.applyTimeCurve(0.25), 0.5, 1e-5);
    EXPECT_NEAR(item.applyTimeCurve(0.75), 1.0, 1e-5);
    item.curve = {0, 0, 0, 0, 0.5, 1, 0, 0};
    EXPECT_EQ(item.applyTimeCurve(0.9), 1.0); // past the last key

    // Ease in and out: slow at both ends, symmetric about the middle.
    item.curve = {0.5, 0, 0.5, 0};
    EXPECT_NEAR(item.applyTimeCurve(0.5), 0.5, 1e-6);
    EXPECT_LT(item.applyTimeCurve(0.1), 0.1);
    EXPECT_NEAR(item.applyTimeCurve(0.1) + item.applyTimeCurve(0.9), 1.0, 1e-6);

    // A movement without a time curve ignores the item's curve.
    item.movement = service.findMovement(L"直線移動").movement.get();
    EXPECT_EQ(item.applyTimeCurve(0.1), 0.1);
}

TEST_F(NumberItem, CopyCompareAndCloneCoverEveryField)
{
    EffectItemNumber a(items, L"n", 0, -1000, 1000, 0.1);
    EffectItemNumber b(items, L"n", 0, -1000, 1000, 0.1);
    a.fromString("1,2,ランダム移動,4|20");
    EXPECT_FALSE(b.isEqual(a));
    b.copyValue(a);
    EXPECT_TRUE(b.isEqual(a));
    auto clone = a.clone();
    EXPECT_TRUE(clone->isEqual(a));
    EXPECT_EQ(clone->toString(), a.toString());
    a.params = {std::nan("")};
    b.params = {std::nan("")};
    EXPECT_FALSE(b.isEqual(a));
}

TEST_F(NumberItem, AnchorTargets)
{
    EffectItemNumber item(items, L"n", 0, -1000, 1000, 1);
    item.fromString("0,0,0,0,瞬間移動,0"); // two middle points; the end value is never used
    EXPECT_TRUE(item.applyAtTarget(EffectItemNumber::AllPoints, 2, 5, true));
    EXPECT_EQ(stored(item), (std::vector<int32_t>{5, 5, 5, 0}));
    EXPECT_TRUE(item.applyAtTarget(2, 2, 9, false));
    EXPECT_EQ(stored(item), (std::vector<int32_t>{5, 5, 9, 0}));
    EXPECT_FALSE(item.applyAtTarget(3, 2, 7, false)); // the end point
    EXPECT_FALSE(item.applyAtTarget(1, 3, 7, false)); // counts disagree
    EXPECT_TRUE(item.applyAtTarget(0, 2, 1, true));
    EXPECT_EQ(stored(item), (std::vector<int32_t>{6, 5, 9, 0}));
}

TEST_F(NumberItem, GroupMembersMoveTogetherOnlyWhenAlike)
{
    EffectTest::SampleEffect effect;
    EXPECT_EQ(&effect.x.getGroupMember(1), &effect.y);
    EXPECT_EQ(&effect.z.getGroupMember(1), &effect.x);
    EXPECT_EQ(&effect.x.getGroupMember(-1), &effect.z);
    effect.y.fromString("0,1,直線移動,0");
    EXPECT_EQ(&effect.x.getGroupMember(1), &effect.x);
    effect.group.linked = 0;
    EXPECT_EQ(&effect.x.getGroupMember(2), &effect.x);
    EXPECT_EQ(effect.group.getMemberNames(), L"[X,Y,Z]");
    EXPECT_EQ(effect.group.toString(), "0");
    effect.group.fromString("5");
    EXPECT_EQ(effect.group.linked, 1);
}

TEST_F(NumberItem, RandomSeedDependsOnNameAndRange)
{
    EffectItemNumber a(items, L"X", 0, -1000, 1000, 0.1);
    EffectItemNumber b(items, L"Y", 0, -1000, 1000, 0.1);
    EffectItemNumber c(items, L"X", 0, -1000, 1001, 0.1);
    EXPECT_NE(a.getRandomSeed(), b.getRandomSeed());
    EXPECT_NE(a.getRandomSeed(), c.getRandomSeed());
    EffectItemNumber again(items, L"X", 0, -1000, 1000, 0.1);
    EXPECT_EQ(a.getRandomSeed(), again.getRandomSeed());
}

TEST_F(NumberItem, EditablePositions)
{
    EffectTest::Timeline line(0, 100, {40});
    EffectItemNumber one(items, L"a", 0, -1000, 1000, 1);
    EffectItemNumber perPoint(items, L"b", 0, -1000, 1000, 1);
    perPoint.fromString("0,0,0,直線移動,0");
    EffectItemNumber whole(items, L"c", 0, -1000, 1000, 1);
    whole.fromString("0,0,直線移動,4");
    struct Case {
        double frame;
        bool one, perPoint, whole;
    };
    const Case cases[] = {
        {0, true, true, true},     // start point
        {40, true, true, false},   // the middle point
        {100, true, true, true},   // end point
        {20, true, false, false},  // between points
    };
    for (const auto& c : cases) {
        auto& context = line.at(c.frame);
        EXPECT_EQ(one.isAtEditablePoint(context), c.one) << c.frame;
        EXPECT_EQ(perPoint.isAtEditablePoint(context), c.perPoint) << c.frame;
        EXPECT_EQ(whole.isAtEditablePoint(context), c.whole) << c.frame;
    }
}
