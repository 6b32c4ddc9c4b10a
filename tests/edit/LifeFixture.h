#pragma once

// A running edit service with the event service and an application object,
// scripted dialogs and status line, a record of the project events, and
// clean recovery, resume, restart, history and backup files around each
// test. Shared by the life-cycle, history and legacy-import tests.
#include "ProjectFixture.h"

#include "edit/ApplicationState.h"
#include "edit/EditLinks.h"
#include "event/EventInstance.h"
#include "event/EventService.h"
#include "system/File.h"
#include "system/FileName.h"
#include "system/Log.h"

#include <QCoreApplication>

#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace LifeTest {

inline std::filesystem::path dataPath(const wchar_t* path)
{
    return std::filesystem::path(System::toUtf8(System::FileName::makeExpandedPath(path)));
}

// The backup folder's project files, by name.
inline std::vector<std::string> backupNames()
{
    std::vector<std::string> names;
    const std::filesystem::path folder = dataPath(L"%Backup%");
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.path().extension() == ".plp2")
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Removes what one test could leave for the next in the shared data folder.
inline void removeLifeFiles()
{
    std::error_code error;
    for (const wchar_t* path : {Edit::recoverFilePath, Edit::resumeFilePath, Edit::restartFilePath,
                                Edit::ProjectHistory::filePath})
        std::filesystem::remove(dataPath(path), error);
    const std::filesystem::path folder = dataPath(L"%Backup%");
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        std::filesystem::remove(entry.path(), error);
    Edit::applicationFlags().crash = false;
    Edit::applicationFlags().restart = false;
}

// The dialogs answer as told and remember what they were asked.
struct ScriptedDialog : Edit::DialogLink {
    bool sceneDialogAnswer = true;
    Edit::SceneDialogValues sceneDialogResult{};
    bool useSceneDialogResult = false;
    bool confirmAnswer = true;
    Answer saveAnswer = Answer::Yes;
    bool saveDialogAnswer = false;
    std::wstring saveDialogPath;
    std::vector<std::wstring> questions;
    std::vector<std::wstring> errors;
    std::vector<std::wstring> titles;
    int saveDialogs = 0;

    bool showSceneDialog(const wchar_t* title, Edit::SceneDialogValues& values) override
    {
        titles.push_back(title);
        if (useSceneDialogResult)
            values = sceneDialogResult;
        return sceneDialogAnswer;
    }
    bool inputString(const wchar_t*, std::wstring&) override { return true; }
    bool confirmWarning(const wchar_t* text, bool) override
    {
        questions.push_back(text);
        return confirmAnswer;
    }
    bool showSaveFileDialog(std::wstring& path, const wchar_t*) override
    {
        ++saveDialogs;
        if (saveDialogAnswer)
            path = saveDialogPath;
        return saveDialogAnswer;
    }
    bool showOpenFileDialog(std::wstring&, const wchar_t*) override { return false; }
    void showToolTip(const std::wstring&) override {}
    Answer askYesNoCancel(const wchar_t* text) override
    {
        questions.push_back(text);
        return saveAnswer;
    }
    void showError(const wchar_t* text) override { errors.push_back(text); }
    // The three-way question before a save over a file: the answer set, or
    // as confirmWarning answers when none is.
    std::optional<ChangedFileAnswer> overwriteAnswer;
    std::vector<std::wstring> overwriteQuestions;
    ChangedFileAnswer askOverwriteChangedFile(const wchar_t* text) override
    {
        questions.push_back(text);
        overwriteQuestions.push_back(text);
        if (overwriteAnswer)
            return *overwriteAnswer;
        return confirmAnswer ? ChangedFileAnswer::Overwrite : ChangedFileAnswer::Cancel;
    }
};

struct RecordingStatus : Edit::StatusLink {
    std::vector<std::wstring> texts;
    void setStatus(const wchar_t* text) override { texts.push_back(text); }
};

// Warnings of posted errors, from the log.
class ErrorLog {
public:
    ErrorLog()
    {
        System::Log::setSink([this](const System::Log::Type& type, const char* place, const char* text) {
            std::lock_guard lock(mutex_);
            lines_.push_back(std::string(place) + ": " + text);
        });
    }
    ~ErrorLog() { System::Log::resetSink(); }

    // The texts given to Edit::postError.
    std::vector<std::string> postedErrors()
    {
        std::lock_guard lock(mutex_);
        std::vector<std::string> texts;
        const std::string prefix = "Edit::postError: ";
        for (const std::string& line : lines_)
            if (line.rfind(prefix, 0) == 0)
                texts.push_back(line.substr(prefix.size()));
        return texts;
    }
    bool contains(const std::string& part)
    {
        std::lock_guard lock(mutex_);
        for (const std::string& line : lines_)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Comes first: the application object and the event service exist before
// the edit service, which registers its start-up and exit listeners.
struct ApplicationBase {
    ApplicationBase() { removeLifeFiles(); }
    int argc = 1;
    char name[8] = "test";
    char* argv[1] = {name};
    QCoreApplication app{argc, argv};
    System::Singleton<Event::EventService> eventScope;
};

struct LifeFixture : ApplicationBase, ProjectTest::ProjectFixture {
    ScriptedDialog dialog;
    RecordingStatus status;
    ErrorLog log;
    Event::EventInstance listener;
    int loadedEvents = 0;
    int savedEvents = 0;
    std::vector<int> sceneEvents;

    LifeFixture()
    {
        service.setDialogLink(&dialog);
        service.setStatusLink(&status);
        Event::EventService& events = *eventScope.instance();
        events.addListener<Event::EventList::ProjectLoaded>(&listener, [this] { ++loadedEvents; });
        events.addListener<Event::EventList::ProjectSaved>(&listener, [this] { ++savedEvents; });
        events.addListener<Event::EventList::CurrentScene>(&listener, [this](int id) { sceneEvents.push_back(id); });
    }
    ~LifeFixture() override
    {
        service.setDialogLink(nullptr);
        service.setStatusLink(nullptr);
        removeLifeFiles();
    }

    void markModified()
    {
        addObject(0, 0, 9);
        undo.setModified(true);
    }
};

} // namespace LifeTest
