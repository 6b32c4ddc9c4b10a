#include "plugin/lua/ScriptWorkMeter.h"

#include "plugin/lua/LuaInstance.h"

#include <cstdlib>

namespace Plugin {

bool ScriptWorkMeter::countPastBudget()
{
    // A budget of 0 once expired sends every later count here.
    if (!expired_ && LuaInstance::pastRunTimeLimit())
        expired_ = true;
    left_ = expired_ ? 0 : UnitsPerClockCheck;
    return !expired_;
}

void ScriptWorkMeter::raise(lua_State* L)
{
    LuaInstance::raiseRunTimeExceeded(L, 2);
    // raiseRunTimeExceeded never returns.
    std::abort();
}

} // namespace Plugin
