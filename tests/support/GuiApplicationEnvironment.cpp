// Interface text and drawing need the GUI application object (fonts come
// from its platform, the offscreen one in tests). A test program linked
// with plomer2_testgui has one from before its first test to after its last.
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {

class GuiApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "test";
        static char* argv[] = {name, nullptr};
        application_ = std::make_unique<QGuiApplication>(argc, argv);
    }
    void TearDown() override { application_.reset(); }

private:
    std::unique_ptr<QGuiApplication> application_;
};

const auto* registered = ::testing::AddGlobalTestEnvironment(new GuiApplicationEnvironment);

} // namespace
