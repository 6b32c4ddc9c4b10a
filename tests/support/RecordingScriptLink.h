#pragma once

// A project script link, linked to an edit service while it lives, that
// records the questions about outside text: the project starts trusted,
// held text makes it restricted, and each question is kept.
#include "edit/CommandLinks.h"
#include "edit/EditService.h"

#include <functional>
#include <string>
#include <vector>

namespace Test {

struct RecordingScriptLink : Edit::ProjectScriptLink {
    struct Question {
        Edit::ScriptTextOrigin origin;
        Edit::ScriptTexts scripts;
    };
    // Linked to the service for as long as it lives.
    explicit RecordingScriptLink(Edit::EditService& service) : service_(service)
    {
        service_.commandLinks.projectScripts = this;
    }
    ~RecordingScriptLink() override { service_.commandLinks.projectScripts = nullptr; }
    RecordingScriptLink(const RecordingScriptLink&) = delete;
    RecordingScriptLink& operator=(const RecordingScriptLink&) = delete;

    bool trusted = true;
    std::vector<Question> asked;
    // Runs as each question comes, before it is recorded.
    std::function<void()> whenAsked;

    void projectStarted() override { trusted = true; }
    void projectOpening(const std::wstring&, const Edit::ScriptTexts&) override {}
    void backupOpening(const std::wstring&, const Edit::ScriptTexts&, const std::wstring&) override {}
    bool holdText() override
    {
        if (!trusted)
            return false;
        trusted = false;
        return true;
    }
    void askAboutText(const Edit::ScriptTextOrigin& origin, const Edit::ScriptTexts& scripts,
                      const std::wstring&) override
    {
        if (whenAsked)
            whenAsked();
        asked.push_back({origin, scripts});
    }
    bool scriptsTrusted() const override { return trusted; }
    void projectSaved(const std::wstring&, const Edit::ScriptTexts&) override {}
    void projectFileRemoved(const std::wstring&) override {}

private:
    Edit::EditService& service_;
};

} // namespace Test
