// Window tests drive real widgets: a test program linked with
// plomer2_testwidgets has one QApplication (offscreen platform) from before
// its first test to after its last.
#include "support/WidgetDriver.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace {

// A test that waited for a popup or a dialog that never opened leaves its
// wait behind; it ends with the test, so that it drives no window of the
// tests after (in a run of the whole program in one process).
class WindowWaitCleaner : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo& test) override
    {
        if (const int cancelled = Test::cancelWindowWaits())
            std::fprintf(stderr, "%s.%s: %d wait(s) for a window that did not open ended\n", test.test_suite_name(),
                         test.name(), cancelled);
    }
};

class WidgetApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "test";
        static char* argv[] = {name, nullptr};
        application_ = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { application_.reset(); }

private:
    std::unique_ptr<QApplication> application_;
};

const auto* registered = ::testing::AddGlobalTestEnvironment(new WidgetApplicationEnvironment);
const bool cleanerAdded = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new WindowWaitCleaner);
    return true;
}();

} // namespace
