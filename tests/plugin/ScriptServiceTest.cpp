/*
 * Exercises the registry of script engines: lookup by key, registration, loading of libraries on
 * demand, and the memory limit read from the settings. Small engine types stand for one failure
 * each, at construction, at library loading or at symbol lookup. Most tests make their own service
 * through ScriptServiceScope, so engines registered in one test are not meant for the next; the
 * last test builds the settings and the service directly.
 */
#include "plugin/LuaScript.h"
#include "plugin/ScriptService.h"
#include "system/GlobalSetting.h"
#include "system/Singleton.h"
#include "support/ErrorText.h"
#include "support/LogLines.h"
#include "LuaTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Throws after its base is built, so registration fails while the engine object is being made.
struct FailingEngine : Plugin::ScriptPlugin {
    FailingEngine() : ScriptPlugin(L"Failing", "failing", L"failing.dll")
    {
        throw std::runtime_error("engine refused");
    }
};

// Shares the key "lua" with the engine registered by the service, to provoke a duplicate.
struct SecondLua : Plugin::LuaBase {
    SecondLua() : LuaBase(L"Second", "lua", L"lua.dll") {}
};

// Constructing it succeeds although no such library is expected to exist; the failure comes when a
// state is first asked for.
struct NoLibrary : Plugin::LuaBase {
    NoLibrary() : LuaBase(L"NoLibrary", "nolib", L"plomer2-no-such-lua.dll") {}
};

// Names the C math library, which can be loaded but has no Lua functions, so the failure comes one
// step later than with NoLibrary.
struct NotLua : Plugin::LuaBase {
    NotLua() : LuaBase(L"NotLua", "notlua", L"libm.so.6") {}
};

TEST(ScriptService, FindsEnginesByExactKey)
{
    ::Test::ScriptServiceScope scripts;
    Plugin::ScriptService& service = scripts.service();
    auto byDefault = service.findScriptPlugin(nullptr);
    EXPECT_EQ(byDefault, service.findScriptPlugin("luaJIT"));
    EXPECT_EQ(byDefault.get(), service.defaultScriptPlugin());
    EXPECT_EQ(byDefault->name(), L"LuaJIT2.1");
    EXPECT_EQ(byDefault->libraryFile(), L"luaJIT.dll");
    auto lua = service.findScriptPlugin("lua");
    EXPECT_EQ(lua->name(), L"Lua5.1.4");
    EXPECT_EQ(lua->libraryFile(), L"lua.dll");
    // A different case, an empty key and a mere beginning in common must all miss. The empty key
    // does not select the default; only a null pointer does.
    for (const char* key : {"LuaJIT", "", "lua5"}) {
        std::string text = ::Test::errorText([&] { service.findScriptPlugin(key); });
        EXPECT_EQ(text.rfind("not found script plugin.", 0), 0u) << key;
        EXPECT_NE(text.find(std::string("[Note]\n") + key + "\n"), std::string::npos) << text;
        EXPECT_NE(text.find("Plugin::ScriptService::findScriptPlugin()"), std::string::npos);
    }
}

TEST(ScriptService, RegisteringLoadsNoLibrary)
{
    ::Test::LogLines log;
    ::Test::ScriptServiceScope scripts;
    // The log is opened before the service scope, because the registration messages checked below
    // are written while that scope is set up.
    EXPECT_FALSE(scripts.engine("lua").module().isLoaded());
    EXPECT_FALSE(scripts.engine("luaJIT").module().isLoaded());
    EXPECT_TRUE(log.has("INFO|Plugin::ScriptService::registerPlugin|register script plugin [Lua5.1.4]"));
    EXPECT_TRUE(log.has("INFO|Plugin::ScriptService::registerPlugin|register script plugin [LuaJIT2.1]"));
    for (const auto& line : log.lines)
        EXPECT_EQ(line.find("load script module"), std::string::npos) << line;
}

TEST(ScriptService, FailedRegistrationIsShownAndLeavesTheKeyOut)
{
    ::Test::ScriptServiceScope scripts;
    ::Test::LogLines log;
    // The exception must not leave this call: it is reported in an error dialog, and the key stays
    // unknown afterwards.
    scripts.service().registerPlugin<FailingEngine>();
    bool shown = false;
    for (const auto& line : log.lines)
        shown |= line.find("show error dialog.\nスクリプトエンジンの登録に失敗しました[") != std::string::npos &&
                 line.find("FailingEngine]\n\nengine refused") != std::string::npos;
    EXPECT_TRUE(shown);
    EXPECT_NE(::Test::errorText([&] { scripts.service().findScriptPlugin("failing"); }).find("not found script plugin."),
              std::string::npos);
}

TEST(ScriptService, FirstEngineOfAKeyStays)
{
    ::Test::ScriptServiceScope scripts;
    auto before = scripts.service().findScriptPlugin("lua");
    scripts.service().registerPlugin<SecondLua>();
    // Comparing the pointers shows that the same engine object is kept, not just one with the same
    // key.
    EXPECT_EQ(scripts.service().findScriptPlugin("lua"), before);
}

TEST(ScriptService, ExecuteCalcUsesTheDefaultEngine)
{
    ::Test::ScriptServiceScope scripts;
    // Evaluates to 3 * 3 / 2 = 4.5. The run loads the default engine's library and leaves the
    // other one unloaded, as the next two checks show.
    EXPECT_DOUBLE_EQ(scripts.service().executeCalc("return (1+2)*3/2"), 4.5);
    EXPECT_TRUE(scripts.engine("luaJIT").module().isLoaded());
    EXPECT_FALSE(scripts.engine("lua").module().isLoaded());
    EXPECT_EQ(::Test::errorText([&] { scripts.service().executeCalc("return 1+"); }), "loadstring failed");
}

TEST(ScriptService, BaseEngineCannotRunScripts)
{
    struct Bare : Plugin::ScriptPlugin {
        Bare() : ScriptPlugin(L"Bare", "bare", L"") {}
    } bare;
    // A plugin that does not override executeScript() gets the base's error rather than a silent
    // success.
    EXPECT_EQ(::Test::errorText([&] { bare.executeScript("return 1"); }).rfind("not implement.", 0), 0u);
}

TEST(ScriptService, MissingLibraryFailsOnlyTheStateThatNeedsIt)
{
    ::Test::ScriptServiceScope scripts;
    scripts.service().registerPlugin<NoLibrary>();
    auto& engine = scripts.engine("nolib");
    std::string text = ::Test::errorText([&] { engine.createLuaState(); });
    EXPECT_EQ(text.rfind("LoadLibraryW() failed.", 0), 0u) << text;
    EXPECT_NE(text.find("plomer2-no-such-lua.dll"), std::string::npos) << text;
    EXPECT_NE(text.find("Plugin::LuaModule::loadModule()"), std::string::npos);
    // A failed creation must leave the engine's counters as they were, with no state counted as in
    // use or kept in the pool.
    EXPECT_EQ(engine.depth(), 0);
    EXPECT_EQ(engine.poolSize(), 0u);
    EXPECT_NE(::Test::errorText([&] { engine.executeScript("return 1"); }).find("LoadLibraryW"), std::string::npos);
    EXPECT_NE(::Test::errorText([&] { engine.createLuaStateRestricted(); }).find("LoadLibraryW"), std::string::npos);
}

TEST(ScriptService, LibraryWithoutLuaFailsEveryTimeWithTheMissingName)
{
    ::Test::ScriptServiceScope scripts;
    scripts.service().registerPlugin<NotLua>();
    auto& engine = scripts.engine("notlua");
    // The second round shows that the first failure left no half-filled module behind: it must
    // fail with the same missing name, not pass as loaded.
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::string text = ::Test::errorText([&] { engine.createLuaState(); });
        EXPECT_EQ(text.rfind("GetProcAddress() failed.", 0), 0u) << text;
        EXPECT_NE(text.find("luaL_checknumber"), std::string::npos) << text;
        EXPECT_FALSE(engine.module().isLoaded());
        EXPECT_EQ(engine.module().lua_pcall, nullptr);
        EXPECT_EQ(engine.poolSize(), 0u);
    }
}

} // namespace

// The memory cap of the Lua states comes from "MemoryLimit" (megabytes) of
// the section "Script"; a value below 1 gives the default of 1 GiB, and the
// value in use is written back when the service goes.
TEST(ScriptService, MemoryLimitComesFromTheScriptSection)
{
    // Made first so that it outlives each service below, which writes its limit back into these
    // settings when it is destroyed.
    System::Singleton<System::GlobalSetting> global;
    System::IniFile& file = System::GlobalSetting::get();
    const struct {
        const char* text;
        int megabytes;
    } cases[] = {{"8", 8}, {"0", 1024}, {"-3", 1024}, {"broken", 1024}};
    for (const auto& c : cases) {
        file.getOrCreateValue("Script", "MemoryLimit").text = c.text;
        {
            // The inner block ends the service before the text is checked, since the value is
            // written back only then.
            System::Singleton<Plugin::ScriptService> scope;
            EXPECT_EQ(Plugin::ScriptService::instance()->memoryLimit(), c.megabytes) << c.text;
            // Megabytes become bytes by a shift of 20 bits: 8 gives 8388608, and 1024 gives 1 GiB.
            EXPECT_EQ(Plugin::LuaMemoryCap::limit(), size_t(c.megabytes) << 20) << c.text;
        }
        EXPECT_EQ(file.getOrCreateValue("Script", "MemoryLimit").text, std::to_string(c.megabytes)) << c.text;
    }
    // The cap is static and not tied to a service object, so it is set explicitly here instead of
    // keeping the last case's value.
    Plugin::LuaMemoryCap::setLimit(0);
}
