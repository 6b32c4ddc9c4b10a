#include "plugin/LuaBase.h"
#include "plugin/LuaGuard.h"
#include "plugin/ScriptService.h"
#include "support/ErrorText.h"
#include "support/LogLines.h"
#include "sync/Event.h"
#include "LuaTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <stdexcept>
#include <thread>

namespace {

// The engine the test API functions below run in; set by each test.
Plugin::LuaBase* testEngine = nullptr;
int depthAtFailure = -1;

// Runs `return debug_print(n - 1)` in the next pooled state until n is 0,
// then returns the depth reached.
int nestedRun(lua_State* L)
{
    const Plugin::LuaModule& lua = testEngine->module();
    const Plugin::Lua::Integer n = lua.luaL_checkinteger(L, 1);
    if (n <= 0) {
        lua.lua_pushinteger(L, testEngine->depth());
        return 1;
    }
    lua_State* nested = nullptr;
    try {
        nested = testEngine->createLuaState();
    } catch (...) {
        depthAtFailure = testEngine->depth();
        throw;
    }
    struct Release {
        ~Release() { testEngine->releaseLuaState(); }
    } release;
    const std::string text = "return debug_print(" + std::to_string(n - 1) + ")";
    lua.lua_settop(nested, 0);
    if (lua.luaL_loadstring(nested, text.c_str()) != 0 ||
        Plugin::protectedCall(lua, nested, 0, 1, 0, "pcall", "Test::nestedRun") != 0)
        throw std::runtime_error("nested run failed");
    lua.lua_pushinteger(L, lua.lua_tointeger(nested, -1));
    lua.lua_settop(nested, 0);
    return 1;
}

int throwingFunction(lua_State*)
{
    throw std::runtime_error("boom from the api");
}

// Registered bare, without luaFunction<>, so that its exception unwinds
// through the Lua library's own frames.
int crossingFunction(lua_State*)
{
    throw std::runtime_error("crossing the lua frames");
}

// A script mistake reported the usual way.
int scriptMistake(lua_State* L)
{
    return testEngine->module().luaL_error(L, "bad argument %d", 7);
}

int faultingFunction(lua_State*)
{
    volatile uintptr_t address = 16;
    *reinterpret_cast<volatile int*>(address) = 1;
    return 0;
}

// Checks, while a script runs, that the global lock is held against other
// threads and taken again on this one.
int lockProbe(lua_State* L)
{
    const Plugin::LuaModule& lua = testEngine->module();
    Plugin::LuaLock& lock = Plugin::ScriptService::instance()->luaLock();
    const bool otherThreadGotIt = std::async(std::launch::async, [&] {
                                      if (!lock.try_lock())
                                          return false;
                                      lock.unlock();
                                      return true;
                                  }).get();
    const double nested = testEngine->executeScript("return 20 + 1");
    lua.lua_pushboolean(L, otherThreadGotIt ? 1 : 0);
    lua.lua_pushnumber(L, nested);
    return 2;
}

class LuaHost : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        engine = &scripts.engine(GetParam());
        testEngine = engine;
        depthAtFailure = -1;
        auto& functions = scripts.service().luaFunctions();
        functions.define("debug_print", &Plugin::luaFunction<&nestedRun>);
        functions.define("mes", &Plugin::luaFunction<&throwingFunction>);
        functions.define("rand", &Plugin::luaFunction<&faultingFunction>);
        functions.define("RGB", &Plugin::luaFunction<&lockProbe>);
        functions.define("HSV", &Plugin::luaFunction<&scriptMistake>);
    }
    void TearDown() override { testEngine = nullptr; }

    ::Test::ScriptServiceScope scripts;
    Plugin::LuaBase* engine = nullptr;
};

TEST_P(LuaHost, ExecuteScriptEvaluatesWithoutLibraries)
{
    EXPECT_DOUBLE_EQ(engine->executeScript("return 1+2*3"), 7);
    EXPECT_DOUBLE_EQ(engine->executeScript("return"), 0);
    EXPECT_DOUBLE_EQ(engine->executeScript("return 'text'"), 0);
    EXPECT_DOUBLE_EQ(engine->executeScript("return 2^10, 5"), 1024);
    EXPECT_EQ(::Test::errorText([&] { engine->executeScript("return math.pi"); }), "pcall failed");
    EXPECT_EQ(::Test::errorText([&] { engine->executeScript("return 1+"); }), "loadstring failed");
    EXPECT_EQ(::Test::errorText([&] { engine->executeScript("return obj"); }), "(no exception)");
    // The immediate state keeps its globals.
    engine->executeScript("x = 5");
    EXPECT_DOUBLE_EQ(engine->executeScript("return x * 2"), 10);
    EXPECT_EQ(engine->poolSize(), 0u);
}

// An expression typed into a number field that never ends stops with
// "pcall failed" instead of freezing the window, also one whose every
// instruction works through a string of megabytes (a budget of
// instructions would last hours there); the next one works.
TEST_P(LuaHost, AnEndlessExpressionStops)
{
    const std::string doubled = "local s = 'a' for i = 1, 23 do s = s .. s end local b = s .. 'b' ";
    const std::string expressions[] = {
        "return (function() while true do end end)()",
        "return (function() " + doubled + "while true do local t = s .. 'x' end end)()",
        "return (function() " + doubled + "while true do if s < b then end end end)()",
    };
    for (const std::string& expression : expressions) {
        auto endless = std::async(std::launch::async, [&] {
            return ::Test::errorText([&] { engine->executeScript(expression); });
        });
        if (endless.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
            std::fprintf(stderr, "FAILED: the endless expression never stopped: %s\n", expression.c_str());
            std::_Exit(EXIT_FAILURE);
        }
        EXPECT_EQ(endless.get(), "pcall failed") << expression;
        EXPECT_DOUBLE_EQ(engine->executeScript("return 1+2*3"), 7);
    }
    // Long but finite work within the budget still runs.
    EXPECT_DOUBLE_EQ(engine->executeScript("return (function() local n = 0 for i = 1, 100000 do n = n + 1 end "
                                           "return n end)()"),
                     100000);
}

TEST_P(LuaHost, PooledStatesHaveEveryLibraryAndTheApiTables)
{
    lua_State* L = engine->createLuaState();
    for (const char* library : {"io", "os", "package", "debug", "math", "string", "table", "coroutine", "obj"})
        EXPECT_EQ(::Test::typeOf(*engine, L, library), "table") << library;
    EXPECT_EQ(::Test::typeOf(*engine, L, "debug_print"), "function");
    EXPECT_EQ(::Test::typeOf(*engine, L, "obj.mes"), "function");
    EXPECT_EQ(::Test::typeOf(*engine, L, "obj.debug_print"), "nil");
    EXPECT_EQ(::Test::typeOf(*engine, L, "obj.getpoint"), "nil");
    engine->releaseLuaState();
}

TEST_P(LuaHost, RestrictedStatesAreFreshAndSmall)
{
    for (int run = 0; run < 2; ++run) {
        lua_State* L = engine->createLuaStateRestricted();
        for (const char* library : {"math", "string", "table", "obj"})
            EXPECT_EQ(::Test::typeOf(*engine, L, library), "table") << library;
        // Without the script functions given (none here), there are no
        // loaders that keep to source text, and so no loaders.
        for (const char* absent : {"io", "os", "package", "require", "debug", "dofile", "loadfile", "newproxy",
                                   "collectgarbage", "loadstring", "load", "string.dump"})
            EXPECT_EQ(::Test::typeOf(*engine, L, absent), "nil") << absent;
        EXPECT_EQ(::Test::typeOf(*engine, L, "debug_print"), "function");
        EXPECT_EQ(::Test::typeOf(*engine, L, "leftOver"), "nil");
        EXPECT_EQ(::Test::runChunk(*engine, L, "leftOver = 1"), "");
        engine->closeLuaStateRestricted(L);
    }
    EXPECT_EQ(engine->depth(), 0);
    EXPECT_EQ(engine->poolSize(), 0u);
}

TEST_P(LuaHost, GlobalsPersistPerDepth)
{
    lua_State* first = engine->createLuaState();
    EXPECT_EQ(::Test::runChunk(*engine, first, "shared = 11"), "");
    lua_State* second = engine->createLuaState();
    EXPECT_NE(first, second);
    EXPECT_EQ(::Test::typeOf(*engine, second, "shared"), "nil");
    engine->releaseLuaState();
    engine->releaseLuaState();

    EXPECT_EQ(engine->createLuaState(), first);
    EXPECT_DOUBLE_EQ(::Test::numberOf(*engine, first, "shared"), 11);
    lua_State* restricted = engine->createLuaStateRestricted();
    EXPECT_EQ(::Test::typeOf(*engine, restricted, "shared"), "nil");
    engine->closeLuaStateRestricted(restricted);
    engine->releaseLuaState();
    EXPECT_EQ(engine->poolSize(), 2u);
}

// Each thread counts its own depth and never gets a state that a run on
// another thread holds.
TEST_P(LuaHost, TwoThreadsNeverShareAPooledState)
{
    lua_State* mine = engine->createLuaState();
    lua_State* theirs = nullptr;
    int theirDepth = 0;
    Sync::Event taken, done;
    std::thread other([&] {
        theirs = engine->createLuaState();
        theirDepth = engine->depth();
        taken.set();
        done.wait();
        engine->releaseLuaState();
    });
    taken.wait();
    EXPECT_NE(theirs, mine);
    EXPECT_EQ(theirDepth, 1);
    EXPECT_EQ(engine->depth(), 1);

    // The main thread's runs come and go while the other run holds its state.
    engine->releaseLuaState();
    EXPECT_EQ(engine->depth(), 0);
    EXPECT_EQ(engine->createLuaState(), mine);
    lua_State* nested = engine->createLuaState();
    EXPECT_NE(nested, theirs);
    EXPECT_NE(nested, mine);
    EXPECT_EQ(engine->depth(), 2);
    engine->releaseLuaState();
    engine->releaseLuaState();

    done.set();
    other.join();
    EXPECT_EQ(engine->depth(), 0);
    EXPECT_EQ(engine->poolSize(), 3u);
}

TEST_P(LuaHost, FourDepthsThenTheLimit)
{
    for (int i = 0; i < 4; ++i)
        engine->createLuaState();
    EXPECT_EQ(engine->depth(), 4);
    std::string text = ::Test::errorText([&] { engine->createLuaState(); });
    EXPECT_EQ(text.rfind("lua recursive call limit exceeded.", 0), 0u) << text;
    EXPECT_NE(text.find("Plugin::LuaBase::createLuaState()"), std::string::npos);
    EXPECT_EQ(engine->depth(), 4);
    EXPECT_EQ(engine->poolSize(), 4u);
    for (int i = 0; i < 4; ++i)
        engine->releaseLuaState();
    EXPECT_EQ(engine->depth(), 0);
}

TEST_P(LuaHost, NestedRunsThroughTheApi)
{
    lua_State* L = engine->createLuaState();
    EXPECT_DOUBLE_EQ(::Test::numberOf(*engine, L, "debug_print(3)"), 4);
    EXPECT_EQ(engine->depth(), 1);

    ::Test::LogLines log;
    std::string text = ::Test::errorText([&] { ::Test::runChunk(*engine, L, "return debug_print(4)"); });
    EXPECT_EQ(text.rfind("pcall() structured exception", 0), 0u) << text;
    EXPECT_NE(text.find("[Place]\nTest::runChunk()"), std::string::npos) << text;
    EXPECT_EQ(depthAtFailure, 4);
    bool limitLogged = false;
    for (const auto& line : log.lines)
        limitLogged |= line.find("lua recursive call limit exceeded.") != std::string::npos;
    EXPECT_TRUE(limitLogged);
    // Every inner run gave its state back; the outer one still holds its own.
    EXPECT_EQ(engine->depth(), 1);
    EXPECT_EQ(::Test::runChunk(*engine, L, "x = 1"), "");
    engine->releaseLuaState();
}

TEST_P(LuaHost, ApiExceptionBecomesTheStructuredError)
{
    lua_State* L = engine->createLuaState();
    ::Test::LogLines log;
    for (const char* script : {"mes('x')", "local ok = pcall(obj.mes) return 5"}) {
        std::string text = ::Test::errorText([&] { ::Test::runChunk(*engine, L, script); });
        EXPECT_EQ(text.rfind("pcall() structured exception\n\n[Note]\nCode: 0xE06D7363", 0), 0u) << text;
        EXPECT_NE(text.find("Module: test_plugin"), std::string::npos) << text;
    }
    EXPECT_TRUE(log.has("ERROR|Test::runChunk|boom from the api"));
    // The state is sound afterwards.
    EXPECT_DOUBLE_EQ(::Test::numberOf(*engine, L, "3 + 4"), 7);
    engine->releaseLuaState();
}

// LuaJIT catches an exception that reaches its frames at the nearest pcall
// and turns it into the error "C++ exception", releasing the exception
// object; Lua 5.1 lets it pass by its frames and the state is left in the
// middle of a call. Either way the call ends, nothing of the exceptions
// stays allocated (the leak checker of sanitized builds sees every run) and
// the engine can go on with a sound state.
TEST_P(LuaHost, ExceptionCrossingTheLuaFramesEndsTheCallAndIsReleased)
{
    constexpr int runs = 50;
    scripts.service().luaFunctions().define("OR", &crossingFunction);
    const bool luaJit = std::string(GetParam()) == "luaJIT";
    ::Test::LogLines log;
    const Plugin::LuaModule& lua = engine->module();
    for (int run = 0; run < runs; ++run) {
        lua_State* L = engine->createLuaState();
        ASSERT_EQ(lua.luaL_loadstring(L, run % 2 ? "OR()" : "local ok = pcall(OR) assert(not ok) OR()"), 0);
        bool damaged = false;
        int result = 0;
        const std::string text = ::Test::errorText(
            [&] { result = Plugin::protectedCall(lua, L, 0, 0, 0, "pcall", "Test::crossing", &damaged); });
        if (luaJit) {
            EXPECT_EQ(text, "(no exception)");
            EXPECT_NE(result, 0);
            EXPECT_STREQ(lua.lua_tolstring(L, -1, nullptr), "C++ exception");
            EXPECT_FALSE(damaged);
            lua.lua_settop(L, 0);
        } else {
            EXPECT_EQ(text.rfind("pcall() structured exception\n\n[Note]\nCode: 0xE06D7363", 0), 0u) << text;
            EXPECT_TRUE(damaged);
            engine->abandonLuaState(L);
        }
        engine->releaseLuaState();
    }
    if (!luaJit) {
        EXPECT_TRUE(log.has("ERROR|Test::crossing|crossing the lua frames"));
    }
    lua_State* L = engine->createLuaState();
    EXPECT_DOUBLE_EQ(::Test::numberOf(*engine, L, "3 + 4"), 7);
    engine->releaseLuaState();
}

TEST_P(LuaHost, ScriptErrorsOfApiFunctionsStayLuaErrors)
{
    lua_State* L = engine->createLuaState();
    EXPECT_EQ(::Test::runChunk(*engine, L, "HSV()"), "[string \"HSV()\"]:1: bad argument 7");
    EXPECT_DOUBLE_EQ(::Test::numberOf(*engine, L, "select('#', pcall(HSV)) + 40"), 42);
    engine->releaseLuaState();
}

TEST_P(LuaHost, FaultInsideTheCallIsCaughtAndTheStateReplaced)
{
    lua_State* L = engine->createLuaState();
    EXPECT_EQ(::Test::runChunk(*engine, L, "before = 1"), "");
    const Plugin::LuaModule& lua = engine->module();
    ASSERT_EQ(lua.luaL_loadstring(L, "rand()"), 0);
    bool damaged = false;
    std::string text =
        ::Test::errorText([&] { Plugin::protectedCall(lua, L, 0, 0, 0, "pcall", "Test::fault", &damaged); });
    EXPECT_EQ(text.rfind("pcall() structured exception\n\n[Note]\nCode: 0xC0000005", 0), 0u) << text;
    EXPECT_TRUE(damaged);
    engine->abandonLuaState(L);
    engine->releaseLuaState();

    lua_State* fresh = engine->createLuaState();
    EXPECT_NE(fresh, L);
    EXPECT_EQ(::Test::typeOf(*engine, fresh, "before"), "nil");
    EXPECT_DOUBLE_EQ(::Test::numberOf(*engine, fresh, "2 * 21"), 42);
    engine->releaseLuaState();
}

TEST_P(LuaHost, LockHeldForTheWholeRunAndTakenAgainOnTheSameThread)
{
    // As a script instance does: the lock from taking the state to giving it back.
    std::lock_guard lock(scripts.service().luaLock());
    lua_State* L = engine->createLuaState();
    ASSERT_EQ(::Test::runChunk(*engine, L, "return RGB()", 2), "");
    EXPECT_EQ(engine->module().lua_toboolean(L, 1), 0);
    EXPECT_DOUBLE_EQ(engine->module().lua_tonumber(L, 2), 21);
    engine->releaseLuaState();
}

TEST_P(LuaHost, TwoThreadsShareOneImmediateStateSafely)
{
    constexpr int runs = 300;
    auto work = [&] {
        for (int i = 0; i < runs; ++i)
            engine->executeScript("n = (n or 0) + 1 local t = {} for k = 1, 20 do t[k] = k end return n");
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_DOUBLE_EQ(engine->executeScript("return n"), 2 * runs);
}

INSTANTIATE_TEST_SUITE_P(BothRunTimes, LuaHost, ::testing::Values("lua", "luaJIT"));

TEST(LuaHostLifetime, EngineClosesItsStatesAndFreesItsLibrary)
{
    ::Test::LogLines log;
    {
        ::Test::ScriptServiceScope scripts;
        auto& engine = scripts.engine("lua");
        engine.createLuaState();
        engine.releaseLuaState();
        engine.executeScript("return 1");
    }
    EXPECT_TRUE(log.has("INFO|Plugin::LuaModule::freeModule|free script module"));
    EXPECT_TRUE(log.has("INFO|Plugin::LuaModule::loadModule|load script module [lua.dll]"));
}

} // namespace
