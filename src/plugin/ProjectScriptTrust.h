#pragma once

#include "edit/CommandLinks.h"

namespace Plugin {

// Decides with the trust list whether the current project's own script
// text runs with every library, and tells the script service. A project
// read from a file runs it so only when its path is allowed in the trust
// list with the same script text, or the user allows it when asked at the
// opening; a file without script text carries nothing to ask about.
// Projects made here, and files saved here from a trusted project, count
// as allowed, and so do this editor's backups of an allowed project that
// hold its allowed script text. Text
// from outside that enters the project later is asked about the same way,
// naming where it came from. Main thread.
class ProjectScriptTrust : public Edit::ProjectScriptLink {
public:
    void projectStarted() override;
    void projectOpening(const std::wstring& path, const Edit::ScriptTexts& scripts) override;
    void backupOpening(const std::wstring& path, const Edit::ScriptTexts& scripts,
                       const std::wstring& projectPath) override;
    bool holdText() override;
    void askAboutText(const Edit::ScriptTextOrigin& origin, const Edit::ScriptTexts& scripts,
                      const std::wstring& projectPath) override;
    bool scriptsTrusted() const override;
    void projectSaved(const std::wstring& path, const Edit::ScriptTexts& scripts) override;
    void projectFileRemoved(const std::wstring& path) override;
};

} // namespace Plugin
