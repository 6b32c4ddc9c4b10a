// Window tests drive real widgets: a test program linked with
// plomer2_testwidgets has one QApplication (offscreen platform) from before
// its first test to after its last.
#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {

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

} // namespace
