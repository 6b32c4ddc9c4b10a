// The number list of time curves and movement parameters: empty without a
// heap block, a copy of its own once filled, and read as a vector.
#include "EffectTestSupport.h"

#include "effect/EffectItemNumber.h"
#include "effect/NumberList.h"

#include <gtest/gtest.h>

#include <vector>

using Effect::NumberList;

namespace {
// Number items take their default movement from the registry.
class NumberListItem : public EffectTest::RegistryTest {};
} // namespace

TEST(NumberList, EmptyListsHoldOnlyAPointer)
{
    EXPECT_EQ(sizeof(NumberList), sizeof(void*));
    NumberList list;
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.size(), 0u);
    EXPECT_TRUE(list.list().empty());
    list = std::vector<double>{};
    EXPECT_TRUE(list.empty());
}

TEST(NumberList, AssignmentsCopyAndEmptyingReleases)
{
    NumberList a;
    a = {1.5, -2.0};
    const std::vector<double>& held = a.list();
    NumberList b = a;
    b = std::vector<double>{7.0};
    EXPECT_EQ(a, (std::vector<double>{1.5, -2.0}));
    EXPECT_EQ(b, std::vector<double>{7.0});
    // A new list of numbers is taken into the same vector: readers that keep
    // the vector see the new numbers.
    a = std::vector<double>{3.0, 4.0, 5.0};
    EXPECT_EQ(&a.list(), &held);
    EXPECT_EQ(held, (std::vector<double>{3.0, 4.0, 5.0}));
    EXPECT_EQ(a[2], 5.0);
    std::vector<double> copied = a;
    EXPECT_EQ(copied.size(), 3u);
    a.clear();
    EXPECT_TRUE(a.empty());
    EXPECT_FALSE(a == b);
    a = b;
    EXPECT_TRUE(a == b);
    EXPECT_NE(&a.list(), &b.list());
}

TEST_F(NumberListItem, NumberItemsCopyAndCompareTheirParameters)
{
    Effect::EffectItemList items;
    Effect::EffectItemNumber item(items, L"X", 0, -100, 100, 0.01);
    EXPECT_TRUE(item.curve.empty());
    EXPECT_TRUE(item.params.empty());
    item.params = {15.0};
    const std::unique_ptr<Effect::EffectItem> snapshot = item.clone();
    EXPECT_TRUE(snapshot->isEqual(item));
    item.params = {30.0};
    EXPECT_FALSE(snapshot->isEqual(item));
    item.copyValue(*snapshot);
    EXPECT_EQ(item.params, std::vector<double>{15.0});
}
