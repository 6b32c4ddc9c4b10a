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
#include <chrono>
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
        Plugin::LuaInstance::setAlarmFloor(Plugin::LuaInstance::DefaultAlarmFloor);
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

// The scripts' sort is the run times' own quicksort with its work counted:
// every order comes out as the run time's own sort leaves it, with the same
// calls of the order function, the orders quicksorts find hard among them
// (McIlroy's adversary makes it quadratic: a large one ends at the limit,
// see LibraryCallsEndWithinTheLimit).
TEST_P(ScriptLibraryLimits, SortAnswersAsTheRunTimesOwnOnEveryOrder)
{
    constexpr int n = 2000;
    std::vector<int> ascending(n), descending(n), equal(n, 7), organPipe(n), sawTooth(n);
    for (int i = 0; i < n; ++i) {
        ascending[i] = i;
        descending[i] = n - i;
        organPipe[i] = i < n / 2 ? i : n - i;
        sawTooth[i] = i % 7;
    }
    const std::vector<int> killer = SortAdversary::killerOrder(module(), n);
    const struct {
        const char* name;
        const std::vector<int>& order;
    } orders[] = {{"killer", killer},        {"ascending", ascending}, {"descending", descending},
                  {"equal", equal},          {"organ pipe", organPipe}, {"saw tooth", sawTooth}};
    for (const auto& order : orders) {
        // Records keyed by the order's values, so that the order of equal
        // keys shows, and the comparisons counted.
        const std::string chunk = "local keys = " + SortAdversary::tableText(order.order) +
                                  "\nlocal t, c = {}, 0 for i = 1, #keys do t[i] = {k = keys[i], v = i} end\n"
                                  "table.sort(t, function(a, b) c = c + 1 return a.k < b.k end)\n"
                                  "local h = 0 for i = 1, #t do h = (h * 31 + t[i].v) % 1000000007 end\n"
                                  "return c .. ' ' .. h";
        const std::string own = runTimesOwn(chunk);
        for (const bool allowed : ProjectStates)
            EXPECT_EQ(runProjectText("mes((function() " + chunk + " end)())", allowed), own)
                << order.name << (allowed ? " (allowed)" : " (declined)");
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
    const bool luaJit = module().isLuaJit();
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
        // Results larger than a state may hold fail as the run times' own
        // functions fail then.
        {"local s", "s = string.rep('x', 2^31 - 1)", Outcome::FailsWith, "not enough memory"},
        {"local s", "s = string.rep('ab', 2^30, ',')", Outcome::FailsWith, "not enough memory"},

        {bytes, "local s = string.format(string.rep('%99.99f', 7000), unpack(t))", Outcome::Finishes},
        {bytes, "local s = string.char(unpack(t))", Outcome::Finishes},
        {subject, "local r = s:gsub('', string.rep('%0', 1000000))", Outcome::StopsAtTheCall},
        {subject, "local r = s:gsub('.', function(c) return c end, 2^31 - 1)", Outcome::StopsAtTheCall},
        {subject, "local r = s:find(string.rep('.-', 12) .. 'b')", Outcome::StopsAtTheCall},
        // Backtracking over nested items: LuaJIT's matcher refuses the
        // nesting, Lua 5.1's works on until the limit.
        {subject, "local r = s:match(string.rep('a?', 5000) .. 'b')",
         luaJit ? Outcome::FailsWith : Outcome::StopsAtTheCall, "pattern too complex"},
        {subject, "for w in s:gmatch(string.rep('.-', 12) .. 'b') do end", Outcome::StopsAtTheCall},
        {subject, "local r = s:byte(1, -1)", Outcome::FailsWith, "string slice too long"},
        {bytes + " local sep = string.rep('x', 10000)", "for i = 1, 64 do local r = table.concat(t, sep) end",
         Outcome::StopsAtTheCall},
        {"local t = {}", "local r = table.concat(t, '', 1, 2^31 - 1)", Outcome::FailsWith,
         "in table for 'concat'"},
        {"local t = {}", "local r = unpack(t, 1, 2^31 - 1)", Outcome::FailsWith, "too many results to unpack"},
        {bytes, "for i = 1, 1e6 do local n = select('#', unpack(t)) end", Outcome::StopsAtTheCall},
        {bytes, "for i = 1, 1e6 do table.insert(t, 1, i) end", Outcome::StopsAtTheCall},
        // A position two billion places below the first value: the values
        // (nils) in between move up one by one.
        {"local t = {}", "table.insert(t, -2^31 + 2, 1)", Outcome::StopsAtTheCall},
        {"local t = {1, 2}", "table.insert(t, 2^31, 'x')", Outcome::StopsAtTheCall},
        {"local t = {1, 2}", "table.insert(t, 2^31 - 1, 'x') table.insert(t, 1, 'y')", Outcome::Finishes},
        // One string of tens of megabytes many times over: `<` compares it
        // byte by byte at every comparison.
        {"local s = string.rep('a', 2^25) local t = {} for i = 1, 2000 do t[i] = s end", "table.sort(t)",
         Outcome::StopsAtTheCall},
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

// Every construct of a pattern, in every pattern function, with a subject
// and a set sized so that the work of one step (a set of millions of
// characters tried against each character, `%b` scanning the rest of the
// subject from every place) would hold the call for minutes before the
// matcher counted a step: the work is counted as it is done, so each call
// ends at the limit with its error at the call's line.
TEST_P(ScriptLibraryLimits, PatternWorkEndsWithinTheLimit)
{
    const std::string subject = "local s = string.rep('a', 300000)";
    // A set of a million characters that matches the subject's 'a' only
    // at its end (`set`), or never (`miss`).
    const std::string set = " local set = '[' .. string.rep('b', 1000000) .. 'a]'";
    const std::string miss = " local miss = '[' .. string.rep('b', 1000000) .. ']'";
    const std::string opens = "local s = string.rep('(', 4000000)";
    const struct {
        std::string setup;
        std::string pattern;
        bool anchored; // gmatch takes '^' as a character, so it is left out
    } constructs[] = {
        {subject + set, "set .. '*x'", false},
        {subject + set, "set .. '+x'", false},
        {subject + set, "set .. '-x'", false},
        {subject + set, "set .. '?x'", false},
        {subject + set, "set .. 'x'", false},
        {subject + set, "'^' .. set .. '*x'", true},
        {subject + set, "'^' .. set .. '-x$'", true},
        {subject + set, "'(' .. set .. '*)x'", false},
        {subject + set, "'()' .. set .. '-()x'", false},
        {subject, "'[^' .. string.rep('b', 1000000) .. ']*x'", false},
        {subject + set, "'%a' .. set .. '*x'", false},
        {subject + miss, "'%f' .. miss", false},
        {subject + miss, "'a%f' .. miss", false},
        {opens, "'%b()'", false},
        {opens, "'(%b())'", false},
    };
    const char* calls[] = {
        "local r = string.find(s, p)",
        "local r = string.match(s, p)",
        "for w in string.gmatch(s, p) do end",
        "local r = string.gsub(s, p, '%0')",
    };
    Plugin::LuaInstance::setRunTimeClock(&steppingClock);
    Plugin::LuaInstance::setRunTimeLimit(SteppedLimit);
    const std::regex atTheCall(std::string("^error: [^\n]*:2: ") + Plugin::LuaInstance::RunTimeExceeded);
    for (const auto& construct : constructs)
        for (const std::string call : calls) {
            if (construct.anchored && call.find("gmatch") != std::string::npos)
                continue;
            for (const bool allowed : ProjectStates) {
                // Line 1 builds the subject and the pattern, line 2 calls.
                const std::string body =
                    construct.setup + " local p = " + construct.pattern + "\n" + call + "\nmes('finished')";
                const std::string answer = runProjectText(body, allowed);
                EXPECT_TRUE(std::regex_search(answer, atTheCall))
                    << construct.pattern << ": " << call << (allowed ? " (allowed)" : " (declined)") << " -> "
                    << answer.substr(0, 300);
            }
        }
}

// Ordinary patterns, counted as they match, give the run time's own
// results and errors: classes, sets, `%b`, `%f`, anchors, captures and
// position captures in every pattern function, subjects and sets long
// enough to be counted many times over, and malformed patterns.
TEST_P(ScriptLibraryLimits, OrdinaryPatternsAnswerAsTheRunTimesOwn)
{
    const char* expressions[] = {
        // Classes.
        "string.find('Hello, World 42!', '%u%l+')",
        "string.match('tab\\there', '%c')",
        "string.match('x = 0x1F;', '%x+', 5)",
        "string.gsub('a1 b2 c3', '%d', '#')",
        "string.match('  \\t\\nword', '^%s*(%S+)')",
        "string.gsub('hello world', '%w+', '%0 %0', 1)",
        "string.match('a.b,c;d', '(%p)(%P*)$')",
        "string.find('abc\\0def', '%z')",
        "string.gsub('ABCdef', '%L', '-')",
        "string.match('one.two', '.-%.')",
        // Sets.
        "string.find('xyz-abc', '[a-c]+')",
        "string.match('a]b', '[]]')",
        "string.match('a^b', '[b^]+')",
        "string.gsub('a-b_c', '[^%w]', '.')",
        "string.match('x-y', '[%-y]+')",
        "string.match('2024', '[0-9][0-9]?')",
        "string.match('_key9 rest', '[%a_][%w_]*')",
        "string.gsub('a-b', '[a-]', '+')",
        "string.gsub('aXbYc', '[%u]', function(c) return c:lower() end)",
        "string.find('zzz', '[' .. string.rep('b', 100000) .. 'z]+')",
        "string.find(string.rep('ab', 100000) .. 'c', '[abc]-c')",
        // Balances and frontiers.
        "string.gsub('f(a(b)c) g(d)', '%b()', '<>')",
        "string.find('[[x]]', '%b[]', 2)",
        "string.match('<a<b>>c', '%b<>')",
        "string.match('((', '%b()')",
        "select(2, string.gsub(string.rep('(x)', 50000), '%b()', ''))",
        "string.gsub('THE (quick) fox', '%f[%a]%a+', 'W')",
        "string.find('hello', '%f[%z]')",
        "string.gsub('the cat', '%f[%w]%w+%f[%W]', '[%0]')",
        // Anchors.
        "string.find('abcabc', '^abc')",
        "string.find('abcabc', 'abc$')",
        "string.find('abcabc', '^abc$')",
        "string.gsub('aaa', '^a', 'b')",
        "string.match('a$b', 'a$b')",
        "string.find('x^y', 'x^y')",
        "string.find('abc', '^b', 2)",
        "#string.match(string.rep('a', 100000), '^(a*)$')",
        // Captures and position captures.
        "string.match('2024-01-02', '(%d+)-((%d+)-(%d+))')",
        "string.find('hello', '(l)(l)')",
        "string.match('hello', '()ll()')",
        "string.gsub('hello world', '()o', '%1')",
        "string.match('abcabc', '(a(b)c)%1')",
        "string.match('abab', '(ab)%1')",
        "string.gsub('abc', '(b)', '%%%1%%')",
        "string.gsub('abc', 'b', '%0%0%0')",
        "string.gsub('abc', '', '-')",
        "string.gsub('hello world', 'o', {o = 'O'})",
        "string.gsub('abc', '%w', function(c) if c == 'b' then return nil end return c .. c end)",
        "string.gsub('aaaa', 'a', 'b', 2)",
        "string.gsub('aaaa', 'a', 'b', 0)",
        "string.gsub('aaaa', 'a', 'b', -1)",
        "string.find('abc', 'b', -1)",
        "string.find('abc', '', 10)",
        "string.find('abc', 'c', -100)",
        "string.find('a+b', '+', 1, true)",
        "(function() local t = {} for k, v in ('a=1, b=2'):gmatch('(%w+)=(%w+)') do t[#t + 1] = k .. v end "
        "return table.concat(t, ';') end)()",
        "(function() local t = {} for p, w in ('one two'):gmatch('()(%a+)') do t[#t + 1] = p .. w end "
        "return table.concat(t, ';') end)()",
        "(function() local n = 0 for _ in ('abc'):gmatch('') do n = n + 1 end return n end)()",
        "(function() local n = 0 for _ in string.rep('a b ', 50000):gmatch('%a') do n = n + 1 end return n end)()",
        "select(2, string.gsub(string.rep('a b ', 50000), '%w+', '%0'))",
        // Errors.
        "pcall(string.find, 'a', '[a')",
        "pcall(string.find, 'a', '[')",
        "pcall(string.match, 'a', '%')",
        "pcall(string.find, 'a', '%b')",
        "pcall(string.find, 'a', '%bx')",
        "pcall(string.find, 'a', '%f')",
        "pcall(string.find, 'a', '%fx')",
        "pcall(string.gsub, 'a', '(a', 'b')",
        "pcall(string.find, 'a', 'a)')",
        "pcall(string.find, 'aa', '%1')",
        "pcall(string.find, 'aa', '(a)%2')",
        "pcall(string.gsub, 'a', 'a', '%2')",
        "pcall(string.find, 'a', string.rep('()', 33))",
        "pcall(string.gsub, 'a', 'a', true)",
        "pcall(string.gsub, 'abc', '%w', {a = {}})",
        "pcall(string.find)",
        "pcall(string.match, 'a')",
        "pcall(string.gsub, 'a', 'a')",
        "pcall(function() for w in ('a'):gmatch('[a') do end end)",
    };
    const std::string show = "local function show(...) local t = {} for i = 1, select('#', ...) do "
                             "t[i] = tostring((select(i, ...))) end return select('#', ...) .. ':' .. "
                             "table.concat(t, '|') end ";
    for (const char* expression : expressions) {
        const std::string chunk = show + "return show(" + expression + ")";
        const std::string own = withoutPositions(runTimesOwn(chunk));
        for (const bool allowed : ProjectStates) {
            const std::string body = "mes((function() " + chunk + " end)())";
            EXPECT_EQ(withoutPositions(runProjectText(body, allowed)), own)
                << expression << (allowed ? " (allowed)" : " (declined)");
        }
    }
}

// Coroutines, which the states resume through a resume of their own (it
// keeps the threads a run executes for the run-time limit), give the run
// time's own results and errors: values passed both ways, generators,
// status and running inside, errors through resume and wrap, resumes the
// run time refuses, and nesting within the states' bound.
TEST_P(ScriptLibraryLimits, OrdinaryCoroutinesAnswerAsTheRunTimesOwn)
{
    const char* expressions[] = {
        "coroutine.resume(coroutine.create(function(a, b) return a + b, a * b end), 3, 4)",
        "(function() local co = coroutine.create(function(a) local b = coroutine.yield(a + 1) "
        "local c = coroutine.yield(b * 2) return c .. '!' end) "
        "return select(2, coroutine.resume(co, 1)), select(2, coroutine.resume(co, 5)), "
        "select(2, coroutine.resume(co, 'x')), coroutine.status(co) end)()",
        "(function() local g = coroutine.wrap(function() for i = 1, 3 do coroutine.yield(i) end return 'end' end) "
        "return g(), g(), g(), g() end)()",
        "(function() local t = {} for v in coroutine.wrap(function() for i = 1, 5 do coroutine.yield(i * i) end end) "
        "do t[#t + 1] = v end return table.concat(t, ',') end)()",
        "(function() local co co = coroutine.create(function() return coroutine.running() == co, "
        "coroutine.status(co) end) return coroutine.resume(co) end)()",
        "(function() local a a = coroutine.create(function() local b = coroutine.create(function() "
        "return coroutine.status(a) end) return coroutine.resume(b) end) return coroutine.resume(a) end)()",
        "coroutine.resume(coroutine.create(function() error('boom') end))",
        "coroutine.resume(coroutine.create(function() error({}) end))",
        "coroutine.resume(coroutine.create(function() error('plain', 0) end))",
        "pcall(coroutine.wrap(function() error('boom') end))",
        "pcall(coroutine.wrap(function() error(42) end))",
        "pcall(function() local g = coroutine.wrap(function() end) g() g() end)",
        "(function() local co = coroutine.create(function() end) coroutine.resume(co) "
        "return coroutine.resume(co) end)()",
        "(function() local co co = coroutine.create(function() return coroutine.resume(co) end) "
        "return coroutine.resume(co) end)()",
        "(function() local co = coroutine.create(function() return coroutine.resume(coroutine.running()) end) "
        "return coroutine.resume(co) end)()",
        "(function() local co = coroutine.create(function(...) return select('#', ...), ... end) "
        "return coroutine.resume(co, nil, 2, nil) end)()",
        "(function() local co = coroutine.create(function() return unpack((function() local t = {} "
        "for i = 1, 5000 do t[i] = i end return t end)()) end) return select('#', coroutine.resume(co)) end)()",
        "(function() local function nest(n) if n == 0 then return 0 end "
        "local ok, v = coroutine.resume(coroutine.create(nest), n - 1) return ok and v + 1 or v end "
        "return nest(150) end)()",
        "(function() local co = coroutine.wrap(function() local ok, v = pcall(coroutine.yield, 1) "
        "return tostring(ok) .. tostring(v) end) return co(), co(2) end)()",
        "pcall(function() local r = coroutine.resume() return r end)",
        "pcall(function() local r = coroutine.resume(1) return r end)",
        "pcall(coroutine.create, 1)",
        "type(coroutine.resume), type(coroutine.wrap)",
    };
    const std::string show = "local function show(...) local t = {} for i = 1, select('#', ...) do "
                             "t[i] = tostring((select(i, ...))) end return select('#', ...) .. ':' .. "
                             "table.concat(t, '|') end ";
    // Tables print as their addresses.
    static const std::regex address("table: 0x[0-9a-f]+");
    for (const char* expression : expressions) {
        const std::string chunk = show + "return show(" + expression + ")";
        const std::string own = std::regex_replace(withoutPositions(runTimesOwn(chunk)), address, "table");
        for (const bool allowed : ProjectStates) {
            const std::string body = "mes((function() " + chunk + " end)())";
            EXPECT_EQ(std::regex_replace(withoutPositions(runProjectText(body, allowed)), address, "table"), own)
                << expression << (allowed ? " (allowed)" : " (declined)");
        }
    }
}

// The loaders of a declined project's state take source text only: a
// precompiled chunk, given as a text or by a reader, is refused, and there
// is no string.dump to make one; a project allowed has both, as the run
// times do.
TEST_P(ScriptLibraryLimits, RestrictedStatesTakeSourceTextOnly)
{
    const std::string refused = "precompiled chunks are not accepted";
    const char* loads[] = {
        "mes(select(2, loadstring('\\27Lua')))",
        "mes(select(2, loadstring('\\27Lua', '=named')))",
        "mes(select(2, load(function() local r = s s = nil return r end)))",
        "mes(select(2, load(function() local r = s s = nil return r end, '=named')))",
    };
    for (const char* body : loads)
        EXPECT_EQ(runProjectText(std::string("local s = '\\27Lua'\n") + body, false), refused) << body;
    EXPECT_EQ(runProjectText("mes(tostring(string.dump))", false), "nil");
    // A reader whose chunk begins with text is read as text, whatever comes later.
    EXPECT_EQ(runProjectText("local parts = {'return 1', ' + 1 --\\27'} local i = 0\n"
                             "mes(load(function() i = i + 1 return parts[i] end)())",
                             false),
              "2");
    EXPECT_EQ(runProjectText("mes(loadstring(string.dump(function() return 7 end))())", true), "7");
}

// Wherever the run is when it passes its limit (the limit is looked at on
// calls, so that depends on how many calls came before), the error names
// the script's own line: never the program's own code that the states run
// for the script (the helpers of newproxy and collectgarbage), nor a C
// function. Each loop is on line 2; line 1 makes 0 to 7 calls first, so
// that the look at the clock that passes the limit falls on each call of
// the loop in turn.
TEST_P(ScriptLibraryLimits, TheLimitsErrorNamesTheScriptsOwnLineWhereverItPasses)
{
    const struct {
        const char* loop;
        bool needsEveryLibrary;
    } loops[] = {
        {"for v in coroutine.wrap(function() while true do coroutine.yield(1) end end) do end", false},
        {"local co = coroutine.create(function() while true do coroutine.yield() end end) "
         "while true do coroutine.resume(co) end",
         false},
        {"while true do pcall(coroutine.wrap(function() error('x') end)) end", false},
        {"while true do xpcall(error, function(m) return m end) end", false},
        {"while true do local f = loadstring('return 1') f() end", false},
        {"local t = setmetatable({}, {__index = function(_, k) return k end}) while true do local v = t.x end",
         false},
        {"while true do table.sort({3, 2, 1}, function(a, b) return a < b end) end", false},
        {"while true do local s = ('abc'):gsub('.', function(c) return c end) end", false},
        {"local m = getmetatable(newproxy(true)) while true do m.x = 1 local y = m.y end", true},
        {"local p = newproxy(true) getmetatable(p).__gc = function() end p = nil "
         "while true do collectgarbage() end",
         true},
    };
    Plugin::LuaInstance::setRunTimeClock(&steppingClock);
    Plugin::LuaInstance::setRunTimeLimit(SteppedLimit);
    const std::regex scriptsLine(std::string(R"(^error: \[string "[^"]*"\]:2: )") +
                                 Plugin::LuaInstance::RunTimeExceeded + "$");
    for (const auto& loop : loops)
        for (const bool allowed : ProjectStates) {
            if (loop.needsEveryLibrary && !allowed)
                continue;
            for (int calls = 0; calls < 8; ++calls) {
                const std::string body = "for i = 1, " + std::to_string(calls) + " do local _ = type(i) end\n" +
                                         loop.loop + "\nmes('finished')";
                const std::string answer = runProjectText(body, allowed);
                EXPECT_TRUE(std::regex_search(answer, scriptsLine))
                    << loop.loop << (allowed ? " (allowed)" : " (declined)") << " after " << calls
                    << " calls -> " << answer.substr(0, 300);
            }
        }
}

// Work on values of megabytes (a `..` of many operands, string.rep,
// table.concat, string.format, upper, reverse, gsub's result, a table's
// array) takes its memory as large blocks, which the memory cap provides
// before it hands them out (LuaMemoryCap): the results are the run time's
// own, in both kinds of state.
TEST_P(ScriptLibraryLimits, LargeResultsAnswerAsTheRunTimesOwn)
{
    // Blocks of a megabyte and more: a is 512 KB.
    const std::string setup = "local a = string.rep('ab', 2^18) local t = {a, a, a, a, a, a, a, a} ";
    const char* expressions[] = {
        "#(a .. a .. a .. a .. a .. a .. a .. a), (a .. 'x' .. a):sub(524286, 524290)",
        "#string.rep(a, 8), #string.rep('x', 2^21), string.rep('xy', 2^20):sub(-3)",
        "#table.concat(t), #table.concat(t, ',', 2, 7), table.concat(t, '|'):sub(524286, 524290)",
        "#string.format(string.rep('%s', 8), unpack(t)), string.format('%s-%s', a, a):sub(524284, 524290)",
        "#(a .. a):upper(), (a .. a):upper():sub(1, 4), (a .. a):reverse():sub(1, 4), #(a .. a .. a):lower()",
        "#(('x'):rep(8):gsub('x', a)), select(2, ('x'):rep(8):gsub('x', a)), #(string.rep('x', 2^20):gsub('x', 'yy'))",
        "(function() local u = {} for i = 1, 2^17 do u[i] = i end return #u, u[#u] end)()",
        "#(a .. a .. a .. a):sub(3, -3), #string.char(string.byte(a, 1, 4000))",
    };
    const std::string show = "local function show(...) local r = {} for i = 1, select('#', ...) do "
                             "r[i] = tostring((select(i, ...))) end return table.concat(r, ' ') end ";
    for (const char* expression : expressions) {
        const std::string chunk = show + setup + "return show(" + expression + ")";
        const std::string own = runTimesOwn(chunk);
        for (const bool allowed : ProjectStates)
            EXPECT_EQ(runProjectText("mes((function() " + chunk + " end)())", allowed), own)
                << expression << (allowed ? " (allowed)" : " (declined)");
    }
}

// The same work on values of a hundred megabytes, in a loop: one
// instruction or call of it takes seconds on new memory on a busy machine,
// and the alarm at the limit cannot stop it; the memory cap stops handing
// out memory past the limit, so each run ends with the limit's error at
// the loop's line within a second or so of its limit (a short one here).
TEST_P(ScriptLibraryLimits, LargeResultsEndAtTheLimit)
{
    // A short limit, and the alarm at it.
    constexpr double Limit = 0.25;
    // Generous for a busy machine.
    constexpr double Bound = Limit + 1.5;
    // 4 MB, and a table of 32 of it.
    const std::string setup = "local a = string.rep('a', 2^22) local t = {} for i = 1, 32 do t[i] = a end";
    // Each instruction or call makes 128 MB.
    const char* loops[] = {
        "while true do local s = a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a..a.."
        "a..a..a..a end",
        "while true do local s = string.rep('ab', 2^26) end",
        "while true do local s = table.concat(t) end",
        "while true do local s = string.format(string.rep('%s', 32), unpack(t)) end",
        "while true do local s = table.concat(t):upper() end",
        "while true do local s = table.concat(t):reverse() end",
        "while true do local s = ('x'):rep(32):gsub('x', a) end",
    };
    Plugin::LuaInstance::setRunTimeLimit(Limit);
    Plugin::LuaInstance::setAlarmFloor(Limit);
    const std::regex atTheLoop(std::string("^error: [^\n]*:2: ") + Plugin::LuaInstance::RunTimeExceeded + "$");
    for (const char* loop : loops)
        for (const bool allowed : ProjectStates) {
            const auto start = std::chrono::steady_clock::now();
            // Setup and loop on line 2: on a machine busy enough to take the
            // limit's time for the setup, the run ends there, at the same line.
            const std::string answer = runProjectText("\n" + setup + " " + loop + "\nmes('finished')", allowed);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const std::string what = std::string(loop).substr(0, 60) + (allowed ? " (allowed)" : " (declined)");
            EXPECT_TRUE(std::regex_search(answer, atTheLoop)) << what << " -> " << answer.substr(0, 300);
            EXPECT_LT(seconds, Bound) << what;
        }
}

} // namespace

