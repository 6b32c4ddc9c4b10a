#include "effect/EffectDefine.h"
#include "effect/EffectService.h"
#include "effect/ScriptRegistrationLink.h"
#include "effect/script/ScriptEffects.h"
#include "effect/script/ScriptRegistry.h"
#include "support/TempDir.h"
#include "system/FileName.h"
#include "ScriptRunFixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using ScriptTest::ScriptRun;

// A program folder of the test's own whose data folder holds the script
// folder, so that a registry made in the test reads the test's scripts.
class ScriptFolders : public ScriptRun {
protected:
    ::Test::TempDir program;
    std::filesystem::path scripts;

    void SetUp() override
    {
        ScriptRun::SetUp();
        std::filesystem::create_directories(program.path() / "data");
        System::FileName::initializeVariableList(program.path().wstring());
        scripts = program.path() / "data" / "Script";
        std::filesystem::create_directories(scripts / "Tools");
        Effect::installScriptRegistration();
    }
    void TearDown() override
    {
        Effect::setScriptRegistrationLink({});
        System::FileName::initializeVariableList();
    }

    std::string script(const std::string& body) const { return std::string("--script:") + GetParam() + "\n" + body; }

    // The view's X after the effect filtered the object at the context.
    float filteredX(Effect::EffectBase& effect)
    {
        context.view.positionX = 0;
        object->effects = {std::shared_ptr<Effect::EffectBase>(&effect, [](Effect::EffectBase*) {})};
        effect.filterVideo(context, nullptr);
        return context.view.positionX;
    }
};

INSTANTIATE_TEST_SUITE_P(Engines, ScriptFolders, ::testing::Values("lua", "luaJIT"));

// Script files of the script folder become registered filters that run
// their scripts; a reload gives them their new text and adds nothing.
TEST_P(ScriptFolders, RegisteredScriptFiltersRunAndReload)
{
    ::Test::writeFile(scripts / "Shift.anm2", script("--track0:Amount,0,100,7\nobj.ox = obj.ox + obj.track0\n"));
    ::Test::writeFile(scripts / "Tools" / "@Pair.anm2",
                    "@Up\n" + script("obj.ox = 100\n") + "@Broken\n" + script("error('broken on purpose')\n"));
    Effect::EffectService registry;
    Effect::EffectDefine* shift = registry.findEffectIf(L"Shift");
    ASSERT_NE(shift, nullptr);
    EXPECT_EQ(shift->getRole(), Effect::RoleFilter);
    auto instance = shift->createEffect();
    EXPECT_FLOAT_EQ(filteredX(*instance), 7.0f);

    Effect::EffectDefine* up = registry.findEffectIf(L"Up@Pair");
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(up->label, L"Tools");
    auto upInstance = up->createEffect();
    EXPECT_FLOAT_EQ(filteredX(*upInstance), 100.0f);

    // A failing script is logged with its line and the object goes on.
    auto broken = registry.findEffectIf(L"Broken@Pair")->createEffect();
    filteredX(*broken);
    bool warned = false;
    for (const auto& line : log.lines)
        warned |= line.find("script exception: ") != std::string::npos && line.find(":2:") != std::string::npos;
    EXPECT_TRUE(warned);

    ::Test::writeFile(scripts / "Shift.anm2", script("--track0:Amount,0,100,7\nobj.ox = obj.ox + 2 * obj.track0\n"));
    ::Test::writeFile(scripts / "New.anm2", script("obj.ox = 1\n"));
    Effect::reloadScriptEffects(registry);
    EXPECT_FLOAT_EQ(filteredX(*instance), 14.0f);
    EXPECT_EQ(registry.findEffectIf(L"New"), nullptr);
    const auto rows = registry.getScriptFolderList();
    EXPECT_EQ(rows.size(), 3u);
}

// The script control effect runs the user's text in a restricted state.
TEST_P(ScriptFolders, ScriptControlRunsTypedTextRestricted)
{
    Effect::ScriptEdit edit;
    EXPECT_FLOAT_EQ(filteredX(edit), 0.0f);
    edit.script.text = L"obj.ox = 3 + (type(io) == 'nil' and 1 or 0) + (type(require) == 'nil' and 1 or 0)";
    EXPECT_FLOAT_EQ(filteredX(edit), 5.0f);
    edit.script.text = L"obj.ox = 9 os.exit(1)";
    EXPECT_FLOAT_EQ(filteredX(edit), 0.0f) << "the failing run's values are not read back";
}

} // namespace
