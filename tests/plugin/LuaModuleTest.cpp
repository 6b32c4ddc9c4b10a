/*
 * Loads the library named by each parameter through LuaModule, calls some of the resolved pointers
 * on a real state and frees the library again; further tests check the order of the entry names
 * and two loads that must fail. The success case is one sequence on one module: the log is emptied
 * before the second load and the second free, so an empty log afterwards shows that the repeat did
 * no new work.
 */
#include "plugin/LuaModule.h"
#include "support/ErrorText.h"
#include "support/LogLines.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class LuaModuleLoad : public ::testing::TestWithParam<const wchar_t*> {};

TEST_P(LuaModuleLoad, TakesAll45EntryPointsOnceAndFreesThem)
{
    ::Test::LogLines log;
    Plugin::LuaModule module;
    module.loadModule(GetParam());
    ASSERT_TRUE(module.isLoaded());
    // The std::wstring on one side makes this compare characters; two plain wide pointers would
    // compare addresses.
    const std::string name = GetParam() == std::wstring(L"lua.dll") ? "lua.dll" : "luaJIT.dll";
    EXPECT_EQ(log.lines, std::vector<std::string>{"INFO|Plugin::LuaModule::loadModule|load script module [" + name + "]"});

    // Every pointer is set: spot checks through a real state.
    lua_State* L = module.luaL_newstate();
    ASSERT_NE(L, nullptr);
    module.luaL_openlibs(L);
    ASSERT_EQ(module.luaL_loadstring(L, "return 6*7, 'x'"), 0);
    ASSERT_EQ(module.lua_pcall(L, 0, 2, 0), 0);
    EXPECT_EQ(module.lua_gettop(L), 2);
    EXPECT_EQ(module.lua_tointeger(L, 1), 42);
    EXPECT_STREQ(module.lua_tolstring(L, 2, nullptr), "x");
    module.lua_close(L);

    log.lines.clear();
    module.loadModule(GetParam());
    EXPECT_TRUE(log.lines.empty());

    module.freeModule();
    EXPECT_FALSE(module.isLoaded());
    EXPECT_EQ(module.lua_pushcclosure, nullptr);
    EXPECT_EQ(module.luaL_argerror, nullptr);
    EXPECT_TRUE(log.has("INFO|Plugin::LuaModule::freeModule|free script module"));
    log.lines.clear();
    module.freeModule();
    EXPECT_TRUE(log.lines.empty());
}

INSTANTIATE_TEST_SUITE_P(BothRunTimes, LuaModuleLoad, ::testing::Values(L"lua.dll", L"luaJIT.dll"));

TEST(LuaModule, EntryNamesInMemberOrder)
{
    // An entry added or removed in the middle of the table shifts the later names, which the
    // checks at 39 and 44 would notice.
    EXPECT_STREQ(Plugin::LuaModule::entryNames[0], "luaL_checknumber");
    EXPECT_STREQ(Plugin::LuaModule::entryNames[3], "lua_pcall");
    EXPECT_STREQ(Plugin::LuaModule::entryNames[39], "luaopen_base");
    EXPECT_STREQ(Plugin::LuaModule::entryNames[44], "lua_call");
}

TEST(LuaModule, MissingLibraryCarriesTheLoaderText)
{
    Plugin::LuaModule module;
    std::string text = ::Test::errorText([&] { module.loadModule(L"plomer2-missing.dll"); });
    EXPECT_EQ(text.rfind("LoadLibraryW() failed.\n\n[Note]\nHRESULT: 0x8007007E\nplomer2-missing.dll: cannot open", 0), 0u)
        << text;
    EXPECT_NE(text.find("[Place]\nPlugin::LuaModule::loadModule()"), std::string::npos);
    EXPECT_FALSE(module.isLoaded());
}

TEST(LuaModule, MissingEntryPointUnloadsAgain)
{
    Plugin::LuaModule module;
    // This library loads but exports no Lua functions, so the lookup fails at entry 0,
    // luaL_checknumber, after the load itself has succeeded.
    std::string text = ::Test::errorText([&] { module.loadModule(L"libm.so.6"); });
    EXPECT_EQ(text.rfind("GetProcAddress() failed.\n\n[Note]\nHRESULT: 0x8007007F\n", 0), 0u) << text;
    EXPECT_NE(text.find("undefined symbol: luaL_checknumber"), std::string::npos) << text;
    EXPECT_FALSE(module.isLoaded());
    EXPECT_EQ(module.luaL_checknumber, nullptr);
}

} // namespace
