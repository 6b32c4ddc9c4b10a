#pragma once

#include "edit/CommandLinks.h"

namespace Plugin {

// Decides with the trust list whether the current project's own script
// text runs with every library, and tells the script service. A project
// read from a file runs it so only when its path is allowed in the trust
// list or the user allows it when asked at the opening; a file without
// script text carries nothing to ask about. Projects made here, and files
// saved here from a trusted project, count as allowed, and so do this
// editor's backups of an allowed project. Main thread.
class ProjectScriptTrust : public Edit::ProjectScriptLink {
public:
    void projectStarted() override;
    void projectOpening(const std::wstring& path, bool holdsScripts) override;
    void backupOpening(const std::wstring& path, bool holdsScripts, const std::wstring& projectPath) override;
    void sceneOpening(const std::wstring& path, bool holdsScripts, const std::wstring& projectPath) override;
    void projectSaved(const std::wstring& path) override;
};

} // namespace Plugin
