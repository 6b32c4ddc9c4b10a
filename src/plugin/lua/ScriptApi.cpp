/*
 * Fills one function table with the script API by handing it to each part in turn, and installs
 * the script effect run last. A part's names exist for scripts only if its register function is
 * called here.
 */
#include "plugin/lua/ScriptApi.h"

namespace Plugin {

void registerScriptFunctions(LuaFunctions& functions)
{
    ScriptApi::registerGlobalHelpers(functions);
    ScriptApi::registerObjectInformation(functions);
    ScriptApi::registerMovementPoints(functions);
    ScriptApi::registerEffectApplication(functions);
    ScriptApi::registerAudioReading(functions);
    ScriptApi::registerDrawing(functions);
    ScriptApi::registerBuffers(functions);
    ScriptApi::registerOptions(functions);
    ScriptApi::registerLoading(functions);
    ScriptApi::registerPixels(functions);
    ScriptApi::registerShaders(functions);
    ScriptApi::registerAnchors(functions);
    ScriptApi::registerPatterns(functions);
    ScriptApi::registerLibraryLimits(functions);
    ScriptApi::installEffectScriptRun();
}

} // namespace Plugin
