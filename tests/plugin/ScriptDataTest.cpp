// Data parameters of script filters as a frame of the editor uses them: a
// script file of the script folder declares a byte block, hands it to a
// script module built by this suite that counts in it, and moves its object
// by the count. Frames come from the real video render worker (CPU
// references at 2e-3, half floats); the block lives with the effect, so the
// count goes on from run to run, per object, and through the project file.
#include "effect/builtin/BuiltinRenderFixture.h"

#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectItemData.h"
#include "effect/ScriptRegistrationLink.h"
#include "effect/script/ScriptRegistry.h"
#include "plugin/ScriptModuleService.h"
#include "plugin/lua/ScriptApi.h"

#include "LuaTestSupport.h"
#include "PluginHostFixture.h"
#include "support/SharedLog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using FrameFixture::Pixel;
using PluginTest::expanded;
using PluginTest::wide;
namespace fs = std::filesystem;

const Pixel Sky = {0.2f, 0.6f, 1.0f, 1.0f};       // "3399ff"
const Pixel Orange = {1.0f, 128 / 255.0f, 0, 1};  // "ff8000"
const Pixel Green = {0, 1.0f, 0, 1.0f};           // "00ff00"

// The script filters of the script folder, the test module beside them, and
// the script engines with the program's script functions; the registry is
// made again with them.
class ScriptData : public BuiltinTest::BuiltinRender, protected PluginTest::TrustedPluginFolders {
protected:
    using BuiltinRender::place;
    using TrustedPluginFolders::place;

    void SetUp() override
    {
        place("testmodule.mod2", expanded(L"%Script%"), "testmodule.mod2");
        script("Tally.anm2", "--data@tally:4\n"
                             "obj.ox = obj.ox + obj.module('testmodule').tally(obj.data('tally'))\n");
        script("Unsized.anm2", "--data@none:0\n"
                               "obj.ox = obj.ox + 5\n"
                               "obj.module('testmodule').tally(obj.data('none'))\n");
        moduleService.emplace();
        Plugin::registerScriptFunctions(scripts.service().luaFunctions());
        Effect::installScriptRegistration();
        registry.reset();
        registry.reset(makeRegistry());
    }
    void TearDown() override
    {
        Effect::setScriptRegistrationLink({});
        moduleService.reset();
    }

    void script(const std::string& name, const std::string& text)
    {
        const fs::path file = expanded(L"%Script%") / name;
        ::Test::writeFile(file, text);
        placed.push_back(file);
    }

    // A square with the script filter `name` after its drawing.
    Edit::ObjectPtr scripted(int layer, const char* name, const char* color, double y, int start, int end)
    {
        auto object = place(*scene, layer, square(2, color), 0, y, start, end);
        auto filter = registry->createEffect(System::fromUtf8(name));
        EXPECT_NE(filter, nullptr) << name;
        object->effects.push_back(filter);
        return object;
    }

    static std::vector<uint8_t> block(const Edit::Object& object)
    {
        Effect::EffectItem* item = object.effects.at(2)->findItem(L"data.tally");
        auto* data = dynamic_cast<Effect::EffectItemData*>(item);
        return data ? data->bytes : std::vector<uint8_t>{};
    }

    ::Test::ScriptServiceScope scripts;
    std::optional<System::Singleton<Plugin::ScriptModuleService>> moduleService;
};

// Each run counts once more in its object's own block, and the object moves
// right by the count: 2 x 2 squares from x = 7 at count 0.
TEST_F(ScriptData, ScriptModulesCountInTheBlockOfTheirObjectFromRunToRunAndThroughTheProject)
{
    auto first = scripted(1, "Tally", "3399ff", 0, 0, 99);   // rows 3..4
    auto second = scripted(2, "Tally", "ff8000", -3, 0, 0);  // rows 0..1, frame 0 only
    ::Test::SharedLog log;
    expectFrame(reference({{8, 3, 2, 2, Sky}, {8, 0, 2, 2, Orange}}), render(0), "frame 0, both at count 1");
    expectFrame(reference({{9, 3, 2, 2, Sky}}), render(1), "frame 1, count 2");
    expectFrame(reference({{10, 3, 2, 2, Sky}}), render(1), "frame 1 again, count 3");
    EXPECT_EQ(log.count("exception"), 0u);
    EXPECT_EQ(block(*first), (std::vector<uint8_t>{3, 0, 0, 0}));
    EXPECT_EQ(block(*second), (std::vector<uint8_t>{1, 0, 0, 0}));

    const std::wstring file = wide(dir / "tally.plp2");
    ASSERT_TRUE(Edit::EditService::instance()->saveProject(file, true));
    const std::string text = ::Test::readFile(dir / "tally.plp2");
    EXPECT_NE(text.find("\r\ndata.tally=03000000\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\ndata.tally=01000000\r\n"), std::string::npos) << text;
    ASSERT_TRUE(Edit::EditService::instance()->loadProject(file, false, true, false));
    scene = Edit::EditService::instance()->currentScene();
    auto loaded = scene->getLayer(1).getObjectAtFrame(1);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->effects.size(), 3u);
    EXPECT_EQ(block(*loaded), (std::vector<uint8_t>{3, 0, 0, 0}));
    expectFrame(reference({{11, 3, 2, 2, Sky}}), render(1), "opened again, count 4");
    EXPECT_EQ(block(*loaded), (std::vector<uint8_t>{4, 0, 0, 0}));
}

// A block declared with size 0 is not made: asking for it ends the run with
// "invalid data name", and the object is drawn without the run's values.
TEST_F(ScriptData, ABlockOfSizeZeroIsAnInvalidDataName)
{
    auto object = scripted(1, "Unsized", "00ff00", 0, 0, 99);
    EXPECT_EQ(object->effects[2]->findItem(L"data.none"), nullptr);
    ::Test::SharedLog log;
    expectFrame(reference({{7, 3, 2, 2, Green}}), render(0), "unmoved");
    EXPECT_EQ(log.count("script exception: [string \"--data@none:0...\"]:3: invalid data name"), 1u);
}

} // namespace
