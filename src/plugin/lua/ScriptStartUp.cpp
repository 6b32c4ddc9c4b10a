#include "plugin/lua/ScriptStartUp.h"

#include "edit/EditService.h"
#include "effect/script/ScriptRegistry.h"
#include "plugin/ModuleService.h"
#include "plugin/ProjectScriptTrust.h"
#include "plugin/ScriptService.h"
#include "plugin/lua/ScriptApi.h"
#include "system/FileName.h"

namespace Plugin {

namespace {

ProjectScriptTrust& projectTrust()
{
    static ProjectScriptTrust trust;
    return trust;
}

} // namespace

void startModules(ModuleService& modules)
{
    // The first expansion builds the variable table from the program's
    // folder, as in every program of this build.
    System::FileName::makeExpandedPath(L"%AppData%");
    modules.loadTrustList();
}

void startScripts(ScriptService& scripts)
{
    registerScriptFunctions(scripts.luaFunctions());
    Effect::installScriptRegistration();
}

void linkProjectScripts(Edit::EditService& edit) { edit.commandLinks.projectScripts = &projectTrust(); }

void unlinkProjectScripts(Edit::EditService& edit)
{
    if (edit.commandLinks.projectScripts == &projectTrust())
        edit.commandLinks.projectScripts = nullptr;
}

} // namespace Plugin
