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

TrustSubject subjectOf(Edit::ScriptTextSource source)
{
    switch (source) {
    case Edit::ScriptTextSource::SceneFile:
        return TrustSubject::SceneFile;
    case Edit::ScriptTextSource::ObjectFile:
        return TrustSubject::ObjectFile;
    case Edit::ScriptTextSource::Clipboard:
        return TrustSubject::Clipboard;
    case Edit::ScriptTextSource::Plugin:
        return TrustSubject::Plugin;
    case Edit::ScriptTextSource::ProjectCopy:
        return TrustSubject::ProjectCopy;
    case Edit::ScriptTextSource::File:
    case Edit::ScriptTextSource::DefaultFile:
        break;
    }
    return TrustSubject::File;
}

// Text that is no file of its own: the trust list has no say in it.
bool isFileless(Edit::ScriptTextSource source)
{
    return source == Edit::ScriptTextSource::Clipboard || source == Edit::ScriptTextSource::ProjectCopy;
}

// Where the text came from, for the log.
std::wstring describe(const Edit::ScriptTextOrigin& origin)
{
    switch (origin.source) {
    case Edit::ScriptTextSource::Clipboard:
        return L"the clipboard of another program";
    case Edit::ScriptTextSource::ProjectCopy:
        if (origin.name.empty())
            return L"a copy from a project never saved";
        return L"a copy from the project [" + origin.name + L"]";
    case Edit::ScriptTextSource::Plugin:
        return L"the plug-in [" + origin.name + L"]";
    case Edit::ScriptTextSource::DefaultFile:
        return L"the default file [" + origin.name + L"]";
    case Edit::ScriptTextSource::SceneFile:
    case Edit::ScriptTextSource::ObjectFile:
    case Edit::ScriptTextSource::File:
        break;
    }
    return L"the file [" + origin.name + L"]";
}

} // namespace

void ProjectScriptTrust::projectStarted() { setTrusted(true); }

void ProjectScriptTrust::projectOpening(const std::wstring& path, const Edit::ScriptTexts& scripts)
{
    // Restricted first, so that nothing of the file runs unrestricted while
    // the question is open.
    setTrusted(false);
    ModuleService* modules = ModuleService::instance();
    // A file without script text carries nothing to run; what its user
    // types into it later is the user's own.
    if (!scripts.holds) {
        setTrusted(true);
        return;
    }
    const bool allowed = modules && modules->confirmTrustProject(path, scripts.digest);
    if (!allowed)
        System::Log::info("Plugin::ProjectScriptTrust::projectOpening",
                          L"the scripts of [%ls] run with restricted libraries", path.c_str());
    setTrusted(allowed);
}

void ProjectScriptTrust::backupOpening(const std::wstring& path, const Edit::ScriptTexts& scripts,
                                       const std::wstring& projectPath)
{
    // The user's allowance of the project covers a backup of it only while
    // the backup holds the very script text allowed: text that entered
    // later, and that the user may have refused, is no part of it. A backup
    // this editor wrote of an allowed project is allowed by its own path
    // (projectSaved) and opens unasked there.
    const ModuleService* modules = ModuleService::instance();
    if (scripts.holds && !projectPath.empty() && modules && modules->isProjectTrusted(projectPath, &scripts.digest)) {
        setTrusted(true);
        return;
    }
    projectOpening(path, scripts);
}

bool ProjectScriptTrust::holdText()
{
    // A project already restricted stays so, and nothing is asked.
    if (!trusted())
        return false;
    setTrusted(false);
    return true;
}

void ProjectScriptTrust::askAboutText(const Edit::ScriptTextOrigin& origin, const Edit::ScriptTexts& scripts,
                                      const std::wstring& projectPath)
{
    ModuleService* modules = ModuleService::instance();
    const TrustSubject subject = subjectOf(origin.source);
    // Pasted text is asked about every time; a file's answer is kept for
    // that file.
    bool allowed = false;
    if (modules)
        allowed = isFileless(origin.source) ? modules->confirmTrustText(origin.name, subject)
                                            : modules->confirmTrustProject(origin.name, scripts.digest, subject);
    // The project now carries text its user did not allow.
    if (!allowed && modules)
        modules->setProjectTrust(projectPath, false);
    if (!allowed)
        System::Log::info("Plugin::ProjectScriptTrust::askAboutText",
                          L"the script text from %ls was not allowed: the project's scripts run with restricted "
                          L"libraries",
                          describe(origin).c_str());
    setTrusted(allowed);
}

bool ProjectScriptTrust::scriptsTrusted() const { return trusted(); }

void ProjectScriptTrust::projectSaved(const std::wstring& path, const Edit::ScriptTexts& scripts)
{
    if (ModuleService* modules = ModuleService::instance())
        modules->setProjectTrust(path, trusted(), scripts.digest);
}

void ProjectScriptTrust::projectFileRemoved(const std::wstring& path)
{
    if (ModuleService* modules = ModuleService::instance())
        modules->forgetProjectFile(path);
}

} // namespace Plugin
