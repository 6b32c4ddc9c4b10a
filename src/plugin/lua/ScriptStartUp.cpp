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

void linkProjectScripts(Edit::EditService& edit)
{
    edit.commandLinks.projectScripts = &projectTrust();
    // The project current now: one made here is the user's own; one read
    // from a file before the link was asked about by nobody.
    if (edit.project.path.empty())
        projectTrust().projectStarted();
    else if (ScriptService* scripts = ScriptService::instance())
        scripts->setProjectScriptsTrusted(false);
}

void unlinkProjectScripts(Edit::EditService& edit)
{
    if (edit.commandLinks.projectScripts != &projectTrust())
        return;
    edit.commandLinks.projectScripts = nullptr;
    // Nobody decides any more.
    if (ScriptService* scripts = ScriptService::instance())
        scripts->setProjectScriptsTrusted(false);
}

} // namespace Plugin
