#include "effect/EffectItemColor.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectNames.h"
#include "effect/script/ScriptMovement.h"
#include "effect/EffectItemText.h"
#include "plugin/LuaMemoryCap.h"
#include "plugin/lua/LuaLiteral.h"
#include "system/HashRandom.h"
#include "ScriptRunFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <thread>

namespace {

using ScriptTest::ScriptRun;

INSTANTIATE_TEST_SUITE_P(Engines, ScriptRun, ::testing::Values("lua", "luaJIT"));

TEST_P(ScriptRun, ParametersReachTheScriptAsLocalsAndFields)
{
    auto effect = makeEffect("--track@size:Size,0,100,10\n--track0:X,-10,10,2.5\n--check0:On,1\n"
                             "--color@red:Red,ff0000\n--color@none:None,nil\n--check@flag:Flag,true\n");
    EXPECT_EQ(run(*effect, "mes(size..','..obj.track0..','..tostring(obj.check0)..','..red..','..tostring(none)..','"
                           "..tostring(flag))"),
              "10,2.5,true,16711680,nil,true");
    // The preamble stands before the body's first line, so line numbers hold.
    EXPECT_NE(lastLoaded.find("local size=10.000000;"), std::string::npos) << lastLoaded;
    EXPECT_EQ(lastLoaded.find('\n'), std::string::npos) << lastLoaded;
}

TEST_P(ScriptRun, TextParametersArriveUnchanged)
{
    auto effect = makeEffect("--text@body:Body,x\n--value@name:Name,\"plain\"\n");
    // Quotes, backslashes, line breaks of every form, NUL-free control
    // characters and a digit right after one.
    const std::wstring hostile = L"a\"b\\c\r\nd\re\nf\x01" L"9]] --\"";
    dynamic_cast<Effect::EffectItemText&>(*effect->findKey("@local body")).text = hostile;
    dynamic_cast<Effect::EffectItemString&>(*effect->findKey("@local name")).text = L"q\"); hacked=true; (\"";
    EXPECT_EQ(run(*effect, "mes(body) mes('|') mes(name) mes(tostring(hacked))"),
              "a\"b\\c\nd\ne\nf\x01" "9]] --\"|q\"); hacked=true; (\"nil");
}

// A value typed by a user into a script's expression parameter is taken as
// a literal only; code never runs.
TEST_P(ScriptRun, TypedParameterValuesNeverRunAsCode)
{
    auto effect = makeEffect("--value@v:V,1+2\n--value@list:List,{1,2,3}\n--dialog:W,w=4;\n");
    EXPECT_EQ(run(*effect, "mes(v..','..#list..','..w)"), "3,3,4");
    const struct {
        const char* typed;
        const char* seen;
    } cases[] = {
        {"42", "42"},
        {"-1.5e2", "-150"},
        {"\"text\"", "text"},
        {"'x'", "x"},
        {"true", "true"},
        {"nil", "nil"},
        {"{1, 'a', {b = 2}}", "table"},
        {"(function() hacked = true end)()", "nil"},
        {"os.exit(1)", "nil"},
        {"1; hacked = true", "nil"},
        {"{hacked()}", "nil"},
        {"\"a\" .. (function() hacked = true return 'b' end)()", "nil"},
        {"1 --[[", "nil"},
    };
    auto& value = dynamic_cast<Effect::EffectItemString&>(*effect->findKey("@local v"));
    for (const auto& c : cases) {
        value.text = System::fromUtf8(std::string(c.typed));
        const std::string seen = run(*effect, "mes(type(v) == 'table' and 'table' or tostring(v)) mes(tostring(hacked))");
        EXPECT_EQ(seen, std::string(c.seen) + "nil") << c.typed;
    }
    auto& list = dynamic_cast<Effect::EffectItemString&>(*effect->findKey("@local list"));
    list.text = L"1} hacked = true {2";
    EXPECT_EQ(run(*effect, "mes(#list..tostring(hacked))"), "0nil");
    list.text = L"1.5, 2 ,3";
    EXPECT_EQ(run(*effect, "mes(list[1]+list[2]+list[3])"), "6.5");
    auto& dialog = dynamic_cast<Effect::EffectItemString&>(*effect->findKey("w"));
    dialog.text = L"print('x') or 5";
    EXPECT_EQ(run(*effect, "mes(tostring(w))"), "nil");
}

TEST_P(ScriptRun, ObjectValuesGoInAndComeBack)
{
    auto effect = makeEffect("--track0:X,0,1,0\n");
    context.view.positionX = 5;
    context.view.scaleX = 2;
    context.view.scaleY = 2;
    context.view.scaleZ = 2;
    EXPECT_EQ(run(*effect, "mes(obj.w..','..obj.h..','..obj.frame..','..obj.totalframe..','..obj.layer..','"
                           "..obj.screen_w..','..obj.framerate..','..obj.ox..','..obj.zoom..','..obj.sx) "
                           "obj.alpha = 'not a number' obj.oy = 7 obj.zoom = 1.5 obj.aspect = 0.5"),
              "0,0,15,60,3,640,30,5,1,2");
    EXPECT_FLOAT_EQ(context.view.alpha, 0.0f);
    EXPECT_FLOAT_EQ(context.view.positionY, 7.0f);
    EXPECT_FLOAT_EQ(context.view.scaleX, 1.5f); // 2 * 1.5 * (1 - 0.5)
    EXPECT_FLOAT_EQ(context.view.scaleY, 3.0f);
    EXPECT_FLOAT_EQ(context.view.scaleZ, 3.0f);
}

TEST_P(ScriptRun, ErrorsAreLoggedWithTheLineAndThrown)
{
    auto effect = makeEffect("--track@n:N,0,10,1\n");
    const std::string result = run(*effect, "local a = 1\nlocal b = nil + a\n");
    EXPECT_NE(result.find("error: "), std::string::npos);
    EXPECT_NE(result.find(":2:"), std::string::npos) << result;
    const auto scriptLines = log.withLevel("SCRIPT");
    ASSERT_FALSE(scriptLines.empty());
    EXPECT_NE(scriptLines.back().find("local b = nil + a"), std::string::npos) << scriptLines.back();
    const std::string syntax = run(*effect, "x = = 1");
    EXPECT_NE(syntax.find(":1:"), std::string::npos) << syntax;
    // The instance after a failure leaves the engine usable.
    EXPECT_EQ(run(*effect, "mes('again')"), "again");
}

TEST_P(ScriptRun, MovementScriptsReturnANumber)
{
    Effect::EffectItemList list;
    Effect::EffectItemNumber item(list, L"X", 0, -100, 100, 0.1);
    Effect::ScriptMovement movement(L"move");
    movement.folder = L"/scripts";
    auto& engine = *services.scripts.service().findScriptPlugin(GetParam());
    const struct {
        const char* body;
        double value;
    } cases[] = {
        {"return 0.5", 0.5},
        {"return 'x'", 0.0},
        {"local a = 3", 0.0},
        {"return '2.5'", 2.5},
        {"return obj.getpoint(0)", 0.0},
        {"return obj.getpoint('num')", 1.0},
        {"return obj.getpoint('time')", 0.5},
        {"return obj.getpoint('framerate')", 30.0},
        {"local a, b = obj.getpoint('link') return a * 10 + b", 1.0},
        {"return select('#', obj.getpoint(0, 0, 3))", 3.0},
        {"return obj.getpoint('timecontrol', 'value', 1)", 1.0 / (59.0 / 30.0)},
    };
    for (const auto& c : cases) {
        auto instance = Plugin::LuaInstance::createMovementInstance(engine, movement, item, context.sectionTime, context);
        EXPECT_DOUBLE_EQ(instance->executeMovement(c.body), c.value) << c.body;
        EXPECT_THROW(instance->getEffect(), std::runtime_error);
    }
    for (const char* failingBody : {"error('stop')", "return obj.getpoint('bogus')", "return obj.getpoint('param')"}) {
        auto failing =
            Plugin::LuaInstance::createMovementInstance(engine, movement, item, context.sectionTime, context);
        EXPECT_THROW(failing->executeMovement(failingBody), std::runtime_error) << failingBody;
    }
    // Through the movement itself, as a number item evaluates it: an error
    // gives 0 and a WARN line.
    movement.engine = services.scripts.service().findScriptPlugin(GetParam());
    movement.body = "return obj.getpoint('time') * 4";
    EXPECT_DOUBLE_EQ(movement.getValue(item, context.sectionTime, context), 2.0);
    movement.body = "return nil + 1";
    EXPECT_DOUBLE_EQ(movement.getValue(item, context.sectionTime, context), 0.0);
    EXPECT_FALSE(log.withLevel("WARN").empty());
    // getpoint belongs to movement scripts: the run ends with the engine's
    // error, and the reason is logged.
    auto effect = makeEffect("");
    EXPECT_EQ(run(*effect, "obj.getpoint(0)").rfind("error: ", 0), 0u);
    bool reasonLogged = false;
    for (const auto& line : log.lines)
        reasonLogged |= line.find("not movement script.") != std::string::npos;
    EXPECT_TRUE(reasonLogged);
}

TEST_P(ScriptRun, GlobalHelpers)
{
    auto effect = makeEffect("");
    const struct {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"OR(-1, 0)", "4294967295"},
        {"AND(0x1FFFFFFFF, -1)", "4294967295"},
        {"XOR(5, 3)", "6"},
        {"SHIFT(1, 31)", "-2147483648"},
        {"SHIFT(1, 32)", "1"},
        {"SHIFT(-8, -1)", "-4"},
        {"SHIFT(1, -1)", "0"},
        {"SHIFT(-1, -2147483648)", "-1"},
        {"table.concat({RGB(0x102030)}, ' ')", "16 32 48"},
        {"RGB(300, -5, 128)", "16711808"},
        {"table.concat({HSV(0xff0000)}, ' ')", "0 100 100"},
        {"HSV(120, 100, 100)", "65280"},
        {"obj.interpolation(0.5, 0, 0, 10, 10)", "5"},
        {"obj.interpolation(0.3, 0, 4, 4, 9)", "4"},
        {"table.concat({obj.interpolation(1, 0, 0, 1, 2, 3, 4, 5, 6)}, ' ')", "3 4"},
        {"select('#', rotation(1, 0, 0, 1, -1, 0, 0, -1, 1))", "0"},
        // Turned by 90 degrees in single precision: within 1e-6 of (0, 1), (-1, 0), (0, -1), (1, 0).
        {"(function(...) local want, t = {0, 1, -1, 0, 0, -1, 1, 0}, {...} for i = 1, 8 do "
         "if math.abs(t[i] - want[i]) > 1e-6 then return 'far' end end return 'near' end)"
         "(rotation(1, 0, 0, 1, -1, 0, 0, -1, 1, 90))",
         "near"},
        {"tostring(rand(1, 10, 7, 3) == rand(10, 1, 7, 3))", "true"},
        {"rand(5, 5)", "5"},
        {"tostring(rand1(4, 9) == rand1(4, 9))", "true"},
        {"(function() for i = 1, 200 do local r = rand(-3, 3, i) if r < -3 or r > 3 then return 'out' end "
         "local u = rand1(i) if u < 0 or u >= 1 then return 'out' end end return 'in' end)()",
         "in"},
        {"type(rand(0, 9, -2147483648, 0))", "number"},
        {"type(rand(-9223372036854775807, 9223372036854775807))", "number"},
        {"obj.getinfo('version')", "2002401"},
        {"table.concat({obj.getinfo('image_max')}, ' ')", "16384 16384"},
        {"tostring(obj.getinfo('filter'))", "false"},
        {"obj.getinfo('script_path')", "/scripts/"},
        {"obj.getvalue('frame_s')..' '..obj.getvalue('frame_e')", "10 69"},
        {"obj.getvalue('time')", "0.5"},
        {"tostring(obj.getvalue('layer3'))..tostring(obj.getvalue('layer99'))..select('#', obj.getvalue('layer99.x'))",
         "falsefalse0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run(*effect, std::string("mes(") + c.expression + ")"), c.expected) << c.expression;
    EXPECT_NE(run(*effect, "obj.filter()").find("unsupported"), std::string::npos);
    EXPECT_NE(run(*effect, "obj.getinfo('nope')").find("invalid get info name"), std::string::npos);
    EXPECT_NE(run(*effect, "obj.getvalue('nope')").find("invalid get value target"), std::string::npos);
    run(*effect, "debug_print('hello %s %d')");
    EXPECT_TRUE(log.has("SCRIPT|test script|hello %s %d")) << (log.lines.empty() ? "" : log.lines.back());
}

// The script control effect runs in a state of its own without file access
// or precompiled chunks.
// rand and rand1 are a pure function of the seed and the frame: a negative
// seed stands for itself, whatever the object's layer and piece.
TEST_P(ScriptRun, RandomNumbersFollowTheSeededGenerator)
{
    auto effect = makeEffect("");
    const uint64_t y = System::HashRandom::step(System::HashRandom::seeding(7, 12));
    char expected[64];
    std::snprintf(expected, sizeof expected, "%.12f", static_cast<double>(y & 0xffffffffu) / 4294967296.0);
    EXPECT_EQ(run(*effect, "mes(string.format('%.12f', rand1(-7, 12)))"), expected);
    const uint64_t z = System::HashRandom::step(System::HashRandom::seeding(2 * 1913 + 5, 25));
    EXPECT_EQ(run(*effect, "mes(rand(0, 999, 5))"), std::to_string(z % 1000));
    context.layer = 7;
    object->layer = 7;
    EXPECT_EQ(run(*effect, "mes(string.format('%.12f', rand1(-7, 12)))"), expected);
    EXPECT_NE(run(*effect, "mes(rand(0, 999, 5))"), std::to_string(z % 1000));
}

TEST_P(ScriptRun, RestrictedStatesRefusePrecompiledChunks)
{
    auto effect = makeEffect("", Effect::EffectName::ScriptControl);
    EXPECT_EQ(run(*effect, "mes(type(string.dump)..type(io)..type(os)..type(dofile))"), "nilnilnilnil");
    EXPECT_EQ(run(*effect, "local f, e = loadstring('\\27LuaQ') mes(tostring(f)..' '..e)"),
              "nil precompiled chunks are not accepted");
    EXPECT_EQ(run(*effect, "local n = 0 local f = load(function() n = n + 1 if n == 1 then return '\\27' end end) "
                           "mes(tostring(f))"),
              "nil");
    EXPECT_EQ(run(*effect, "mes(loadstring('return 4')())"), "4");
    EXPECT_EQ(run(*effect, "local n = 0 mes(load(function() n = n + 1 if n == 1 then return 'return 5' end end)())"),
              "5");
}

// A script that never ends is stopped at its line once the run-time limit
// has passed (a limit of 0 stops it at the first look at the clock), under
// LuaJIT too, and its state serves the next run.
TEST_P(ScriptRun, ScriptsThatNeverEndAreStoppedAtTheirLine)
{
    struct LimitScope {
        ~LimitScope() { Plugin::LuaInstance::setRunTimeLimit(Plugin::LuaInstance::DefaultRunTimeLimit); }
    } scope;
    auto effect = makeEffect("");
    // Warm the loop up first, so that LuaJIT would have compiled it.
    EXPECT_EQ(run(*effect, "local n = 0 for i = 1, 200000 do n = n + i % 7 end mes(n)"), "599997");
    Plugin::LuaInstance::setRunTimeLimit(0.0);
    const char* loops[] = {
        "local n = 0\nwhile true do\n  n = n + 1\nend\n",
        "local n = 0\nfor i = 1, 1e300 do\n  n = n + i % 7\nend\n",
        "local function f(n)\n  return n + 1\nend\nlocal n = 0\nwhile true do n = f(n) end\n",
        "local n = 0\nwhile true do\n  n = n + obj.rand(0, 9)\nend\n",
        "error = nil\nlocal n = 0\nwhile true do\n  n = n + 1\nend\n",
    };
    for (const char* body : loops) {
        const std::string result = run(*effect, body);
        // The message names a line of the loop: `[string "..."]:N: ...`.
        EXPECT_TRUE(std::regex_search(result, std::regex(std::string("\\]:[2-5]: ") +
                                                         Plugin::LuaInstance::RunTimeExceeded)))
            << body << " -> " << result;
    }
    Plugin::LuaInstance::setRunTimeLimit(Plugin::LuaInstance::DefaultRunTimeLimit);
    EXPECT_EQ(run(*effect, "mes('again')"), "again");
}

// A script whose memory keeps growing ends with Lua's memory error once its
// state reaches the cap: the state never holds more than the cap, the error
// is the script's error, and the engine runs the next script in a fresh
// state (the failed one kept its data in a global). The free-standing
// expressions of the number fields are capped the same way.
TEST_P(ScriptRun, ScriptsRunningOutOfMemoryStopAtTheCap)
{
    constexpr int capMegabytes = 16;
    Plugin::ScriptService& scripts = services.scripts.service();
    struct CapScope {
        Plugin::ScriptService& scripts;
        ~CapScope() { scripts.setMemoryLimit(Plugin::LuaMemoryCap::DefaultMegabytes); }
    } scope{scripts};
    scripts.setMemoryLimit(capMegabytes);
    auto effect = makeEffect("");
    // 2^28 bytes at the end: far past the cap, small enough to finish without one.
    const std::string growth = "big = {} local s = 'x' for i = 1, 28 do s = s .. s big[#big + 1] = s end";

    const std::string caught = run(*effect, "local ok, e = pcall(function() " + growth + " end) "
                                            "mes(tostring(e) .. ' ' .. collectgarbage('count'))");
    const size_t space = caught.rfind(' ');
    ASSERT_NE(space, std::string::npos) << caught;
    EXPECT_EQ(caught.substr(0, space), "not enough memory");
    EXPECT_LE(std::stod(caught.substr(space + 1)), capMegabytes * 1024.0);

    EXPECT_EQ(run(*effect, growth + " mes('grown')"), "error: not enough memory");
    EXPECT_TRUE(log.has("SCRIPT|test script|not enough memory")) << log.text();
    EXPECT_EQ(run(*effect, "mes(type(big) .. ' ' .. string.rep('a', 3))"), "nil aaa");

    Plugin::ScriptPlugin& engine = *scripts.findScriptPlugin(GetParam());
    EXPECT_THROW(engine.executeScript("local s = 'x' for i = 1, 28 do s = s .. s end return 1"), std::runtime_error);
    EXPECT_EQ(engine.executeScript("return 1+2*3"), 7.0);
}

// A script that waits for another thread (the audio worker) lets go of
// every level of the global Lua lock it holds while it waits, so that the
// other thread can run scripts, and holds them all again afterwards.
TEST_P(ScriptRun, WaitsReleaseTheWholeLuaLock)
{
    auto effect = makeEffect("");
    auto outer = Plugin::LuaInstance::createEffectInstance(*effect->resource()->engine, *effect, context);
    auto inner = Plugin::LuaInstance::createEffectInstance(*effect->resource()->engine, *effect, context);
    Plugin::LuaLock& lock = services.scripts.service().luaLock();
    const auto othersCanLock = [&]() {
        bool taken = false;
        std::thread other([&]() {
            taken = lock.try_lock();
            if (taken)
                lock.unlock();
        });
        other.join();
        return taken;
    };
    EXPECT_FALSE(othersCanLock());
    bool tookDuringWait = false;
    Plugin::LuaInstance::waitWithoutLuaLock([&]() { tookDuringWait = othersCanLock(); });
    EXPECT_TRUE(tookDuringWait);
    EXPECT_FALSE(othersCanLock());
    EXPECT_THROW(Plugin::LuaInstance::waitWithoutLuaLock([]() { throw std::runtime_error("wait failed"); }),
                 std::runtime_error);
    EXPECT_FALSE(othersCanLock());
    inner.reset();
    EXPECT_FALSE(othersCanLock());
    outer.reset();
    EXPECT_TRUE(othersCanLock());
}

// getaudio refuses a first argument it could not store into, and gives
// nothing for a size below 1 or a sound that cannot be read.
TEST_P(ScriptRun, AudioReadsWithoutSoundGiveNothing)
{
    auto effect = makeEffect("");
    EXPECT_EQ(run(*effect, "mes(select('#', obj.getaudio(nil, 'missing.wav', 'pcm', 0)))"), "0");
    EXPECT_EQ(run(*effect, "mes(select('#', obj.getaudio({}, 'missing.wav', 'spectrum')))"), "0");
    const std::string refused = run(*effect, "obj.getaudio(5, 'missing.wav', 'pcm', 10)");
    EXPECT_NE(refused.find("table or nil expected"), std::string::npos) << refused;
}

TEST(LuaLiteral, QuotedStringsReadBackExactly)
{
    EXPECT_EQ(Plugin::quoteLuaString(std::string("a\"\\\n\r\x00" "1\x7f", 8)), "\"a\\\"\\\\\\010\\013\\0001\\127\"");
    EXPECT_EQ(Plugin::canonicalNumberList("1, 2.5,x,4"), "1,2.5");
    EXPECT_EQ(Plugin::canonicalLuaLiteral("{a = 1, [2] = 'x'; true}").value_or("refused"),
              "{[\"a\"]=1,[2]=\"x\",true,}");
    EXPECT_FALSE(Plugin::canonicalLuaLiteral(std::string(40, '{') + std::string(40, '}')).has_value());
    EXPECT_FALSE(Plugin::canonicalLuaLiteral("x").has_value());
    EXPECT_FALSE(Plugin::canonicalLuaLiteral("'open").has_value());
}

} // namespace
