// While a script's call runs, the functions it calls read the fields of the
// tables it hands them as the script itself reads them: a module function
// through the call table's field readers, an API function such as
// setoption "camera_param". Metamethods run there under the run's limit; an
// error they raise (their own, or the limit's) is the script's error at its
// line, and the editor goes on. The readers that take an element or the
// length read raw, as the call table's readers do. Each case runs as the
// project's text of an allowed and of a declined project, on the render
// object worker, on both run times, calling a script module built by the
// plug-in tests.
#include "OnRenderWorker.h"
#include "ScriptImageFixture.h"

#include "effect/builtin/CameraControl.h"
#include "plugin/LuaScript.h"
#include "plugin/PluginHostFixture.h"
#include "plugin/ScriptModuleService.h"
#include "render/RenderSettings.h"
#include "render/RenderVideoWorker.h"
#include "system/Singleton.h"
#include "system/Strings.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace {

using namespace ScriptTest;

class ScriptArgumentReads : public ScriptImages, protected PluginTest::TrustedPluginFolders {
protected:
    RenderTest::RenderSettings settings;
    std::optional<System::Singleton<Plugin::ScriptModuleService>> scriptModules;
    std::unique_ptr<Render::RenderVideoWorker> worker;
    std::shared_ptr<Edit::Object> cameraObject;
    std::shared_ptr<Effect::CameraControl> camera;

    void SetUp() override
    {
        ScriptImages::SetUp();
        place("testmodule.mod2", PluginTest::expanded(L"%Script%"), "testmodule.mod2");
        scriptModules.emplace();
        worker = std::make_unique<Render::RenderVideoWorker>();
        // A camera control the scripts set through "camera_param".
        camera = std::make_shared<Effect::CameraControl>();
        cameraObject = std::make_shared<Edit::Object>(1, 0, 99);
        cameraObject->effects = {camera};
        context.view.cameraObject = cameraObject;
    }
    void TearDown() override
    {
        worker.reset();
        scriptModules.reset();
        services.scripts.service().setProjectScriptsTrusted(true);
        Plugin::LuaInstance::setRunTimeLimit(Plugin::LuaInstance::DefaultRunTimeLimit);
    }
};

INSTANTIATE_TEST_SUITE_P(Engines, ScriptArgumentReads, ::testing::Values("lua", "luaJIT"));

// How a table is made, with KEY standing for the field the reader reads.
enum class Kind { Plain, IndexTable, IndexFunction, Erroring, Endless };

struct TableKind {
    Kind kind;
    const char* name;
    const char* table;
};

constexpr TableKind Kinds[] = {
    {Kind::Plain, "a plain table", "{KEY = 42, 42}"},
    {Kind::IndexTable, "an __index table", "setmetatable({}, {__index = {KEY = 42, 42}})"},
    {Kind::IndexFunction, "an __index function", "setmetatable({}, {__index = function(t, k) return 42 end})"},
    {Kind::Erroring, "an erroring __index", "setmetatable({}, {__index = function() error('boom') end})"},
    {Kind::Endless, "an endless __index", "setmetatable({}, {__index = function() while true do end end})"},
};

// What a reader gives: "done" after its value when the function ran to its
// end, the script's error otherwise.
struct Reader {
    const char* name;
    const char* key;
    // The script, with T standing for the table on line 2.
    const char* body;
    // What a plain table gives, and an __index one: as the script sees it
    // (the same), or raw (no metamethod runs).
    const char* plain;
    bool asTheScriptSees;
    const char* raw;
};

constexpr const char* ModuleBody = "local m = obj.module('testmodule')\nlocal t = T\n"
                                   "local r, done = m.echo('READER', t)\nmes(tostring(r) .. ' ' .. tostring(done))";

constexpr Reader Readers[] = {
    {"getArgFieldInteger", "value", ModuleBody, "42 done", true, "0 done"},
    {"getArgFieldNumber", "value", ModuleBody, "42 done", true, "0 done"},
    {"getArgFieldText", "value", ModuleBody, "42 done", true, "nil done"},
    {"getArgFieldBoolean", "value", ModuleBody, "true done", true, "false done"},
    {"getArgElementInteger", "value", ModuleBody, "42 done", false, "0 done"},
    {"getArgLength", "value", ModuleBody, "1 done", false, "0 done"},
    {"setoption camera_param", "x",
     "local c = obj.getoption('camera_param')\nlocal t = T\nobj.setoption('camera_param', t)\n"
     "mes(tostring(obj.getoption('camera_param').x) .. ' done')",
     "42 done", true, "42 done"},
};

// The module's reader of each row.
std::string moduleReader(const std::string& name)
{
    if (name == "getArgFieldInteger")
        return "integer";
    if (name == "getArgFieldNumber")
        return "number";
    if (name == "getArgFieldText")
        return "text";
    if (name == "getArgFieldBoolean")
        return "boolean";
    if (name == "getArgElementInteger")
        return "element";
    return "length";
}

std::string replaced(std::string text, const std::string& what, const std::string& with)
{
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

TEST_P(ScriptArgumentReads, FieldsOfTablesAScriptPassesReadAsTheScriptSeesThem)
{
    for (const bool allowed : {true, false}) {
        services.scripts.service().setProjectScriptsTrusted(allowed);
        for (const Reader& reader : Readers) {
            for (const TableKind& kind : Kinds) {
                SCOPED_TRACE(std::string(allowed ? "allowed" : "declined") + " project, " + reader.name + ", " +
                             kind.name);
                log.lines.clear();
                camera->record.eye[0] = 0;
                auto effect = freshEffect(GetParam());
                std::string body = replaced(reader.body, "T", replaced(kind.table, "KEY", reader.key));
                body = replaced(body, "READER", moduleReader(reader.name));
                const bool runsScriptCode = reader.asTheScriptSees && (kind.kind == Kind::Erroring ||
                                                                      kind.kind == Kind::Endless);
                // The shortest limit there is, where the endless metamethod
                // runs; elsewhere the run must end within the usual one.
                if (runsScriptCode && kind.kind == Kind::Endless)
                    Plugin::LuaInstance::setRunTimeLimit(0.0);
                const std::string result = runProjectText(*worker, *effect, body);
                Plugin::LuaInstance::setRunTimeLimit(Plugin::LuaInstance::DefaultRunTimeLimit);
                if (runsScriptCode) {
                    // The script's error at the metamethod's line, logged
                    // once as a script error.
                    const std::string error =
                        kind.kind == Kind::Erroring ? ":2: boom" : std::string(":2: ") + Plugin::LuaInstance::RunTimeExceeded;
                    EXPECT_EQ(result.rfind("error: ", 0), 0u) << result;
                    EXPECT_NE(result.find(error), std::string::npos) << result;
                } else if (kind.kind == Kind::Plain || reader.asTheScriptSees) {
                    EXPECT_EQ(result, reader.plain);
                } else {
                    EXPECT_EQ(result, reader.raw);
                }
                // The camera changes only when the whole table was read.
                if (std::string(reader.name) == "setoption camera_param" && runsScriptCode) {
                    EXPECT_FLOAT_EQ(camera->record.eye[0], 0.0f);
                }
                // The editor goes on: the same state runs the next script.
                EXPECT_EQ(runProjectText(*worker, *effect, "mes('next')"), "next");
            }
        }
    }
}

// A module reads a script's tables the same way when the script catches the
// error: the module's call fails with it, and the script goes on after its
// pcall, the module's results gone with the error.
TEST_P(ScriptArgumentReads, AnErrorOfAReadIsTheScriptsToCatch)
{
    auto effect = freshEffect(GetParam());
    const std::string result =
        runProjectText(*worker, *effect, "local m = obj.module('testmodule')\n"
                             "local ok, e = pcall(m.echo, 'text', setmetatable({}, {__index = function() error('boom') end}))\n"
                             "local r = m.echo('text', setmetatable({}, {__index = {value = 'viaindex'}}))\n"
                             "mes(tostring(ok) .. '|' .. e .. '|' .. r)");
    EXPECT_EQ(result.rfind("false|", 0), 0u) << result;
    EXPECT_NE(result.find(":2: boom|viaindex"), std::string::npos) << result;
}

} // namespace
