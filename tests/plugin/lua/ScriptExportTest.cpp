// Scripts in an export: a script that passes the run-time limit at one
// frame still runs at the others, and the export says at its end that
// frames had script errors. The scene of the export tests gets a script
// control effect that moves the object out of the frame, run by the
// program's script start-up through the real export job.
#include "plugin/LuaTestSupport.h"

#include "edit/Object.h"
#include "effect/ScriptRegistrationLink.h"
#include "effect/script/ScriptEffects.h"
#include "plugin/ExportFixture.h"
#include "plugin/lua/LuaInstance.h"
#include "plugin/lua/ScriptStartUp.h"
#include "support/LogLines.h"

#include <gtest/gtest.h>

namespace {

using namespace ExportTest;

// The fill with the object's view, which scripts read and move.
class ViewFill : public FrameFill {
public:
    Effect::OutputView getOutputView(Render::RenderObjectContext& context) override { return context.view; }
};

class ScriptExport : public ExportFixture {
protected:
    ::Test::ScriptServiceScope scripts;
    ::Test::LogLines log;

    void SetUp() override
    {
        ExportFixture::SetUp();
        fill = std::make_shared<ViewFill>();
        scene->getObjectsAtFrame(0).front()->effects.front() = fill;
        Plugin::startScripts(scripts.service());
    }
    void TearDown() override
    {
        Plugin::LuaInstance::setRunTimeLimit(Plugin::LuaInstance::DefaultRunTimeLimit);
        Effect::setScriptRegistrationLink({});
        ExportFixture::TearDown();
    }

    // Puts a script control effect of `text` after the fill, whose view
    // the script reads and moves.
    std::shared_ptr<Effect::ScriptEdit> addScript(const std::string& text)
    {
        const Edit::ObjectPtr object = scene->getObjectsAtFrame(0).front();
        auto edit = std::make_shared<Effect::ScriptEdit>(nullptr);
        edit->script.text = System::fromUtf8(text);
        // Filters follow the input and its output.
        object->effects.push_back(edit);
        return edit;
    }
};

// With a run-time limit of 0 every run that takes more than a few
// instructions passes it: the script loops at frame 1 only. The other
// frames run it (the object leaves the frame, only the background is
// left); frame 1 keeps the object where it was, and the export ends with
// the count of frames with script errors and the first error.
TEST_F(ScriptExport, AFrameWhoseScriptTimedOutLeavesTheOthersAndIsReportedAtTheEnd)
{
    const auto edit = addScript("if obj.frame == 1 then while true do end end obj.ox = 100");
    Plugin::LuaInstance::setRunTimeLimit(0.0);
    window.names = {wide(dir / "s.png")};
    exportWith(sequenceIndex());
    const Pixel background{0, 0, 0, 1};
    expectImage(dir / "s0.png", background);
    expectImage(dir / "s1.png", frameColor(1));
    expectImage(dir / "s2.png", background);
    expectImage(dir / "s3.png", background);
    ASSERT_EQ(window.warnings.size(), 1u) << log.text();
    const std::string warning = System::toUtf8(window.warnings[0]);
    EXPECT_NE(warning.find("エラーのあったフレーム数: 1\n"), std::string::npos) << warning;
    EXPECT_NE(warning.find(Plugin::LuaInstance::RunTimeExceeded), std::string::npos) << warning;
    EXPECT_TRUE(window.failures.empty());

    // An export without script errors says nothing of them.
    Plugin::LuaInstance::setRunTimeLimit(Plugin::LuaInstance::DefaultRunTimeLimit);
    edit->script.text = L"obj.ox = 100";
    window.names = {wide(dir / "t.png")};
    exportWith(sequenceIndex());
    expectImage(dir / "t1.png", background);
    EXPECT_EQ(window.warnings.size(), 1u);
}

} // namespace
