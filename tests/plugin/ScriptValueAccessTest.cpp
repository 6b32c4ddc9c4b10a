#include "plugin/ScriptValueAccess.h"

#include "LuaTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

class ScriptValueAccess : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        engine = &scripts.engine(GetParam());
        L = engine->createLuaState();
    }
    void TearDown() override { engine->releaseLuaState(); }

    ::Test::ScriptServiceScope scripts;
    Plugin::LuaBase* engine = nullptr;
    lua_State* L = nullptr;
};

INSTANTIATE_TEST_SUITE_P(BothRunTimes, ScriptValueAccess, ::testing::Values("lua", "luaJIT"));

// Outside any protected call, where a metamethod's error would end the
// process: reads and writes see the table's own contents only, a value
// that is no table reads as nil and takes nothing, and the stack is left
// as each operation says.
TEST_P(ScriptValueAccess, ReadsAndWritesRawAndRunNoScriptCode)
{
    const Plugin::LuaModule& lua = engine->module();
    ASSERT_EQ(::Test::runChunk(*engine, L,
                               "local F = function() error('boom') end "
                               "t = setmetatable({own = 7, [2] = 8}, {__index = F, __newindex = F}) "
                               "setmetatable(_G, {__index = F, __newindex = F})"),
              "");
    const Plugin::ScriptValueAccess access(lua, L);
    access.getField(Plugin::Lua::globalsIndex, "t");
    ASSERT_TRUE(access.isTable(-1));
    EXPECT_EQ(access.fieldNumber(-1, "own"), 7);
    EXPECT_EQ(access.fieldNumber(-1, "absent"), 0);
    lua.lua_pushnumber(L, 5);
    access.setField(-2, "absent");
    EXPECT_EQ(access.fieldNumber(-1, "absent"), 5);
    access.getElement(-1, 2);
    EXPECT_EQ(lua.lua_tonumber(L, -1), 8);
    lua.lua_pushnumber(L, 9);
    access.setElement(-3, 3);
    access.getElement(-2, 3);
    EXPECT_EQ(lua.lua_tonumber(L, -1), 9);
    lua.lua_settop(L, 0);

    access.getField(Plugin::Lua::globalsIndex, "missing");
    EXPECT_EQ(lua.lua_type(L, -1), Plugin::Lua::typeNil);
    lua.lua_settop(L, 0);
    for (const char* value : {"return 5", "return 'text'", "return nil", "return function() end"}) {
        SCOPED_TRACE(value);
        ASSERT_EQ(::Test::runChunk(*engine, L, value, 1), "");
        access.getField(1, "name");
        access.getElement(1, 1);
        EXPECT_EQ(lua.lua_type(L, -1), Plugin::Lua::typeNil);
        EXPECT_EQ(lua.lua_type(L, -2), Plugin::Lua::typeNil);
        lua.lua_pushnumber(L, 1);
        access.setField(1, "name");
        lua.lua_pushnumber(L, 1);
        access.setElement(1, 1);
        EXPECT_EQ(lua.lua_gettop(L), 3);
        lua.lua_settop(L, 0);
    }
}

// The two operations that run script code refuse to outside a protected
// call, before touching the state.
TEST_P(ScriptValueAccess, ScriptCodeRunsOnlyInsideAProtectedCall)
{
    const Plugin::LuaModule& lua = engine->module();
    ASSERT_EQ(::Test::runChunk(*engine, L, "return setmetatable({}, {__index = function() error('boom') end}), "
                                           "function() error('boom') end", 2),
              "");
    const Plugin::ScriptValueAccess access(lua, L);
    lua.lua_pushstring(L, "key");
    EXPECT_THROW(access.indexInRun(1, "test"), std::logic_error);
    lua.lua_pushvalue(L, 2);
    EXPECT_THROW(access.callInRun(0, 0, "test"), std::logic_error);
    EXPECT_EQ(lua.lua_gettop(L), 4);
    lua.lua_settop(L, 0);
}

} // namespace
