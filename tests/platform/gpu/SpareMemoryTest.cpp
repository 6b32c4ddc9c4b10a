/*
 * Checks the pool that holds released device memory for reuse. Blocks enter through `keep` with a
 * type, size and submission number, and leave through `take` or, when dropped, through the
 * caller's `freed` list. The handles are plain numbers, so no device is needed.
 */
#include "platform/gpu/SpareMemory.h"

#include <gtest/gtest.h>

#include <vector>

using Platform::Gpu::SpareMemory;

namespace {

// Number blocks from 1: 0 would equal the VK_NULL_HANDLE that `take` gives for no match.
VkDeviceMemory block(uintptr_t n) { return reinterpret_cast<VkDeviceMemory>(n); }
constexpr VkDeviceSize MiB = VkDeviceSize(1) << 20;

} // namespace

TEST(SpareMemory, GivesBackOnlyABlockOfTheSameTypeAndSize)
{
    SpareMemory spare;
    std::vector<VkDeviceMemory> freed;
    ASSERT_TRUE(spare.keep(block(1), 0, 8 * MiB, 1, freed));
    ASSERT_TRUE(spare.keep(block(2), 1, 8 * MiB, 1, freed));
    // Type 0 holds only 8 MiB here; a larger block is not handed out for a smaller request.
    EXPECT_EQ(VK_NULL_HANDLE, spare.take(0, 4 * MiB));
    EXPECT_EQ(block(2), spare.take(1, 8 * MiB));
    EXPECT_EQ(VK_NULL_HANDLE, spare.take(1, 8 * MiB));
    EXPECT_EQ(block(1), spare.take(0, 8 * MiB));
    EXPECT_EQ(0u, spare.bytes());
    EXPECT_TRUE(freed.empty());
}

TEST(SpareMemory, SmallAndOversizedBlocksAreNotKept)
{
    SpareMemory spare;
    std::vector<VkDeviceMemory> freed;
    // A refused block is not in `freed` either, so it stays the caller's to release.
    EXPECT_FALSE(spare.keep(block(1), 0, SpareMemory::MinimumBytes - 1, 1, freed));
    EXPECT_FALSE(spare.keep(block(2), 0, SpareMemory::CapacityBytes + 1, 1, freed));
    EXPECT_EQ(0u, spare.bytes());
    EXPECT_TRUE(freed.empty());
}

TEST(SpareMemory, TheOldestGoWhenTheCapacityIsReached)
{
    SpareMemory spare;
    std::vector<VkDeviceMemory> freed;
    const VkDeviceSize quarter = SpareMemory::CapacityBytes / 4;
    for (uintptr_t n = 1; n <= 4; ++n)
        ASSERT_TRUE(spare.keep(block(n), 0, quarter, n, freed));
    EXPECT_TRUE(freed.empty());
    // Dropping block 1 alone would leave three quarters plus this one, a byte over capacity, so
    // block 2 goes too.
    ASSERT_TRUE(spare.keep(block(5), 0, quarter + 1, 5, freed));
    EXPECT_EQ((std::vector<VkDeviceMemory>{block(1), block(2)}), freed);
    EXPECT_EQ(2 * quarter + quarter + 1, spare.bytes());
}

TEST(SpareMemory, BlocksNotTakenForAWhileExpire)
{
    SpareMemory spare;
    std::vector<VkDeviceMemory> freed;
    ASSERT_TRUE(spare.keep(block(1), 0, MiB, 10, freed));
    ASSERT_TRUE(spare.keep(block(2), 0, MiB, 20, freed));
    // Block 1's age is exactly KeptSubmissions here, which still stays; one submission more
    // expires it.
    spare.expire(10 + SpareMemory::KeptSubmissions, freed);
    EXPECT_TRUE(freed.empty());
    spare.expire(11 + SpareMemory::KeptSubmissions, freed);
    EXPECT_EQ((std::vector<VkDeviceMemory>{block(1)}), freed);
    freed.clear();
    spare.clear(freed);
    EXPECT_EQ((std::vector<VkDeviceMemory>{block(2)}), freed);
    EXPECT_EQ(0u, spare.bytes());
}
