// Item names: one stored copy per text, shared by every item of that name,
// with the key the item is saved under.
#include "effect/EffectItemCheck.h"
#include "effect/ItemName.h"

#include "system/Strings.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using Effect::ItemName;

// Addresses are compared, not only texts: two separate but equal copies would pass a text
// comparison and fail here.
TEST(ItemName, EqualTextsShareOneCopyWithTheirKey)
{
    // Joined at run time, so the input buffer differs from the literal's and equal addresses can
    // only come from the shared store.
    const std::wstring built = std::wstring(L"中心") + L"X";
    const ItemName fromLiteral(L"中心X");
    const ItemName fromBuilt(built);
    EXPECT_EQ(&fromLiteral.str(), &fromBuilt.str());
    EXPECT_EQ(&fromLiteral.utf8(), &fromBuilt.utf8());
    EXPECT_EQ(fromLiteral.utf8(), System::toUtf8(built));
    EXPECT_TRUE(fromLiteral == built);
    EXPECT_TRUE(L"中心X" == fromBuilt);

    const ItemName other(L"中心Y");
    EXPECT_FALSE(other == fromLiteral);
    EXPECT_NE(&other.str(), &fromLiteral.str());
    EXPECT_EQ(ItemName().str(), L"");
    // A null pointer counts as the empty name, the same as a default-made one.
    EXPECT_EQ(ItemName(static_cast<const wchar_t*>(nullptr)), ItemName());
}

TEST(ItemName, KeyStopsAtTheFirstNulAsTheSavedKeyDoes)
{
    // The length 3 is needed: without it the string would end at the NUL and hold just "a".
    const std::wstring withNul(L"a\0b", 3);
    const ItemName name(withNul);
    EXPECT_EQ(name.size(), 3u);
    EXPECT_EQ(name.str(), withNul);
    EXPECT_EQ(name.utf8(), "a");
    // Both names have the key "a" and still differ, so equal keys do not prove equal names.
    EXPECT_FALSE(name == ItemName(L"a"));
}

TEST(ItemName, ItemsOfOneNameShareItAndARenamedItemTakesTheNewText)
{
    Effect::EffectItemList first, second;
    Effect::EffectItemCheck a(first, L"反転", false);
    Effect::EffectItemCheck b(second, std::wstring(L"反転"), true);
    EXPECT_EQ(&a.name.str(), &b.name.str());
    b.name = L"左右反転";
    EXPECT_EQ(b.name, L"左右反転");
    EXPECT_EQ(b.name.utf8(), "左右反転");
    EXPECT_EQ(a.name, L"反転");
    // A clone keeps the shared copy.
    EXPECT_EQ(&a.clone()->name.str(), &a.name.str());
}

TEST(ItemName, NamesMadeOnManyThreadsAreOneCopy)
{
    constexpr int threadCount = 8;
    constexpr int namesPerThread = 200;
    // Sized before the threads start and not resized afterwards. Each thread appends to its own
    // inner list, so no lock is needed.
    std::vector<std::vector<const std::wstring*>> seen(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&seen, t] {
            // The address comes from a temporary name and is kept after that name is gone; the
            // comparison below relies on the stored copy staying in place.
            for (int n = 0; n < namesPerThread; ++n)
                seen[t].push_back(&ItemName(L"並行" + std::to_wstring(n)).str());
        });
    }
    // The lists may be read only after every thread has finished writing.
    for (std::thread& thread : threads)
        thread.join();
    for (int n = 0; n < namesPerThread; ++n) {
        const std::wstring* expected = &ItemName(L"並行" + std::to_wstring(n)).str();
        EXPECT_EQ(*expected, L"並行" + std::to_wstring(n));
        for (int t = 0; t < threadCount; ++t)
            EXPECT_EQ(seen[t][n], expected) << "thread " << t << " name " << n;
    }
}
