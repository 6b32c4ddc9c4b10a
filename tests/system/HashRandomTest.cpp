// The shared seeded generator against its defined values: seeding, one
// step and the value in single precision, with negative seeds entering
// sign-extended.
#include "system/HashRandom.h"

#include <gtest/gtest.h>

namespace {

using namespace System::HashRandom;

TEST(HashRandom, SeedingStepAndValueGiveTheDefinedNumbers)
{
    struct Case {
        int32_t seed, position;
        uint64_t seeded, stepped;
        float value;
    } cases[] = {
        {0, 0, 0xe6664c4f32c445c6ull, 0xe8683e430d4620d0ull, 0.14401069f},
        {1, 2, 0x32f976452bafa366ull, 0x98e7085614d45ebaull, 0.48409024f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(seeding(c.seed, c.position), c.seeded) << c.seed;
        EXPECT_EQ(step(c.seeded), c.stepped) << c.seed;
        EXPECT_FLOAT_EQ(value(c.stepped), c.value) << c.seed;
    }
    // Not 4294967295: the seed keeps its sign.
    EXPECT_EQ(seeding(-1, 5), 0xee74a0458f405c99ull);
    EXPECT_NE(seeding(-1, 5), seeding(0, 5));
    static_assert(seeding(0, 0) == 0xe6664c4f32c445c6ull);
}

TEST(HashRandom, ValueStaysWithinZeroAndOne)
{
    uint64_t state = seeding(7, -3);
    for (int i = 0; i < 1000; ++i) {
        state = step(state);
        const float v = value(state);
        EXPECT_GE(v, 0.0f);
        EXPECT_LE(v, 1.0f);
    }
}

} // namespace
