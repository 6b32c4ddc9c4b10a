// Scripts that would end or stall the editor: calls nesting through C
// functions, memory caps reached over and over, pattern searches that never
// end. Each runs as a script control effect (or a script effect) on the
// render object worker thread, as a frame of the editor runs it, on both
// run times.
#include "OnRenderWorker.h"
#include "ScriptRunFixture.h"

#include "effect/EffectNames.h"
#include "effect/script/ScriptEffects.h"
#include "media/GpuServices.h"
#include "plugin/LuaGuard.h"
#include "plugin/LuaMemoryCap.h"
#include "plugin/LuaScript.h"
#include "render/RenderSettings.h"
#include "render/RenderVideoWorker.h"
#include "support/SanitizerBuild.h"
#include "system/Strings.h"
#include "worker/WorkerThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <regex>
#include <unistd.h>

namespace {

using ScriptTest::ScriptRun;

// What the test's API function below runs as a script run nested inside the
// run that called it, and how that nested run ended.
struct NestedRun {
    ScriptTest::TestScriptEffect* effect = nullptr;
    Render::RenderObjectContext* context = nullptr;
    double limit = 0.0;
    std::string outcome;
};
NestedRun nestedRun;

// Waits until the calling run has passed its limit, sets the limit to
// nestedRun.limit, then runs an endless script nested inside the calling
// one; its outcome goes to nestedRun.outcome.
int runNestedEndlessScript(lua_State*)
{
    while (!Plugin::LuaInstance::pastRunTimeLimit()) {
    }
    Plugin::LuaInstance::setRunTimeLimit(nestedRun.limit);
    try {
        auto inner = Plugin::LuaInstance::createEffectInstance(*nestedRun.effect->resource()->engine,
                                                               *nestedRun.effect, *nestedRun.context);
        inner->executeEffect("while true do end");
        nestedRun.outcome = "finished";
    } catch (const std::exception& e) {
        nestedRun.outcome = e.what();
    }
    return 0;
}

// An object of an API function's own, with a destructor: counts how many
// of them ended.
int apiObjectsEnded = 0;
struct ApiObject {
    ~ApiObject() { ++apiObjectsEnded; }
};

// A clock that never moves: the limit passes only when the run's alarm rings.
double stoppedClock()
{
    return 0.0;
}

// Holds an object of its own, waits until the calling run's alarm has
// rung, and then asks for a large block of Lua memory.
int allocateAfterTheAlarm(lua_State* L)
{
    const ApiObject object;
    while (!Plugin::LuaInstance::pastRunTimeLimit()) {
    }
    constexpr size_t LargeBytes = size_t{4} << 20;
    Plugin::LuaInstance::currentModule().lua_newuserdata(L, LargeBytes);
    return 1;
}

class ScriptSafety : public ScriptRun {
protected:
    RenderTest::RenderSettings settings;
    std::unique_ptr<Render::RenderVideoWorker> worker;

    void SetUp() override
    {
        ScriptRun::SetUp();
        GpuTest::GpuServices::get();
        worker = std::make_unique<Render::RenderVideoWorker>();
    }
    void TearDown() override
    {
        worker.reset();
        services.scripts.service().setProjectScriptsTrusted(true);
        Plugin::LuaInstance::setRunTimeLimit(Plugin::LuaInstance::DefaultRunTimeLimit);
        Plugin::LuaInstance::setAlarmFloor(Plugin::LuaInstance::DefaultAlarmFloor);
        Plugin::LuaInstance::setRunTimeClock(nullptr);
        services.scripts.service().setMemoryLimit(Plugin::LuaMemoryCap::DefaultMegabytes);
    }

    // A script control effect of the engine under test with the text.
    std::shared_ptr<Effect::ScriptEdit> scriptControl(const std::string& text)
    {
        auto resource = std::make_shared<Effect::ScriptEffect::CommonResource>(Effect::ScriptEdit::Name);
        resource->engine = services.scripts.service().findScriptPlugin(GetParam());
        auto edit = std::make_shared<Effect::ScriptEdit>(resource);
        edit->script.text = System::fromUtf8(text);
        return edit;
    }

    // Filters the object with the effect on the render object worker; the
    // view's X afterwards. A run that never ends leaves the worker stuck
    // with this test's objects: the test program then ends as failed.
    float filterOnWorker(Effect::EffectBase& effect)
    {
        return ScriptTest::onRenderWorker<float>(*worker, [&] {
            context.view.positionX = 0;
            object->effects = {std::shared_ptr<Effect::EffectBase>(&effect, [](Effect::EffectBase*) {})};
            effect.filterVideo(context, nullptr);
            return context.view.positionX;
        });
    }

    float filterOnWorker(const std::string& text) { return filterOnWorker(*scriptControl(text)); }

    std::string onWorker(const std::function<std::string()>& task)
    {
        return ScriptTest::onRenderWorker<std::string>(*worker, task);
    }

    // Runs `body` for a script effect with every library (see ScriptRun::run)
    // on the render object worker.
    std::string runOnWorker(ScriptTest::TestScriptEffect& effect, const std::string& body)
    {
        return onWorker([&] { return run(effect, body); });
    }

    // ScriptRun::runProjectText on the render object worker.
    std::string runProjectText(const std::string& body, bool allowed)
    {
        return onWorker([&] { return ScriptRun::runProjectText(body, allowed); });
    }

    // The script error lines of the run-time limit in the log.
    long timeLimitReports() const
    {
        return std::count_if(log.lines.begin(), log.lines.end(), [](const std::string& line) {
            return line.find(Plugin::LuaInstance::RunTimeExceeded) != std::string::npos &&
                   line.rfind("SCRIPT|", 0) == 0;
        });
    }

    // The process's resident memory, from /proc/self/statm.
    static size_t residentBytes()
    {
        std::ifstream statm("/proc/self/statm");
        size_t pages = 0, resident = 0;
        statm >> pages >> resident;
        return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
    }
};

INSTANTIATE_TEST_SUITE_P(Engines, ScriptSafety, ::testing::Values("lua", "luaJIT"));

// Functions that call themselves through C functions of the libraries
// (string.gsub calling back, coroutines resumed inside coroutines, a table
// replacement whose __index runs gsub again) nest C frames on the worker's
// stack, and so does the pattern matcher for each nested item. Each run
// ends with a script error in the log; the worker thread (and the editor
// with it) stays up and runs the next script.
TEST_P(ScriptSafety, CallsNestingThroughCFunctionsEndWithAnError)
{
    // Nested coroutines pass the error out through each level, which puts
    // its position in front every time: the log line is cut before the
    // message's end, so only a script error is asked for. (LuaJIT nests
    // them as deep as the stack goes, a quarter of a million levels, and
    // the message grows at each: the limit ends that, a short one here.)
    Plugin::LuaInstance::setRunTimeLimit(1.0);
    const struct {
        const char* script;
        const char* logged;
    } scripts[] = {
        {"local function f(s) return (s:gsub('.', f)) end f('ab')", "stack overflow"},
        {"local function f() coroutine.wrap(f)() end f()", "SCRIPT|"},
        {"local t t = setmetatable({}, {__index = function(_, k) return (('ab'):gsub('.', t)) end}) "
         "local _ = ('ab'):gsub('.', t)",
         "stack overflow"},
        {"local m = {} m.__index = function(t, k) return setmetatable({}, m)[k] end local _ = setmetatable({}, m).x",
         "stack overflow"},
        {"local function f(a, b) table.sort({1, 2, 3}, f) return a < b end f(1, 2)", "stack overflow"},
        {"local s = string.rep('a', 1000000) local r = s:match(string.rep('a?', 1000000))", "pattern too complex"},
    };
    for (const auto& row : scripts) {
        log.lines.clear();
        EXPECT_NE(filterOnWorker(std::string(row.script) + " obj.ox = 9"), 9.0f) << row.script;
        EXPECT_EQ(filterOnWorker("obj.ox = 3"), 3.0f) << row.script << " left the engine unusable";
        EXPECT_TRUE(log.contains(row.logged)) << row.script << "\n" << log.text();
    }
    // Deep calls that stay within the stack still work.
    EXPECT_EQ(filterOnWorker("local function f(s, n) if n == 0 then return 1 end return f(s, n - 1) + 1 end "
                             "local d = 0 local function g(s) d = d + 1 if d < 40 then s:gsub('.', g, 1) end end "
                             "g('ab') obj.ox = f('x', 10000) + d"),
              10041.0f);
}

// Every run that the memory cap ends gives its memory back: after a few
// runs that each fill the cap, the process holds about what it held after
// the first. The cap is filled with a few large strings and with many
// strings of about a kilobyte (LuaJIT keeps blocks that small in its own
// memory arena, and maps only large ones on their own). A kilobyte a block
// fills the cap with about a hundred thousand allocations: well inside the
// run time limit on a busy machine, where tiny strings by the million are
// not. Each string repeats its number throughout, since Lua hashes a long
// string from characters spread over it, and strings that differ in one
// place only would all share a few hash chains.
TEST_P(ScriptSafety, RunsEndedByTheMemoryCapGiveTheMemoryBack)
{
    if (::Test::addressSanitizerBuild)
        GTEST_SKIP() << "the address checker holds freed memory back in its quarantine";
    constexpr int capMegabytes = 128;
    constexpr int runs = 6;
    const char* fillings[] = {
        "local kept = {} local s = 'x' for i = 1, 40 do s = s .. s kept[#kept + 1] = s end",
        "local t = {} for i = 1, 1e9 do t[i] = string.rep(i .. ' ', 128) end",
    };
    for (const char* filling : fillings) {
        services.scripts.service().setMemoryLimit(capMegabytes);
        log.lines.clear();
        auto edit = scriptControl(filling);
        filterOnWorker(*edit);
        ASSERT_TRUE(log.contains("not enough memory")) << filling << "\n" << log.text();
        const size_t before = residentBytes();
        for (int i = 0; i < runs; ++i)
            filterOnWorker(*edit);
        const size_t after = residentBytes();
        constexpr size_t allowance = size_t{capMegabytes / 4} << 20;
        EXPECT_LE(after, before + allowance) << filling << "\nresident memory grew by "
                                             << ((after - before) >> 20) << " MiB over " << runs << " capped runs";
        // The engine still runs scripts normally.
        services.scripts.service().setMemoryLimit(Plugin::LuaMemoryCap::DefaultMegabytes);
        EXPECT_EQ(filterOnWorker("obj.ox = #string.rep('a', 1000)"), 1000.0f) << filling;
    }
}

// The pattern functions of the string library give the run time's own
// results for ordinary patterns.
TEST_P(ScriptSafety, PatternFunctionsAnswerAsTheRunTimesOwn)
{
    const char* expressions[] = {
        "string.find('hello world', 'o w')",
        "string.find('hello world', 'l+')",
        "string.find('hello', 'l', -2)",
        "string.find('hello', '', 10)",
        "string.find('a.b', '.', 1, true)",
        "string.find('abc', '(b)(c)')",
        "string.find('abc', '()b()')",
        "string.match('key = value', '(%w+)%s*=%s*(%w+)')",
        "string.match('  trim  ', '^%s*(.-)%s*$')",
        "string.match('THE (quick) fox', '%((%a+)%)')",
        "string.match('f(a(b)c)d', '%b()')",
        "string.match('THE quick', '%f[%a]%a+', 4)",
        "string.match('2024-01-02', '(%d+)-(%d+)-(%d+)')",
        "string.match('abab', '(ab)%1')",
        "string.match('x', '[%]x]')",
        "string.match('a-b', '[a%-]+')",
        "string.match('hello', '^(h?)(e*)(l-)l')",
        "string.gsub('hello world', 'o', '0')",
        "string.gsub('hello world', '(%w+)', '<%1>')",
        "string.gsub('hello', '', '-')",
        "string.gsub('abc', '%w', '%0%0', 2)",
        "string.gsub('$name is $age', '%$(%w+)', {name = 'Ann', age = 7})",
        "string.gsub('abc', '.', function(c) if c == 'b' then return false end return c:upper() end)",
        "string.gsub('x = 1, y = 2', '(%w+) = (%w+)', '%2 = %1')",
        "string.gsub('abc', '^a', 'z')",
        "string.gsub(12345, 3, 'x')",
        "(function() local t = {} for k, v in string.gmatch('a=1, b=2', '(%w+)=(%w+)') do t[#t + 1] = k .. v end "
        "return table.concat(t, ';') end)()",
        "(function() local t = {} for w in ('one two  three'):gmatch('%a+') do t[#t + 1] = w end "
        "return table.concat(t, ',') end)()",
        "(function() local n = 0 for _ in ('abc'):gmatch('') do n = n + 1 end return n end)()",
        "pcall(string.find, 'a', '[a')",
        "pcall(string.match, 'a', '%')",
        "pcall(string.gsub, 'a', '(a', 'b')",
        "pcall(string.gsub, 'a', 'a', '%2')",
        "pcall(string.gsub, 'a', 'a', true)",
        "pcall(string.gsub, 'abc', '%w', {a = {}})",
    };
    std::string chunk = "local out = {} local function add(...) local n = select('#', ...) local t = {} "
                        "for i = 1, n do t[i] = tostring((select(i, ...))) end out[#out + 1] = n .. ':' .. "
                        "table.concat(t, '|') end\n";
    for (const char* expression : expressions)
        chunk += std::string("add(") + expression + ")\n";
    chunk += "return table.concat(out, '\\n')";

    // The run time's own functions, in a state of its own.
    Plugin::LuaBase& engine = services.scripts.engine(GetParam());
    const Plugin::LuaModule& lua = engine.module();
    auto effect = makeEffect("");
    ASSERT_EQ(run(*effect, "mes('loaded')"), "loaded");
    lua_State* own = lua.luaL_newstate();
    lua.luaL_openlibs(own);
    ASSERT_EQ(::Test::runChunk(engine, own, chunk, 1), "");
    const std::string expected = lua.lua_tolstring(own, -1, nullptr);
    lua.lua_close(own);

    EXPECT_EQ(run(*effect, "mes((function() " + chunk + " end)())"), expected);
    // The restricted state of the script control effect has them too.
    auto restricted = makeEffect("", Effect::EffectName::ScriptControl);
    EXPECT_EQ(run(*restricted, "mes((function() " + chunk + " end)())"), expected);
}

// A pattern search that would backtrack for hours inside one call ends with
// the run-time limit's error naming its line, in every pattern function, and
// the next run works.
TEST_P(ScriptSafety, PatternSearchesKeepToTheRunTimeLimit)
{
    const std::string setup = "local s = string.rep('a', 3000)\nlocal p = '.-.-.-.-.-.-b'\n";
    const char* calls[] = {
        "local r = s:find(p)",
        "local r = string.match(s, p)",
        "for w in s:gmatch(p) do end",
        "local r = s:gsub(p, 'x')",
        "local r = s:gsub('(.-)(.-)(.-)(.-)(.-)b', function() end)",
    };
    Plugin::LuaInstance::setRunTimeLimit(0.0);
    for (const char* call : calls) {
        log.lines.clear();
        filterOnWorker(setup + call + "\nobj.ox = 9");
        const std::regex limit(std::string("\\]:[0-9]+: ") + Plugin::LuaInstance::RunTimeExceeded);
        EXPECT_TRUE(std::regex_search(log.text(), limit)) << call << "\n" << log.text();
    }
    Plugin::LuaInstance::setRunTimeLimit(Plugin::LuaInstance::DefaultRunTimeLimit);
    EXPECT_EQ(filterOnWorker("obj.ox = #(('abcb'):match('.-b.-b'))"), 4.0f);
}

// A script that ran into the run-time limit is not run again for the same
// text and parameters: rendering the frame again reports nothing new; a
// changed text runs (and is reported) again.
TEST_P(ScriptSafety, TimedOutScriptsWaitForAChange)
{
    Plugin::LuaInstance::setRunTimeLimit(0.0);
    auto edit = scriptControl("obj.ox = 4 while true do end");
    filterOnWorker(*edit);
    const auto reports = [&] {
        return std::count_if(log.lines.begin(), log.lines.end(), [](const std::string& line) {
            return line.find(Plugin::LuaInstance::RunTimeExceeded) != std::string::npos &&
                   line.rfind("SCRIPT|", 0) == 0;
        });
    };
    ASSERT_EQ(reports(), 1) << log.text();
    filterOnWorker(*edit);
    filterOnWorker(*edit);
    EXPECT_EQ(reports(), 1) << "the same text ran again:\n" << log.text();

    edit->script.text = L"obj.ox = 5 while true do end";
    filterOnWorker(*edit);
    EXPECT_EQ(reports(), 2) << log.text();

    Plugin::LuaInstance::setRunTimeLimit(Plugin::LuaInstance::DefaultRunTimeLimit);
    edit->script.text = L"obj.ox = 6";
    EXPECT_EQ(filterOnWorker(*edit), 6.0f);
}

// A script whose cost grows with time may pass the limit at one frame and
// not at the next: only the same frame at the same time is not run again,
// the frames around it run (here the script loops at its frame 6 only).
TEST_P(ScriptSafety, ATimedOutFrameLeavesTheOtherFramesRunning)
{
    Plugin::LuaInstance::setRunTimeLimit(0.0);
    auto edit = scriptControl("if obj.frame == 6 then while true do end end obj.ox = 7");
    const auto at = [&](int frame) {
        context.frame = frame;
        context.time = frame;
        context.bindObject(object);
        return filterOnWorker(*edit);
    };
    EXPECT_EQ(at(16), 0.0f);
    ASSERT_EQ(timeLimitReports(), 1) << log.text();
    EXPECT_EQ(at(15), 7.0f);
    EXPECT_EQ(at(17), 7.0f);
    EXPECT_EQ(at(16), 0.0f);
    EXPECT_EQ(timeLimitReports(), 1) << "the same frame ran again:\n" << log.text();
}

// Whatever a script may use (here a script effect with every library),
// nothing ends the editor or takes the run-time limit away: os.exit ends
// the run with a script error, debug.sethook cannot remove the hook, the
// error function the hook raises with cannot be replaced through the
// registry, and jit.on cannot let compiled loops run past the limit. The state serves
// the next run.
TEST_P(ScriptSafety, NoLibraryEndsTheEditorOrSwitchesTheLimitOff)
{
    auto effect = makeEffect("");
    // Warm a loop up first, so that LuaJIT would compile it if it could.
    EXPECT_EQ(runOnWorker(*effect, "local n = 0 for i = 1, 200000 do n = n + i % 7 end mes(n)"), "599997");
    Plugin::LuaInstance::setRunTimeLimit(0.0);
    const std::string loop = "\nlocal n = 0\nwhile true do\n  n = n + 1\nend\n";
    // Long enough to pass the hook's look at the clock many times; it ends
    // by itself where the limit was switched off.
    const std::string bounded = "\nlocal n = 0\nfor i = 1, 5000000 do\n  n = n + 1\nend\n";
    const std::string replaceError = "debug.getregistry()['plomer2.error'] = function() end";
    const struct {
        std::string body;
        std::string error;
    } cases[] = {
        {"os.exit(7)", "os.exit is not available to scripts"},
        {"os.exit(0, true)", "os.exit is not available to scripts"},
        {"pcall(os.exit, 7)" + loop, Plugin::LuaInstance::RunTimeExceeded},
        {"debug.sethook()", "debug.sethook is not available to scripts"},
        {"pcall(debug.sethook)" + loop, Plugin::LuaInstance::RunTimeExceeded},
        {"pcall(debug.sethook, function() end, '', 0)" + loop, Plugin::LuaInstance::RunTimeExceeded},
        {replaceError + bounded, "debug.getregistry is not available to scripts"},
        {"pcall(function() " + replaceError + " end)" + bounded, Plugin::LuaInstance::RunTimeExceeded},
        {"if jit then jit.on() end" + loop, Plugin::LuaInstance::RunTimeExceeded},
        {"if jit then jit.on(true, true) end" + loop, Plugin::LuaInstance::RunTimeExceeded},
        {"local function f() local n = 0 while true do n = n + 1 end end\n"
         "if jit then jit.on(f, true) end f()",
         Plugin::LuaInstance::RunTimeExceeded},
    };
    for (const auto& c : cases) {
        const std::string result = runOnWorker(*effect, c.body);
        EXPECT_EQ(result.rfind("error: ", 0), 0u) << c.body << " -> " << result;
        EXPECT_NE(result.find(c.error), std::string::npos) << c.body << " -> " << result;
    }
    Plugin::LuaInstance::setRunTimeLimit(Plugin::LuaInstance::DefaultRunTimeLimit);
    EXPECT_EQ(runOnWorker(*effect, "mes(type(os.time()))"), "number");
}

// Loops where the run-time limit's hook once could not reach, or whose
// stop the script caught, in a project whose scripts were declined
// (restricted state) and in one allowed (pooled state with every library):
// a finaliser run by the collector (run times call `__gc` with their hooks
// off), a message handler of xpcall (called for the limit's error with the
// hooks off), and the limit's error caught again and again by pcall, by a
// coroutine, and through a library function calling back. Each run ends
// with the limit's error; the next run works, in a fresh state: a pooled
// state whose run passed the limit is closed (without running the endless
// finaliser a value it kept carries) and not used again.
TEST_P(ScriptSafety, LoopsOutOfTheHooksReachEndWithTheLimitsError)
{
    const std::string endless = "function() while true do end end";
    const struct {
        const char* name;
        std::string body;
        bool finaliser;
    } loops[] = {
        {"finaliser", "local p = newproxy(true)\ngetmetatable(p).__gc = " + endless + "\np = nil\ncollectgarbage()\n",
         true},
        {"finaliser of a shared metatable",
         "local p = newproxy(true)\ngetmetatable(p).__gc = " + endless + "\nlocal q = newproxy(p)\np, q = nil, nil\n"
         "collectgarbage('collect')\n",
         true},
        {"message handler", "xpcall(" + endless + ", " + endless + ")\nobj.ox = 9\n", false},
        {"message handler of an ordinary error", "xpcall(function() error('x') end, " + endless + ")\nobj.ox = 9\n",
         false},
        {"pcall", "while true do pcall(" + endless + ") end\n", false},
        {"coroutine", "while true do coroutine.resume(coroutine.create(" + endless + ")) end\n", false},
        {"library call back", "while true do pcall(string.gsub, 'a', '.', " + endless + ") end\n", false},
    };
    for (const bool allowed : {false, true}) {
        const char* project = allowed ? "allowed project" : "declined project";
        EXPECT_EQ(runProjectText("mes(type(newproxy) .. ' ' .. type(collectgarbage))", allowed),
                  allowed ? "function function" : "nil nil")
            << project;
        for (const auto& loop : loops) {
            SCOPED_TRACE(std::string(project) + ", " + loop.name);
            if (allowed) {
                ASSERT_EQ(runProjectText("kept = newproxy(true) getmetatable(kept).__gc = " + endless + " mes('kept')",
                                         true),
                          "kept");
            }
            Plugin::LuaInstance::setRunTimeLimit(0.0);
            const std::string result = runProjectText(loop.body, allowed);
            Plugin::LuaInstance::setRunTimeLimit(Plugin::LuaInstance::DefaultRunTimeLimit);
            EXPECT_EQ(result.rfind("error: ", 0), 0u) << result;
            if (loop.finaliser && !allowed)
                EXPECT_NE(result.find("newproxy"), std::string::npos) << result;
            else
                EXPECT_NE(result.find(Plugin::LuaInstance::RunTimeExceeded), std::string::npos) << result;
            EXPECT_EQ(runProjectText("mes(tostring(kept) .. ' ' .. 7 * 6)", allowed), "nil 42");
        }
    }
}

// One instruction may work through a whole string or table: `..` copies
// both strings, `<` and `<=` compare them byte by byte, a table constructor
// or select copies every value of a vararg. Thousands of such instructions
// run between two of the hook's looks at the clock, minutes with strings of
// ten megabytes. Each loop below, on its own, inside coroutines, or caught
// and started again, ends with the limit's error at its line (2) soon after
// the limit, in a project whose scripts were declined (restricted state)
// and in one allowed (pooled state).
TEST_P(ScriptSafety, InstructionsOnHugeValuesEndAtTheLimit)
{
    // A short limit, and the alarm at it.
    constexpr double Limit = 0.25;
    // Generous for a busy machine; without the alarm at the limit each
    // loop runs for many seconds before the hook first looks at the clock.
    constexpr double Bound = Limit + 1.5;
    const std::string huge = "local a = string.rep('a', 2^22) local b = a .. 'b'";
    const std::string many = "local t = {} for i = 1, 7000 do t[i] = i end";
    const std::string concatenating = "for i = 1, 1e15 do local s = a .. 'x' end";
    const struct {
        const char* name;
        std::string setup;
        std::string loop;
    } loops[] = {
        {"concatenation", huge, concatenating},
        {"less than", huge, "for i = 1, 1e15 do if a < b then end end"},
        {"less than or equal", huge, "for i = 1, 1e15 do if b <= a then end end"},
        {"equal", huge, "for i = 1, 1e15 do if a == b then end end"},
        {"length", huge + " " + many, "for i = 1, 1e15 do local n = #a + #t end"},
        {"table constructor", many, "local function f(...) for i = 1, 1e15 do local u = {...} end end f(unpack(t))"},
        {"vararg count", many,
         "local function f(...) for i = 1, 1e15 do local n = select('#', ...) end end f(unpack(t))"},
        {"string key", huge, "local k = {[a] = 1} for i = 1, 1e15 do local v = k[a] end"},
        {"inside a coroutine", huge, "coroutine.wrap(function() " + concatenating + " end)()"},
        {"two coroutines deep", huge,
         "coroutine.resume(coroutine.create(function() coroutine.wrap(function() " + concatenating +
             " end)() end)) " + concatenating},
        {"caught again and again", huge, "while true do pcall(function() " + concatenating + " end) end"},
    };
    // Exactly the loop's line: never the program's own code that runs for
    // the script (coroutines, finalisers).
    const std::regex atTheLoop(std::string(R"(^error: \[string "[^"]*"\]:2: )") +
                               Plugin::LuaInstance::RunTimeExceeded + "$");
    Plugin::LuaInstance::setRunTimeLimit(Limit);
    Plugin::LuaInstance::setAlarmFloor(Limit);
    for (const bool allowed : {false, true})
        for (const auto& loop : loops) {
            SCOPED_TRACE(std::string(allowed ? "allowed project, " : "declined project, ") + loop.name);
            const auto start = std::chrono::steady_clock::now();
            // Setup and loop on line 2: on a machine busy enough to take the
            // limit's time for the setup, the run ends there, at the same line.
            const std::string result =
                runProjectText("\n" + loop.setup + " " + loop.loop + "\nmes('finished')", allowed);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            EXPECT_TRUE(std::regex_search(result, atTheLoop)) << result.substr(0, 300);
            EXPECT_LT(seconds, Bound);
        }
    Plugin::LuaInstance::setRunTimeLimit(Plugin::LuaInstance::DefaultRunTimeLimit);
    Plugin::LuaInstance::setAlarmFloor(Plugin::LuaInstance::DefaultAlarmFloor);
    // The engine serves the next run.
    for (const bool allowed : {false, true})
        EXPECT_EQ(runProjectText("mes(#string.rep('ab', 3))", allowed), "6");
}

// An API function that asks for memory once the run's alarm has rung gets
// it (under Lua 5.1 a refusal would jump over its frames, and its objects
// would never end); the run ends at the script's next instruction.
TEST_P(ScriptSafety, AnApiFunctionGetsMemoryPastTheLimitAndTheRunEndsAfterIt)
{
    services.scripts.service().luaFunctions().define("debug_print", &Plugin::luaFunction<&allocateAfterTheAlarm>);
    Plugin::LuaInstance::setRunTimeClock(&stoppedClock);
    Plugin::LuaInstance::setRunTimeLimit(0.1);
    Plugin::LuaInstance::setAlarmFloor(0.1);
    apiObjectsEnded = 0;
    for (const bool allowed : {false, true}) {
        const std::string result = runProjectText("local u = debug_print()\nmes('finished')", allowed);
        EXPECT_TRUE(std::regex_search(result, std::regex(std::string(":[12]: ") +
                                                         Plugin::LuaInstance::RunTimeExceeded + "$")))
            << result;
    }
    Plugin::LuaInstance::setRunTimeClock(nullptr);
    EXPECT_EQ(apiObjectsEnded, 2);
}

// A run nested inside another (through an API function) ends at the outer
// run's limit at the latest: here the outer run has passed its limit when
// the nested run starts under a limit of an hour, and the nested run ends
// at once with the limit's error, and the outer run after it.
TEST_P(ScriptSafety, ANestedRunEndsAtItsOuterRunsLimit)
{
    services.scripts.service().luaFunctions().define("debug_print", &Plugin::luaFunction<&runNestedEndlessScript>);
    auto inner = makeEffect("");
    auto outer = makeEffect("");
    nestedRun = {inner.get(), &context, 3600.0, ""};
    // Long enough for the outer run to reach the call on a busy machine.
    Plugin::LuaInstance::setRunTimeLimit(1.0);
    const std::string result = runOnWorker(*outer, "debug_print()\nmes('finished')");
    EXPECT_NE(nestedRun.outcome.find(Plugin::LuaInstance::RunTimeExceeded), std::string::npos) << nestedRun.outcome;
    EXPECT_NE(result.find(Plugin::LuaInstance::RunTimeExceeded), std::string::npos) << result;
    Plugin::LuaInstance::setRunTimeLimit(Plugin::LuaInstance::DefaultRunTimeLimit);
    EXPECT_EQ(runOnWorker(*outer, "mes('again')"), "again");
}

// Closing the editor while a frame's script loops over huge values: the
// render worker's stop waits for the script, which ends at its limit, so
// the stop takes no longer than the limit and abandons no thread (a stop
// gives a task 10 seconds before it abandons its thread).
TEST_P(ScriptSafety, StoppingTheRenderWorkerDuringALoopOnHugeValuesTakesNoLongerThanTheLimit)
{
    constexpr double Limit = 1.0;
    const int abandonedBefore = Worker::WorkerThread::abandonedCount();
    Plugin::LuaInstance::setRunTimeLimit(Limit);
    services.scripts.service().setProjectScriptsTrusted(false);
    auto effect = makeEffect("");
    std::promise<void> started;
    std::string result;
    worker->objectThread().addTask(0, [&] {
        started.set_value();
        try {
            auto instance = Plugin::LuaInstance::createEffectInstance(*effect->resource()->engine, *effect, context,
                                                                      Plugin::LuaInstance::TextSource::Project);
            instance->executeEffect("local a = string.rep('a', 2^24)\nwhile true do local s = a .. 'x' end");
            result = "finished";
        } catch (const std::exception& e) {
            result = e.what();
        }
    });
    started.get_future().wait();
    const auto start = std::chrono::steady_clock::now();
    worker.reset();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(Worker::WorkerThread::abandonedCount(), abandonedBefore);
    EXPECT_LT(seconds, Limit + 8.0);
    EXPECT_NE(result.find(Plugin::LuaInstance::RunTimeExceeded), std::string::npos) << result;
}

// The huge values themselves are the memory cap's: a string of 32
// megabytes is refused under a cap of 16, in both kinds of state, and made
// under the usual cap.
TEST_P(ScriptSafety, HugeValuesAreCountedByTheMemoryCap)
{
    const std::string body = "local a = string.rep('a', 2^25) mes(#a)";
    services.scripts.service().setMemoryLimit(16);
    for (const bool allowed : {false, true}) {
        const std::string result = runProjectText(body, allowed);
        EXPECT_NE(result.find("not enough memory"), std::string::npos) << result;
    }
    services.scripts.service().setMemoryLimit(Plugin::LuaMemoryCap::DefaultMegabytes);
    for (const bool allowed : {false, true})
        EXPECT_EQ(runProjectText(body, allowed), "33554432");
}

// What scripts do with newproxy in a state with every library still works:
// the metatable takes metamethods, proxies made from a proxy share it, and
// a finaliser runs when its value is collected.
TEST_P(ScriptSafety, NewproxyFinalisersStillRun)
{
    auto effect = makeEffect("");
    EXPECT_EQ(runOnWorker(*effect, "local n = 0\n"
                                   "do\n"
                                   "  local p = newproxy(true)\n"
                                   "  local m = getmetatable(p)\n"
                                   "  m.__index = function(_, k) return k .. '!' end\n"
                                   "  m.__gc = function(q) n = n + 1 end\n"
                                   "  local q = newproxy(p)\n"
                                   "  mes(p.a .. q.b .. type(m.__gc) .. tostring(getmetatable(q) == m) .. ' ')\n"
                                   "end\n"
                                   "collectgarbage()\n"
                                   "mes(n .. ' ' .. type(newproxy()) .. ' ' .. tostring(getmetatable(newproxy(false))))"),
              "a!b!functiontrue 2 userdata nil");
}

// Closing a state (here the editor quitting: its engine goes) runs no
// endless finaliser that a value kept in the state carries.
TEST_P(ScriptSafety, ClosingAStateWithAnEndlessFinaliserEnds)
{
    std::shared_ptr<Plugin::ScriptPlugin> engine;
    if (std::string(GetParam()) == "lua")
        engine = std::make_shared<Plugin::LuaScript>();
    else
        engine = std::make_shared<Plugin::LuaJitScript>();
    auto effect = makeEffect("");
    effect->resource()->engine = engine;
    EXPECT_EQ(runOnWorker(*effect, "kept = newproxy(true) getmetatable(kept).__gc = function() while true do end end "
                                   "mes('kept')"),
              "kept");
    effect->resource()->engine = services.scripts.service().findScriptPlugin(GetParam());
    EXPECT_EQ(onWorker([&] {
                  engine.reset();
                  return std::string("closed");
              }),
              "closed");
}

} // namespace
