#pragma once

#include <string>

namespace Effect {

class EffectService;

// The script part of the effect registry: the scripts of the install files
// (script.obj2, script.anm2 in the program's folder) and of the script
// folder and its sub-folders (the sub-folder's name as the menu label).
// Each file is confirmed by the module service first when it runs. Once
// registration finished, the same walk reloads: registered scripts take
// their new texts and nothing new is added.
void registerScriptEffects(EffectService& service);

// Registers the scripts of one file as effects of the class the file's
// extension names; `label` (may be null) is the menu label of a script
// whose definition the user never relabelled.
void registerScriptFile(EffectService& service, const std::wstring& path, const std::wstring* label);

// Installs the two above as the registry's script registration.
void installScriptRegistration();

} // namespace Effect
