#pragma once

#include "plugin/LuaModule.h"
#include "plugin/ScriptValueAccess.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace ScriptTest {

// McIlroy's adversary ("A killer adversary for quicksort", 1999), run
// against the table.sort a run time ships: a fresh state of the engine's
// library with its own libraries sorts the positions 0..n-1 with an order
// function that decides the values only as the sort compares them. Every
// value starts as "gas" (the largest); when two gas values meet, the one
// the sort is not keeping as its pivot candidate freezes to the next
// smallest solid value. The values that come out, in their positions,
// make the sort take its longest path: quadratic time for the library's
// median-of-three quicksort. The sort compares nothing else, so the same
// comparisons come back for the plain numbers.
class SortAdversary {
public:
    // The order of n numbers that takes the run time's own table.sort the
    // longest.
    static std::vector<int> killerOrder(const Plugin::LuaModule& lua, int n)
    {
        SortAdversary adversary(lua, n);
        lua_State* L = lua.luaL_newstate();
        if (!L)
            throw std::runtime_error("luaL_newstate failed");
        lua.luaL_openlibs(L);
        const Plugin::ScriptValueAccess values(lua, L);
        values.getField(Plugin::Lua::globalsIndex, "table");
        values.getField(-1, "sort");
        lua.lua_createtable(L, n, 0);
        for (int i = 0; i < n; ++i) {
            lua.lua_pushinteger(L, i);
            values.setElement(-2, i + 1);
        }
        lua.lua_pushcclosure(L, &SortAdversary::less, 0);
        running_ = &adversary;
        const int result = lua.lua_pcall(L, 2, 0, 0);
        running_ = nullptr;
        lua.lua_close(L);
        if (result != 0)
            throw std::runtime_error("the adversary's sort failed");
        return adversary.value_;
    }

    // The order as a Lua table constructor.
    static std::string tableText(const std::vector<int>& values)
    {
        std::string text = "{";
        for (size_t i = 0; i < values.size(); ++i)
            text += (i ? "," : "") + std::to_string(values[i]);
        return text + "}";
    }

private:
    SortAdversary(const Plugin::LuaModule& lua, int n) : lua_(lua), value_(n, n - 1), gas_(n - 1) {}

    static int less(lua_State* L)
    {
        SortAdversary& self = *running_;
        const auto x = static_cast<size_t>(self.lua_.lua_tointeger(L, 1));
        const auto y = static_cast<size_t>(self.lua_.lua_tointeger(L, 2));
        std::vector<int>& value = self.value_;
        if (value[x] == self.gas_ && value[y] == self.gas_)
            value[x == self.candidate_ ? x : y] = self.solid_++;
        if (value[x] == self.gas_)
            self.candidate_ = x;
        else if (value[y] == self.gas_)
            self.candidate_ = y;
        self.lua_.lua_pushboolean(L, value[x] < value[y]);
        return 1;
    }

    // The adversary of the sort this thread runs.
    static inline thread_local SortAdversary* running_ = nullptr;

    const Plugin::LuaModule& lua_;
    std::vector<int> value_;
    int gas_;
    int solid_ = 0;
    size_t candidate_ = 0;
};

} // namespace ScriptTest
