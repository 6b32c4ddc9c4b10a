// Tests that end their process in the ways a test must never pass by, and
// two that report as usual; run one at a time by the launcher's test.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

TEST(Probe, Passes)
{
    SUCCEED();
}

TEST(Probe, Fails)
{
    ADD_FAILURE() << "a failure the launcher must keep";
}

TEST(Probe, EndsWithUnderscoreExitZero)
{
    std::_Exit(0);
}

TEST(Probe, EndsWithExitZero)
{
    std::exit(0);
}

TEST(Probe, EndsWithQuickExitZero)
{
    std::quick_exit(0);
}

TEST(Probe, EndsWithStatusThree)
{
    std::_Exit(3);
}

TEST(Probe, EndsBySignal)
{
    std::raise(SIGTERM);
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
