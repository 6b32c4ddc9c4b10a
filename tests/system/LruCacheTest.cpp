/*
 * Checks a cache that orders entries by recency and evicts from the old end until the sum of the
 * sizes given to put fits the limit. put and touch move an entry to the front, while find leaves
 * the order alone. A lowered limit takes effect at trim, not in setLimit. The helpers read
 * entries(), which runs from newest to oldest, so order, contents and total can be checked against
 * the list itself.
 */
#include "system/LruCache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Cache = System::LruCache<std::string, std::shared_ptr<int>>;

std::vector<std::string> keys(const Cache& cache)
{
    std::vector<std::string> out;
    for (const auto& entry : cache.entries())
        out.push_back(entry.key);
    return out;
}

// Adds the sizes up afresh, to expose a running total that drifts when entries are replaced,
// evicted or erased.
int64_t sumOfSizes(const Cache& cache)
{
    int64_t sum = 0;
    for (const auto& entry : cache.entries())
        sum += entry.size;
    return sum;
}

struct PutCase {
    // Becomes part of the test name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    int64_t limit;
    std::vector<std::pair<std::string, int64_t>> puts;
    std::vector<std::string> expected; // most recent first
};

class LruCachePut : public ::testing::TestWithParam<PutCase> {};

TEST_P(LruCachePut, KeepsTheNewestWithinTheLimit)
{
    const PutCase& c = GetParam();
    Cache cache(c.limit);
    int n = 0;
    for (const auto& [key, size] : c.puts)
        cache.put(key, std::make_shared<int>(n++), size);
    EXPECT_EQ(keys(cache), c.expected);
    EXPECT_EQ(cache.total(), sumOfSizes(cache));
    EXPECT_LE(cache.total(), c.limit);
    for (const auto& key : c.expected)
        ASSERT_NE(cache.find(key), nullptr) << key;
}

// In RePutThenEvictsOther the second put of A leaves A, B; C then exceeds the limit of 2 and B
// goes. In ReplacedSizeCountsOnce A shrinks from 3 to 1, so B brings the total to exactly 4 and
// both stay. An entry larger than the limit pushes out the others and then itself.
INSTANTIATE_TEST_SUITE_P(Cases, LruCachePut, ::testing::Values(
    PutCase{"OldestGoesFirst", 2, {{"A", 1}, {"B", 1}, {"C", 1}}, {"C", "B"}},
    PutCase{"RePutMovesToFront", 3, {{"A", 1}, {"B", 1}, {"A", 1}, {"C", 1}}, {"C", "A", "B"}},
    PutCase{"RePutThenEvictsOther", 2, {{"A", 1}, {"B", 1}, {"A", 1}, {"C", 1}}, {"C", "A"}},
    PutCase{"TotalEqualToLimitStays", 5, {{"A", 2}, {"B", 3}}, {"B", "A"}},
    PutCase{"OversizedEvictsEverything", 5, {{"A", 2}, {"B", 2}, {"Big", 6}}, {}},
    PutCase{"OversizedThenSmall", 5, {{"Big", 9}, {"A", 1}}, {"A"}},
    PutCase{"ReplacedSizeCountsOnce", 4, {{"A", 3}, {"A", 1}, {"B", 3}}, {"B", "A"}},
    PutCase{"ZeroSizesNeverEvict", 0, {{"A", 0}, {"B", 0}}, {"B", "A"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LruCache, ReplacingReleasesTheOldValue)
{
    Cache cache(10);
    auto first = std::make_shared<int>(1);
    std::weak_ptr<int> watch = first;
    // Moved, so that the cache is the sole owner; a copy kept here would stop watch from expiring.
    cache.put("A", std::move(first), 1);
    cache.put("A", std::make_shared<int>(2), 1);
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(cache.count(), 1u);
    EXPECT_EQ(*cache.find("A")->value, 2);
}

// The limit of 1 makes B push A out. Both the value and the key lookup must go, or find would
// return an entry that has left the list.
TEST(LruCache, EvictionReleasesValueAndIndex)
{
    Cache cache(1);
    auto value = std::make_shared<int>(1);
    std::weak_ptr<int> watch = value;
    cache.put("A", std::move(value), 1);
    cache.put("B", std::make_shared<int>(2), 1);
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(cache.find("A"), nullptr);
    // The evicted key can come back.
    cache.put("A", std::make_shared<int>(3), 1);
    EXPECT_EQ(keys(cache), std::vector<std::string>{"A"});
}

TEST(LruCache, LoweringTheLimitAndTrimming)
{
    Cache cache(10);
    for (const char* key : {"A", "B", "C", "D"})
        cache.put(key, std::make_shared<int>(0), 2);
    cache.setLimit(4);
    EXPECT_EQ(cache.count(), 4u); // nothing happens before the trim
    // Four entries of size 2 make 8; dropping A and B brings the total down to the new limit of 4.
    cache.trim();
    EXPECT_EQ(keys(cache), (std::vector<std::string>{"D", "C"}));
    cache.setLimit(0);
    cache.trim();
    EXPECT_TRUE(cache.empty());
    EXPECT_EQ(cache.total(), 0);
}

TEST(LruCache, TouchMovesFindDoesNot)
{
    Cache cache(2);
    cache.put("A", std::make_shared<int>(0), 1);
    cache.put("B", std::make_shared<int>(0), 1);
    ASSERT_NE(cache.find("A"), nullptr);
    EXPECT_EQ(keys(cache), (std::vector<std::string>{"B", "A"}));
    ASSERT_NE(cache.touch("A"), nullptr);
    EXPECT_EQ(keys(cache), (std::vector<std::string>{"A", "B"}));
    // The touch saved A: B is now the oldest entry and is evicted.
    cache.put("C", std::make_shared<int>(0), 1);
    EXPECT_EQ(keys(cache), (std::vector<std::string>{"C", "A"}));
    EXPECT_EQ(cache.touch("missing"), nullptr);
}

TEST(LruCache, EraseAndClearKeepTheTotal)
{
    Cache cache(100);
    cache.put("A", std::make_shared<int>(0), 5);
    cache.put("B", std::make_shared<int>(0), 7);
    EXPECT_TRUE(cache.erase("A"));
    // A failed erase must not subtract again: 12 - 5 stays 7.
    EXPECT_FALSE(cache.erase("A"));
    EXPECT_EQ(cache.total(), 7);
    cache.clear();
    EXPECT_EQ(cache.total(), 0);
    EXPECT_EQ(cache.find("B"), nullptr);
}

TEST(LruCache, WideKeysWithTypeErasedValues)
{
    System::LruCache<std::wstring> cache(2);
    cache.put(L"ファイル1", std::make_shared<std::string>("one"), 1);
    cache.put(L"ファイル2", std::make_shared<double>(2.0), 1);
    cache.put(L"ファイル3", std::make_shared<int>(3), 1);
    EXPECT_EQ(cache.find(L"ファイル1"), nullptr);
    auto* entry = cache.find(L"ファイル2");
    ASSERT_NE(entry, nullptr);
    // The cast is unchecked, so the caller must know which type was stored under the key.
    EXPECT_EQ(*std::static_pointer_cast<double>(entry->value), 2.0);
}

// A key returns after 137 puts. With sizes of at least 1 and a limit of 50 it has been evicted by
// then, so the loop keeps evicting and inserting the same keys again.
TEST(LruCache, ManyKeysStayConsistent)
{
    Cache cache(50);
    for (int i = 0; i < 1000; ++i)
        cache.put(std::to_string(i % 137), std::make_shared<int>(i), 1 + i % 3);
    EXPECT_EQ(cache.total(), sumOfSizes(cache));
    EXPECT_LE(cache.total(), 50);
    // Comparing addresses shows that the lookup leads to the very entry in the list, not to a
    // stale one.
    for (const auto& entry : cache.entries())
        EXPECT_EQ(cache.find(entry.key), &entry);
}

} // namespace
