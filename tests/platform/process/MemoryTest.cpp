// A block just taken from the system has its pages provided at the first
// write of each: makeResident writes each page once, so that the process
// holds the whole block resident at once, and stops where its probe says.
#include "platform/process/Memory.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace Platform::Process;

namespace {

constexpr size_t Megabyte = size_t{1} << 20;
// Large enough that the C library maps it anew (and the system provides
// its pages at their first use).
constexpr size_t BlockBytes = 64 * Megabyte;

struct Block {
    void* data = std::malloc(BlockBytes);
    ~Block() { std::free(data); }
};

struct PageCount {
    int left;
};

bool stopAfterPages(const void* data)
{
    auto* count = static_cast<PageCount*>(const_cast<void*>(data));
    return count->left-- <= 0;
}

TEST(MakeResident, ProvidesEveryPageOfTheBlock)
{
    Block block;
    ASSERT_NE(block.data, nullptr);
    const uint64_t before = residentBytes();
    EXPECT_TRUE(makeResident(block.data, BlockBytes, nullptr, nullptr));
    EXPECT_GE(residentBytes(), before + BlockBytes - Megabyte);
}

TEST(MakeResident, StopsWhereItsProbeSays)
{
    Block block;
    ASSERT_NE(block.data, nullptr);
    const uint64_t before = residentBytes();
    PageCount count{100};
    EXPECT_FALSE(makeResident(block.data, BlockBytes, &stopAfterPages, &count));
    // A hundred pages, not the block.
    EXPECT_LT(residentBytes(), before + 4 * Megabyte);
    // A probe that stops at once leaves the block as it was.
    PageCount none{0};
    EXPECT_FALSE(makeResident(block.data, BlockBytes, &stopAfterPages, &none));
}

} // namespace
