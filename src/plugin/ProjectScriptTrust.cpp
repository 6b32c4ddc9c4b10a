#include "plugin/ProjectScriptTrust.h"

#include "plugin/ModuleService.h"
#include "plugin/ScriptService.h"
#include "system/Log.h"

namespace Plugin {

namespace {

void setTrusted(bool trusted)
{
    if (ScriptService* scripts = ScriptService::instance())
        scripts->setProjectScriptsTrusted(trusted);
}

bool trusted()
{
    const ScriptService* scripts = ScriptService::instance();
    return scripts && scripts->projectScriptsTrusted();
}

} // namespace

void ProjectScriptTrust::projectStarted() { setTrusted(true); }

void ProjectScriptTrust::projectOpening(const std::wstring& path, bool holdsScripts)
{
    // Restricted first, so that nothing of the file runs unrestricted while
    // the question is open.
    setTrusted(false);
    ModuleService* modules = ModuleService::instance();
    // A file without script text carries nothing to run; what its user
    // types into it later is the user's own.
    if (!holdsScripts) {
        setTrusted(true);
        return;
    }
    const bool allowed = modules && modules->confirmTrustProject(path);
    if (!allowed)
        System::Log::info("Plugin::ProjectScriptTrust::projectOpening",
                          L"the scripts of [%ls] run with restricted libraries", path.c_str());
    setTrusted(allowed);
}

void ProjectScriptTrust::projectSaved(const std::wstring& path)
{
    if (ModuleService* modules = ModuleService::instance())
        modules->setProjectTrust(path, trusted());
}

} // namespace Plugin
