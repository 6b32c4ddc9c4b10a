// Library functions a script calls with its worst input, on both run times,
// in a project whose scripts were declined (restricted state) and in one
// allowed (pooled state with every library): each call ends by itself in a
// time bounded by its input or looks at the run-time limit, so the frame
// ends within the limit. Where a test needs the limit to pass, the limit
// reads a clock of the test that moves one second at every reading, so
// "past the limit" is a count of looks at the clock.
#include "ScriptRunFixture.h"
#include "SortAdversary.h"

#include "plugin/LuaBase.h"
#include "plugin/LuaFunctions.h"
#include "plugin/LuaModule.h"
#include "plugin/LuaScript.h"
#include "plugin/ScriptValueAccess.h"
#include "system/Strings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <regex>
#include <string>
#include <vector>

namespace {

using ScriptTest::ScriptRun;
using ScriptTest::SortAdversary;

// Readings of the test clock; each reading is one second later.
std::atomic<long> clockReadings{0};
// The limit under that clock: a run passes it at its fifth look at the
// clock (a few calls and a short setup never get there).
constexpr double SteppedLimit = 4.0;
double steppingClock()
{
    return static_cast<double>(++clockReadings);
}

class ScriptLibraryLimits : public ScriptRun {
protected:
    void TearDown() override
    {
        Plugin::LuaInstance::setRunTimeClock(nullptr);
        Plugin::LuaInstance::setRunTimeLimit(Plugin::LuaInstance::DefaultRunTimeLimit);
        services.scripts.service().setProjectScriptsTrusted(true);
    }

    Plugin::LuaBase& engine()
    {
        return dynamic_cast<Plugin::LuaBase&>(*services.scripts.service().findScriptPlugin(GetParam()));
    }

    // The engine's library, loaded by a first run.
    const Plugin::LuaModule& module()
    {
        runProjectText("", false);
        return engine().module();
    }

    // Runs `body` as script text the project carries (a text's inline
    // script), in a project whose scripts the user allowed or declined:
    // the `mes` text, or "error: " and the error.
    std::string runProjectText(const std::string& body, bool allowed)
    {
        services.scripts.service().setProjectScriptsTrusted(allowed);
        auto effect = makeEffect("");
        try {
            auto instance = Plugin::LuaInstance::createEffectInstance(*effect->resource()->engine, *effect, context,
                                                                      Plugin::LuaInstance::TextSource::Project);
            instance->executeEffect(body);
            return System::toUtf8(instance->message);
        } catch (const std::exception& e) {
            return std::string("error: ") + e.what();
        }
    }

    // Runs a chunk returning one string in a fresh state of the engine's
    // library with its own libraries: what the run time itself answers.
    std::string runTimesOwn(const std::string& chunk)
    {
        const Plugin::LuaModule& lua = module();
        lua_State* L = lua.luaL_newstate();
        lua.luaL_openlibs(L);
        std::string answer;
        if (lua.luaL_loadstring(L, chunk.c_str()) != 0 || lua.lua_pcall(L, 0, 1, 0) != 0)
            answer = "error: ";
        const char* text = lua.lua_tolstring(L, -1, nullptr);
        answer += text ? text : "(nil)";
        lua.lua_close(L);
        return answer;
    }
};

INSTANTIATE_TEST_SUITE_P(Engines, ScriptLibraryLimits, ::testing::Values("lua", "luaJIT"));

constexpr bool ProjectStates[] = {false, true};

// Error positions name the chunk, which differs between the two runs.
std::string withoutPositions(const std::string& text)
{
    static const std::regex position(R"(\[string "[^"]*"\]:[0-9]+: )");
    return std::regex_replace(text, position, "");
}

// The run times' sort is a quicksort, quadratic on the order McIlroy's
// adversary makes against it; the scripts' sort takes O(n log n)
// comparisons on that order and on the orders quicksorts know to be hard,
// and sorts them all.
TEST_P(ScriptLibraryLimits, SortTakesLogLinearComparisonsOnEveryOrder)
{
    constexpr int n = 4000;
    std::vector<int> ascending(n), descending(n), equal(n, 7), organPipe(n), sawTooth(n);
    for (int i = 0; i < n; ++i) {
        ascending[i] = i;
        descending[i] = n - i;
        organPipe[i] = i < n / 2 ? i : n - i;
        sawTooth[i] = i % 7;
    }
    const std::vector<int> killer = SortAdversary::killerOrder(module(), n);
    // The adversary's order costs the run time's own sort about n²/4.
    const double bound = 4.0 * n * std::log2(n);
    const struct {
        const char* name;
        const std::vector<int>& order;
    } orders[] = {{"killer", killer},        {"ascending", ascending}, {"descending", descending},
                  {"equal", equal},          {"organ pipe", organPipe}, {"saw tooth", sawTooth}};
    for (const auto& order : orders)
        for (const bool allowed : ProjectStates) {
            const std::string values = SortAdversary::tableText(order.order);
            const std::string check =
                "for i = 2, #t do if t[i] < t[i - 1] then error('unsorted at ' .. i) end end\n";
            const std::string counted = "local t = " + values + "\nlocal c = 0\n" +
                                        "table.sort(t, function(a, b) c = c + 1 return a < b end)\n" + check +
                                        "mes(c)";
            const std::string answer = runProjectText(counted, allowed);
            ASSERT_EQ(answer.find("error"), std::string::npos) << order.name << ": " << answer;
            EXPECT_LE(std::stod(answer), bound) << order.name << (allowed ? " (allowed)" : " (declined)");
            // The same order compared by `<` itself.
            EXPECT_EQ(runProjectText("local t = " + values + "\ntable.sort(t)\n" + check + "mes('sorted')", allowed),
                      "sorted")
                << order.name;
        }
}

// The replaced functions answer as the run times' own: the same order of
// equal keys, the same errors, and string.rep's separator where the run
// time has one.
TEST_P(ScriptLibraryLimits, ReplacedFunctionsAnswerAsTheRunTimesOwn)
{
    const char* chunks[] = {
        "local t = {5, 2, 8, 1, 9, 3, 3, -4.5, 1e300, -1/0} table.sort(t) return table.concat(t, ',')",
        "local t = {5, 2, 8, 1, 9, 3} table.sort(t, function(a, b) return a > b end) return table.concat(t, ',')",
        "local t = {'b', 'a', 'c', 'A', 'ab', ''} table.sort(t) return table.concat(t, ',')",
        // Equal keys come out in the library's own order.
        "local t, x = {}, 7 for i = 1, 300 do x = (x * 1103 + 12345) % 65536 t[i] = {k = x % 13, v = i} end "
        "table.sort(t, function(a, b) return a.k < b.k end) "
        "local out = {} for i = 1, #t do out[i] = t[i].v end return table.concat(out, ',')",
        "local m = {__lt = function(a, b) return a[1] < b[1] end} local t = {} "
        "for i = 1, 50 do t[i] = setmetatable({(i * 37) % 50}, m) end table.sort(t) "
        "local out = {} for i = 1, #t do out[i] = t[i][1] end return table.concat(out, ',')",
        "local t = {3, 1, 2} table.sort(t, nil) return table.concat(t, ',')",
        "local t = {} table.sort(t) return tostring(#t)",
        "return select(2, pcall(function() table.sort(1) end))",
        "return select(2, pcall(function() table.sort() end))",
        "return select(2, pcall(function() table.sort({3, 1}, 5) end))",
        "return select(2, pcall(function() table.sort({1, 'x'}) end))",
        "return select(2, pcall(function() table.sort({{}, {}}) end))",
        "return tostring(select(2, pcall(function() table.sort({5, 4, 3, 2, 1}, function() return true end) end)))",
        "return string.rep('ab', 3)",
        "return string.rep('ab', 3, ',')",
        "return string.rep('', 5, ',')",
        "return string.rep('x', 0) .. '|' .. string.rep('x', -3, ',')",
        "return ('xy'):rep(2.7)",
        "return select(2, pcall(function() string.rep() end))",
        "return table.concat({1, 2.5, 'x', -0.1}) .. '|' .. table.concat({1, 2.5, 'x'}, 7, 2)",
        "return table.concat({'a', 'b', 'c'}, ', ', 2, 3) .. '|' .. table.concat({}, 'x', 3, 1) .. '|' .. "
        "table.concat({'a'}, 'x', 1, 1) .. '|' .. table.concat({[0] = 'z', 'a'}, '-', 0)",
        "return select(2, pcall(function() table.concat({1, {}, 3}) end))",
        "return select(2, pcall(function() table.concat({1, 2}, '', 1, 3) end))",
        "return select(2, pcall(function() table.concat({1, 2}, {}) end))",
        "return select(2, pcall(function() table.concat(5) end))",
        "return select(2, pcall(function() table.concat({1, 2, 3}, '', 1.5, 'x') end))",
        "return table.concat(setmetatable({}, {__index = function() return 'm' end}), '', 1, 0)",
        "return select(2, pcall(function() string.rep('x') end))",
        "return tostring((select(2, pcall(function() return string.rep('x', 2, {}) end))))",
        "return loadstring('return 1 + 1')()",
        "local f, e = loadstring('return +') return tostring(f) .. ' ' .. e",
        "local f, e = loadstring('x', '=named') return e",
        "return loadstring(string.rep(' ', 200000) .. 'return 7')()",
        "local f, e = loadstring(string.rep(' ', 100000) .. 'x') return e",
        "local f, e = loadstring(string.rep('-- \\n', 70000) .. 'x', '=long') return e",
        "return tostring(select(2, loadstring(12)))",
        "return select(2, pcall(function() loadstring(nil) end))",
        "return select(2, pcall(function() loadstring({}) end))",
        "return select(2, pcall(function() loadstring('x', {}) end))",
        "local i = 0 local f = load(function() i = i + 1 return ({'return ', '4', '2'})[i] end) return f()",
        "local i = 0 local f = load(function() i = i + 1 return i == 1 and string.rep(' ', 150000) .. 'return 9' "
        "or nil end) return f()",
        "local i = 0 local f = load(function() i = i + 1 return ({'return 1', '', 'x'})[i] end) return f()",
        "local f, e = load(function() return nil end, '=reader') return tostring(f ~= nil) .. tostring(e)",
    };
    for (const char* chunk : chunks) {
        const std::string own = withoutPositions(runTimesOwn(chunk));
        for (const bool allowed : ProjectStates) {
            const std::string body = std::string("mes((function() ") + chunk + " end)())";
            EXPECT_EQ(withoutPositions(runProjectText(body, allowed)), own)
                << chunk << (allowed ? " (allowed)" : " (declined)");
        }
    }
}

// Each library function with its worst input: a call that works long looks
// at the limit itself and ends there (the error names its line, 2, or no
// line when it comes as the order function of a sort starts); one
// bounded by its input finishes or refuses with its own error; and a loop
// of calls, each bounded but none reaching the hook's count of
// instructions, ends at the limit too.
TEST_P(ScriptLibraryLimits, LibraryCallsEndWithinTheLimit)
{
    enum class Outcome { StopsAtTheCall, Finishes, FailsWith };
    const std::string killer = SortAdversary::tableText(SortAdversary::killerOrder(module(), 4000));
    const std::string bytes = "local t = {string.byte(string.rep('a', 7000), 1, -1)}";
    const std::string subject = "local s = string.rep('a', 10000)";
    // A chunk of a few megabytes, many pieces of the loaders' reader.
    const std::string text = "local s = string.rep('a = 1 ', 400000)";
    const struct {
        std::string setup;
        std::string call;
        Outcome outcome;
        std::string error;
    } cases[] = {
        {"local t = " + killer, "table.sort(t)", Outcome::StopsAtTheCall},
        {"local t = " + killer, "table.sort(t, function(a, b) return a < b end)", Outcome::StopsAtTheCall},
        {"local s", "for i = 1, 64 do s = string.rep('', 2^31 - 1) end", Outcome::StopsAtTheCall},
        {"local s", "s = string.rep('', 2^31 - 1)", Outcome::Finishes},
        {"local s", "s = string.rep('x', 2^40)", Outcome::FailsWith, "resulting string too large"},
        {"local s", "s = string.rep('ab', 2^40, ',')", Outcome::FailsWith, "resulting string too large"},
        {bytes, "local s = string.format(string.rep('%99.99f', 7000), unpack(t))", Outcome::Finishes},
        {bytes, "local s = string.char(unpack(t))", Outcome::Finishes},
        {subject, "local r = s:gsub('', string.rep('%0', 1000000))", Outcome::StopsAtTheCall},
        {subject, "local r = s:gsub('.', function(c) return c end, 2^53)", Outcome::StopsAtTheCall},
        {subject, "local r = s:find(string.rep('.-', 12) .. 'b')", Outcome::StopsAtTheCall},
        {subject, "local r = s:match(string.rep('a?', 5000) .. 'b')", Outcome::FailsWith, "pattern too complex"},
        {subject, "for w in s:gmatch(string.rep('.-', 12) .. 'b') do end", Outcome::StopsAtTheCall},
        {subject, "local r = s:byte(1, -1)", Outcome::FailsWith, "string slice too long"},
        {bytes + " local sep = string.rep('x', 10000)", "for i = 1, 64 do local r = table.concat(t, sep) end",
         Outcome::StopsAtTheCall},
        {"local t = {}", "local r = table.concat(t, '', 1, 2^31 - 1)", Outcome::FailsWith,
         "in table for 'concat'"},
        {"local t = {}", "local r = unpack(t, 1, 2^31 - 1)", Outcome::FailsWith, "too many results to unpack"},
        {bytes, "for i = 1, 1e6 do local n = select('#', unpack(t)) end", Outcome::StopsAtTheCall},
        {bytes, "for i = 1, 1e6 do table.insert(t, 1, i) end", Outcome::StopsAtTheCall},
        {text, "local f = loadstring(s)", Outcome::StopsAtTheCall},
        {text, "local f = loadstring(s, '=named')", Outcome::StopsAtTheCall},
        {text, "local f = load(function() local r = s s = nil return r end)", Outcome::StopsAtTheCall},
        {"local s = string.rep(' ', 1000) .. 'return 1'", "local f = loadstring(s)", Outcome::Finishes},
    };
    Plugin::LuaInstance::setRunTimeClock(&steppingClock);
    Plugin::LuaInstance::setRunTimeLimit(SteppedLimit);
    // The limit's error comes from inside the call (naming line 2, or no
    // line when it comes as a function starts from a library function), not
    // after it (line 3).
    const std::regex atTheCall(std::string("^error: ([^\n]*:2: )?") + Plugin::LuaInstance::RunTimeExceeded);
    for (const auto& c : cases)
        for (const bool allowed : ProjectStates) {
            const std::string body = c.setup + "\n" + c.call + "\nmes('finished')";
            const std::string answer = runProjectText(body, allowed);
            const std::string what = c.call + (allowed ? " (allowed)" : " (declined)") + " -> " + answer.substr(0, 300);
            switch (c.outcome) {
            case Outcome::StopsAtTheCall:
                EXPECT_TRUE(std::regex_search(answer, atTheCall)) << what;
                break;
            case Outcome::Finishes:
                EXPECT_EQ(answer, "finished") << what;
                break;
            case Outcome::FailsWith:
                EXPECT_EQ(answer.rfind("error: ", 0), 0u) << what;
                EXPECT_NE(answer.find(c.error), std::string::npos) << what;
                break;
            }
        }
}

// The loaders of a declined project's state take source text only; their
// wrappers keep the functions they call, and keep those of the state, which
// hold to the limit, not the run time's own: a reader's pieces are joined by
// the state's table.concat.
std::atomic<int> concatCalls{0};
int countingConcat(lua_State* L)
{
    ++concatCalls;
    const Plugin::LuaModule& lua = Plugin::LuaInstance::currentModule();
    const int arguments = lua.lua_gettop(L);
    Plugin::LuaFunctions::pushOriginal(lua, L, "table", "concat");
    for (int argument = 1; argument <= arguments; ++argument)
        lua.lua_pushvalue(L, argument);
    Plugin::ScriptValueAccess(lua, L).callInRun(arguments, 1, "concat");
    return 1;
}

TEST_P(ScriptLibraryLimits, RestrictedLoadersCallTheStatesOwnFunctions)
{
    module();
    Plugin::LuaFunctions& functions = services.scripts.service().luaFunctions();
    Plugin::Lua::CFunction kept = nullptr;
    for (const Plugin::Lua::Reg& entry : functions.tableTable())
        if (entry.name && std::string(entry.name) == "concat")
            kept = entry.func;
    ASSERT_NE(kept, nullptr);
    functions.defineTable("concat", &countingConcat);
    concatCalls = 0;
    const std::string answer = runProjectText(
        "local i = 0\n"
        "local f = load(function() i = i + 1 return ({'return ', '4', '2'})[i] end)\n"
        "mes(f())",
        false);
    functions.defineTable("concat", kept);
    EXPECT_EQ(answer, "42");
    EXPECT_EQ(concatCalls.load(), 1);
    // A precompiled chunk is still refused.
    EXPECT_EQ(runProjectText("mes(select(2, loadstring('\\27Lua')))", false), "precompiled chunks are not accepted");
}

} // namespace
