#pragma once

#include "plugin/LuaBase.h"

namespace Plugin {

// Lua 5.1.4, chosen with the key "lua".
class LuaScript : public LuaBase {
public:
    LuaScript();
};

// LuaJIT 2.1, chosen with the key "luaJIT"; the default run time.
class LuaJitScript : public LuaBase {
public:
    LuaJitScript();
};

} // namespace Plugin
