// A test passes only when it ran: the launcher that runs every test program
// fails a run whose program ended before its tests reported (exit, _Exit or
// quick_exit in the middle of a test, with status 0 too), keeps every other
// end as it was, and ctest counts such a run failed; every test the build
// discovered runs under it.
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The launcher's status for a program that ended early with status 0.
constexpr int prematureExitStatus = 125;
constexpr const char* prematureText = "before its tests reported";

struct Case {
    const char* name;
    std::vector<std::string> command;
    // The end: an exit code, or a signal when not 0.
    int code;
    int signal;
    // Whether the launcher says that the program ended early.
    bool toldEarly;
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

std::vector<std::string> probe(const char* test)
{
    return {TEST_PROBE, std::string("--gtest_filter=Probe.") + test};
}

class Launcher : public ::testing::TestWithParam<Case> {};

TEST_P(Launcher, FailsAProgramThatEndedBeforeItsTestsReportedAndKeepsEveryOtherEnd)
{
    const Case& c = GetParam();
    std::vector<std::string> command{TEST_LAUNCHER};
    command.insert(command.end(), c.command.begin(), c.command.end());
    const ::Test::ChildEnd end = ::Test::runChild(command);
    if (c.signal != 0) {
        EXPECT_FALSE(end.exited) << end.output;
        EXPECT_EQ(end.signal, c.signal) << end.output;
    } else {
        ASSERT_TRUE(end.exited) << "signal " << end.signal << "\n" << end.output;
        EXPECT_EQ(end.code, c.code) << end.output;
    }
    EXPECT_EQ(end.output.find(prematureText) != std::string::npos, c.toldEarly) << end.output;
}

INSTANTIATE_TEST_SUITE_P(
    Ends, Launcher,
    ::testing::Values(Case{"Passes", probe("Passes"), 0, 0, false},
                      Case{"Fails", probe("Fails"), 1, 0, false},
                      Case{"UnderscoreExitZeroMidTest", probe("EndsWithUnderscoreExitZero"), prematureExitStatus, 0,
                           true},
                      Case{"ExitZeroMidTest", probe("EndsWithExitZero"), prematureExitStatus, 0, true},
                      Case{"QuickExitZeroMidTest", probe("EndsWithQuickExitZero"), prematureExitStatus, 0, true},
                      Case{"StatusThreeMidTest", probe("EndsWithStatusThree"), 3, 0, true},
                      Case{"SignalMidTest", probe("EndsBySignal"), 0, SIGTERM, false},
                      // The discovery of the build runs through it too.
                      Case{"ListOfTests", {TEST_PROBE, "--gtest_list_tests"}, 0, 0, false},
                      // A command that is no GoogleTest program keeps its status.
                      Case{"OtherCommandPasses", {"sh", "-c", "exit 0"}, 0, 0, false},
                      Case{"OtherCommandFails", {"sh", "-c", "exit 4"}, 4, 0, false}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Without the launcher the same test ends with status 0, as a pass: the
// fault the launcher mends. GoogleTest leaves its file behind.
TEST(Launcher, ATestThatEndsWithStatusZeroLooksPassedWithoutIt)
{
    ::Test::TempDir folder("premature-probe");
    const fs::path marker = folder.path() / "tests-running";
    const ::Test::ChildEnd end =
        ::Test::runChild(probe("EndsWithUnderscoreExitZero"), {{"TEST_PREMATURE_EXIT_FILE", marker.string()}});
    ASSERT_TRUE(end.exited) << end.output;
    EXPECT_EQ(end.code, 0) << end.output;
    EXPECT_TRUE(fs::exists(marker));
}

// ctest counts a run that ended mid-test failed, and one that passed passed.
TEST(Launcher, CtestCountsARunThatEndedMidTestFailed)
{
    ::Test::TempDir folder("premature-ctest");
    {
        std::ofstream tests(folder.path() / "CTestTestfile.cmake");
        tests << "add_test(ends_mid_test \"" << TEST_LAUNCHER << "\" \"" << TEST_PROBE
              << "\" \"--gtest_filter=Probe.EndsWithUnderscoreExitZero\")\n"
              << "add_test(passes \"" << TEST_LAUNCHER << "\" \"" << TEST_PROBE
              << "\" \"--gtest_filter=Probe.Passes\")\n";
    }
    const ::Test::ChildEnd end = ::Test::runChild({TEST_CTEST, "--test-dir", folder.path().string()});
    ASSERT_TRUE(end.exited) << end.output;
    EXPECT_NE(end.code, 0) << end.output;
    EXPECT_NE(end.output.find("1 tests failed out of 2"), std::string::npos) << end.output;
    EXPECT_NE(end.output.find("ends_mid_test (Failed)"), std::string::npos) << end.output;
}

// Every test that the build discovered in its test programs (the editor's
// among them) runs under the launcher.
TEST(Launcher, EveryDiscoveredTestRunsUnderIt)
{
    int files = 0, tests = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(fs::path(TEST_BUILD_DIR) / "tests")) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || name.size() < 12 || name.compare(name.size() - 12, 12, "_tests.cmake") != 0)
            continue;
        ++files;
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("add_test(", 0) != 0)
                continue;
            ++tests;
            EXPECT_NE(line.find(TEST_LAUNCHER), std::string::npos) << entry.path() << "\n" << line;
        }
    }
    // This program's own list is among them.
    EXPECT_GT(files, 0);
    EXPECT_GT(tests, 0);
}

} // namespace
