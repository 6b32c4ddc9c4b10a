#pragma once

namespace Edit {
class EditService;
}

namespace Plugin {

class ModuleService;
class ScriptService;

// Right after the module service is made: the trust list is read (which
// also sets up the path variables of the data folders, %Script% and
// %Plugin% among them), so that the script files and plug-ins the user
// trusted load. A program without windows asks nothing: files not on the
// list stay out.
void startModules(ModuleService& modules);

// The script side of every program that renders projects (the editor and
// the export benchmark alike), in start-up order.
//
// Once the script service exists and before the effect service is made:
// the Lua states get the script API, script effects run through it, and
// the effect registry reads the script folders.
void startScripts(ScriptService& scripts);
// Once the edit service exists: the projects it opens run their own script
// text as the trust list allows. Undone before the edit service goes.
void linkProjectScripts(Edit::EditService& edit);
void unlinkProjectScripts(Edit::EditService& edit);

} // namespace Plugin
