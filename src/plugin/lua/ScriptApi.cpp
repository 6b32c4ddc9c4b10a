#include "plugin/lua/ScriptApi.h"

namespace Plugin {

void registerScriptFunctions(LuaFunctions& functions)
{
    ScriptApi::registerGlobalHelpers(functions);
    ScriptApi::registerObjectInformation(functions);
    ScriptApi::registerMovementPoints(functions);
    ScriptApi::installEffectScriptRun();
}

} // namespace Plugin
