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

void ProjectScriptTrust::backupOpening(const std::wstring& path, bool holdsScripts, const std::wstring& projectPath)
{
    // The backup holds what the project held when it was written: the
    // user's allowance of that project covers it.
    const ModuleService* modules = ModuleService::instance();
    if (holdsScripts && !projectPath.empty() && modules && modules->isProjectTrusted(projectPath)) {
        setTrusted(true);
        return;
    }
    projectOpening(path, holdsScripts);
}

void ProjectScriptTrust::sceneOpening(const std::wstring& path, bool holdsScripts, const std::wstring& projectPath)
{
    // A project already restricted stays so; text without scripts changes
    // nothing.
    if (!holdsScripts || !trusted())
        return;
    setTrusted(false);
    ModuleService* modules = ModuleService::instance();
    const bool allowed = modules && modules->confirmTrustProject(path, TrustSubject::SceneFile);
    // The project now carries text its user did not allow.
    if (!allowed && modules)
        modules->setProjectTrust(projectPath, false);
    if (!allowed)
        System::Log::info("Plugin::ProjectScriptTrust::sceneOpening",
                          L"the scene file [%ls] was not allowed: the project's scripts run with restricted libraries",
                          path.c_str());
    setTrusted(allowed);
}

void ProjectScriptTrust::projectSaved(const std::wstring& path)
{
    if (ModuleService* modules = ModuleService::instance())
        modules->setProjectTrust(path, trusted());
}

} // namespace Plugin
