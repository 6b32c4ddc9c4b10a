#pragma once

#include "plugin/LuaTypes.h"

namespace Plugin {

class LuaModule;

// What keeps a script state's Lua code inside the run-time limit where the
// limit's hook cannot reach: both run times call a finaliser (`__gc`) with
// their hooks off, so a loop there would never end. (A message handler,
// xpcall's second argument, is called with the hooks off too when the
// error comes from the hook; the limit's error is raised as one for which
// no handler runs, see LuaInstance::raiseRunTimeExceeded.)
//
// Prepares the state once, before its first script (later calls do
// nothing): the finalisers of newproxy's values no longer run inside the
// collector: the collector only sets them aside, and they run after
// collectgarbage and at the end of each run (runPendingFinalisers), with
// the hook on and under the run's limit. A value's finaliser that is still
// set aside, or whose value is still reachable, when the state closes does
// not run.
void prepareRunLimit(const LuaModule& lua, lua_State* L);

// Runs the finalisers the collector set aside, in a protected call (see
// protectedCall); the result of lua_pcall, with the error on the stack when
// it is not 0.
int runPendingFinalisers(const LuaModule& lua, lua_State* L, const char* place, bool* damaged);

} // namespace Plugin
