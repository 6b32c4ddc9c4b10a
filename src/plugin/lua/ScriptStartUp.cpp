#include "plugin/lua/ScriptStartUp.h"

#include "edit/EditService.h"
#include "effect/script/ScriptRegistry.h"
#include "plugin/ProjectScriptTrust.h"
#include "plugin/ScriptService.h"
#include "plugin/lua/ScriptApi.h"

namespace Plugin {

namespace {

ProjectScriptTrust& projectTrust()
{
    static ProjectScriptTrust trust;
    return trust;
}

} // namespace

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
