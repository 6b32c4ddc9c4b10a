// What the program reads and writes of a script's values, before, during and
// after its run, when the script gave them metatables whose metamethods
// fail or never end. The program reads its values raw and runs no
// metamethod outside the run; the library functions that must honour them
// run them inside the run, under its limit. Each access runs as project
// text (an allowed and a declined project) on the render object worker, on
// both run times; a run that ended the program or never came back fails
// the test program.
#include "OnRenderWorker.h"
#include "ScriptImageFixture.h"

#include "effect/script/ScriptEffects.h"
#include "media/GpuServices.h"
#include "plugin/LuaScript.h"
#include "render/RenderSettings.h"
#include "render/RenderVideoWorker.h"
#include "system/Strings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <regex>

namespace {

using namespace ScriptTest;

class ScriptHostAccess : public ScriptImages {
protected:
    RenderTest::RenderSettings settings;
    std::unique_ptr<Render::RenderVideoWorker> worker;

    void SetUp() override
    {
        ScriptImages::SetUp();
        worker = std::make_unique<Render::RenderVideoWorker>();
    }
    void TearDown() override
    {
        worker.reset();
        services.scripts.service().setProjectScriptsTrusted(true);
        Plugin::LuaInstance::setRunTimeLimit(Plugin::LuaInstance::DefaultRunTimeLimit);
    }

    std::string onWorker(const std::function<std::string()>& task)
    {
        return ScriptTest::onRenderWorker<std::string>(*worker, task);
    }

    long scriptLogLines(const std::string& text) const
    {
        return std::count_if(log.lines.begin(), log.lines.end(), [&](const std::string& line) {
            return line.rfind("SCRIPT|", 0) == 0 && line.find(text) != std::string::npos;
        });
    }
};

INSTANTIATE_TEST_SUITE_P(Engines, ScriptHostAccess, ::testing::Values("lua", "luaJIT"));

// How a case ends: the run goes on as if the metamethods were not there
// (the program read and wrote raw); it ends because the script replaced
// `obj`; its error value is no string; or it ends with the metamethod's
// own error (the limit's, for the endless one), logged as a script error.
enum class Outcome { Runs, NoObj, NotAString, MetamethodError };
constexpr const char* NoObj = "error: obj table not defined\n";

TEST_P(ScriptHostAccess, MetamethodsRunOnlyInsideTheRunAndUnderItsLimit)
{
    const struct {
        const char* name;
        std::string error;
    } metamethods[] = {
        {"erroring", "boom"},
        {"endless", Plugin::LuaInstance::RunTimeExceeded},
    };
    const auto metamethodText = [](const std::string& error) {
        return error == "boom" ? std::string("function() error('boom') end")
                               : std::string("function() while true do end end");
    };
    const std::string every = "__index = F, __newindex = F, __tostring = F, __len = F, __eq = F, __lt = F, "
                              "__le = F, __concat = F, __call = F, __unm = F, __add = F";
    const struct {
        const char* access;
        std::string body;
        Outcome outcome;
    } cases[] = {
        {"obj's fields read after the run", "obj.ox = nil obj.zoom = nil obj.alpha = nil setmetatable(obj, {__index = F})",
         Outcome::Runs},
        {"obj's fields written before the next run", "obj.w = nil obj.time = nil setmetatable(obj, {__newindex = F})",
         Outcome::Runs},
        {"the global obj read after the run", "obj = nil setmetatable(_G, {__index = F})", Outcome::NoObj},
        {"package's fields written before the next run",
         "if package then package.path = nil package.cpath = nil setmetatable(package, {__newindex = F}) end",
         Outcome::Runs},
        {"obj read and written by API functions during the run",
         "obj.ox = nil obj.w = nil obj.h = nil setmetatable(obj, {__index = F, __newindex = F}) "
         "obj.copybuffer('tmp', 'obj') obj.copybuffer('obj', 'tmp') obj.draw()",
         Outcome::Runs},
        {"values with every metamethod given to obj and to API functions",
         "local m = setmetatable({}, {" + every + "}) obj.ox = m obj.zoom = m obj.alpha = m "
         "pcall(mes, m) pcall(debug_print, m) pcall(obj.setoption, 'blend', m) pcall(obj.setoption, m) "
         "pcall(obj.getoption, m) pcall(obj.drawpoly, m) pcall(obj.drawpoly, {m}) pcall(obj.pixelshader, 'x', m) "
         "pcall(obj.load, m) pcall(obj.setfont, m) pcall(obj.copybuffer, m, m)",
         Outcome::Runs},
        {"the strings' metatable", "local s = getmetatable('') s.__index = F s.__concat = F s.__len = F",
         Outcome::Runs},
        {"an error value with __tostring", "error(setmetatable({}, {__tostring = F}))", Outcome::NotAString},
        {"string.gsub's table replacement", "string.gsub('a', '.', setmetatable({}, {__index = F}))",
         Outcome::MetamethodError},
        {"string.gsub's function replacement", "string.gsub('a', '.', F)", Outcome::MetamethodError},
    };
    for (const bool allowed : {true, false}) {
        services.scripts.service().setProjectScriptsTrusted(allowed);
        for (const auto& metamethod : metamethods)
            for (const auto& c : cases) {
                SCOPED_TRACE(std::string(allowed ? "allowed" : "declined") + " project, " + metamethod.name + ", " +
                             c.access);
                log.lines.clear();
                auto effect = freshEffect(GetParam());
                const std::string body = "local F = " + metamethodText(metamethod.error) + "\n" + c.body;
                // The limit is the shortest there is where the metamethod
                // runs inside the run; elsewhere it must not run at all.
                if (c.outcome == Outcome::MetamethodError)
                    Plugin::LuaInstance::setRunTimeLimit(0.0);
                const std::string result = runProjectText(*worker, *effect, body);
                Plugin::LuaInstance::setRunTimeLimit(Plugin::LuaInstance::DefaultRunTimeLimit);
                switch (c.outcome) {
                case Outcome::Runs:
                    EXPECT_EQ(result, "");
                    EXPECT_EQ(scriptLogLines(metamethod.error), 0);
                    break;
                case Outcome::NoObj:
                    EXPECT_EQ(result.rfind(NoObj, 0), 0u) << result;
                    break;
                case Outcome::NotAString:
                    EXPECT_EQ(result, "error: (error object is not a string)");
                    break;
                case Outcome::MetamethodError:
                    EXPECT_NE(result.find(metamethod.error), std::string::npos) << result;
                    EXPECT_EQ(scriptLogLines(metamethod.error), 1);
                    break;
                }
                // The next run of the same state: the program's writes
                // before it run no metamethod either.
                const std::string next = runProjectText(*worker, *effect, "mes('next')");
                if (c.outcome == Outcome::NoObj && allowed)
                    EXPECT_EQ(next.rfind(NoObj, 0), 0u) << next;
                else
                    EXPECT_EQ(next, "next");
            }
    }
}

// The script control effect, which every project carries unasked, reads
// its object's values the same way: the frame ends and the object keeps
// the values the script left in obj's own fields.
TEST_P(ScriptHostAccess, TheScriptControlEffectReadsObjRaw)
{
    for (const char* metamethod : {"function() error('boom') end", "function() while true do end end"}) {
        SCOPED_TRACE(metamethod);
        auto resource = std::make_shared<Effect::ScriptEffect::CommonResource>(Effect::ScriptEdit::Name);
        resource->engine = services.scripts.service().findScriptPlugin(GetParam());
        auto edit = std::make_shared<Effect::ScriptEdit>(resource);
        edit->script.text = System::fromUtf8(std::string("obj.oy = 4 obj.ox = nil setmetatable(obj, {__index = ") +
                                             metamethod + ", __newindex = " + metamethod + "})");
        const std::string view = onWorker([&] {
            context.view.positionX = 7;
            context.view.positionY = 0;
            object->effects = {edit};
            edit->filterVideo(context, nullptr);
            object->effects.clear();
            return std::to_string(int(context.view.positionX)) + "," + std::to_string(int(context.view.positionY));
        });
        EXPECT_EQ(view, "0,4");
    }
}

} // namespace
