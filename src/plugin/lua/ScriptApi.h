#pragma once

namespace Plugin {

class LuaFunctions;

// Gives the script API's names their functions: the global helpers and
// the `obj` functions built so far; and installs the run of script
// effects. Start-up calls it once, after the script service exists and
// before any script runs.
void registerScriptFunctions(LuaFunctions& functions);

namespace ScriptApi {
// Each part of the API registers its own names.
void registerGlobalHelpers(LuaFunctions& functions);
void registerObjectInformation(LuaFunctions& functions);
void registerMovementPoints(LuaFunctions& functions);
void registerEffectApplication(LuaFunctions& functions);
void registerAudioReading(LuaFunctions& functions);
void registerDrawing(LuaFunctions& functions);
void registerBuffers(LuaFunctions& functions);
void registerOptions(LuaFunctions& functions);
void registerLoading(LuaFunctions& functions);
void registerPixels(LuaFunctions& functions);
void registerShaders(LuaFunctions& functions);
void registerAnchors(LuaFunctions& functions);
// The string library's pattern functions that keep to the run-time limit.
void registerPatterns(LuaFunctions& functions);
// table.sort, table.concat and string.rep, bounded in time by their input.
void registerLibraryLimits(LuaFunctions& functions);
// Makes script effects run their scripts through this engine.
void installEffectScriptRun();
} // namespace ScriptApi

} // namespace Plugin
