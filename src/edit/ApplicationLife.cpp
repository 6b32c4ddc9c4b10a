// What the edit service does at start-up and at exit, and crash recovery:
// the command line, the recover, restart and resume files, the histories'
// limits and the automatic backup.
#include "edit/ApplicationState.h"
#include "edit/EditService.h"

#include "event/EventService.h"
#include "platform/process/CommandLine.h"
#include "platform/process/Recovery.h"
#include "system/Exception.h"
#include "system/File.h"
#include "system/FileName.h"
#include "system/Log.h"
#include "system/Strings.h"

#include <algorithm>
#include <string>
#include <vector>

namespace Edit {

namespace {

// Copies a whole file through the safe writer: the target is replaced only
// by a complete copy.
bool copyFile(const std::wstring& from, const std::wstring& to)
{
    std::string bytes;
    if (!System::File::loadBytes(from, bytes))
        return false;
    try {
        System::File file;
        file.open(to, System::File::ModeWrite);
        file.write(bytes.data(), bytes.size());
        file.close();
        return true;
    } catch (const std::exception& e) {
        System::Log::error("Edit::EditService::applicationRecovery", "%s", e.what());
        return false;
    }
}

// The recovery routine's entry when the process fails: runs on the failed
// thread, so it must not throw back into the signal handler.
void recoveryCallback(void*)
{
    bool success = false;
    try {
        if (EditService* service = EditService::instance()) {
            System::Log::error("Edit::EditService::applicationRecovery", "fatal exception 0x%08X.",
                               Platform::Process::currentFatalCode());
            success = service->applicationRecovery();
        }
    } catch (...) {
        success = false;
    }
    Platform::Process::recoveryFinished(success);
}

} // namespace

void EditService::startLifeCycle()
{
    projectHistory.load();
    backupHistory.load();
    if (!eventService_)
        return;
    lifeCycleListener_.emplace();
    eventService_->addListener<Event::EventList::BeforeMainLoop>(&*lifeCycleListener_, [this] { applicationBegin(); });
    eventService_->addListener<Event::EventList::AfterMainLoop>(&*lifeCycleListener_, [this] { applicationEnd(); });
}

void EditService::endLifeCycle()
{
    if (recoveryRegistered_) {
        Platform::Process::unregisterRecoveryCallback();
        recoveryRegistered_ = false;
    }
    lifeCycleListener_.reset();
    projectHistory.save();
    backupHistory.save();
    backupHistory.clearTimer();
}

CommandLineOptions EditService::parseCommandLine()
{
    std::vector<std::string> arguments;
    int error = 0;
    if (!Platform::Process::getCommandLineArguments(arguments, error))
        throw System::Exception::hresultError("CommandLineToArgvW", "Edit::EditService::parseCommandLine",
                                              System::Exception::hresultFromErrno(error));
    std::vector<std::wstring> wide;
    for (size_t i = 1; i < arguments.size(); ++i)
        wide.push_back(System::fromUtf8(arguments[i]));
    return parseCommandLine(wide);
}

CommandLineOptions EditService::parseCommandLine(const std::vector<std::wstring>& arguments)
{
    CommandLineOptions options;
    for (const std::wstring& argument : arguments) {
        if (!argument.empty() && argument.front() == L'-') {
            if (argument == L"-restart") {
                options[CommandLineOption::Restart] = L"";
                System::Log::info("Edit::EditService::parseCommandLine", "%s", "option : restart");
            }
            continue;
        }
        const std::wstring expanded = System::FileName::makeExpandedPath(argument);
        if (System::FileName::getExtension(expanded) != L"plp2")
            continue;
        options[CommandLineOption::ProjectFile] = argument;
        System::Log::info("Edit::EditService::parseCommandLine", L"project : %ls", argument.c_str());
    }
    return options;
}

void EditService::applicationBegin()
{
    applicationBegin(parseCommandLine());
}

void EditService::applicationBegin(CommandLineOptions options)
{
    const std::wstring recoverFile = System::FileName::makeExpandedPath(recoverFilePath);
    if (System::FileName::isFile(recoverFile)) {
        const wchar_t* question = L"前回アプリケーションが正常に終了しませんでした\n\nプロジェクトを復元しますか？";
        if (!dialog_ || dialog_->confirmWarning(question, true)) {
            options[CommandLineOption::Restored] = L"";
            loadProject(recoverFile, false, false, false);
        }
        // Asked once: the exception backup it copies stays in the backup list.
        removeOwnProjectFile(recoverFile);
    }

    if (options.count(CommandLineOption::Restored)) {
        // The restored project is the one to work on.
    } else if (options.count(CommandLineOption::Restart)) {
        const std::wstring restartFile = System::FileName::makeExpandedPath(restartFilePath);
        if (System::FileName::isFile(restartFile)) {
            // The restart file may be the only copy of unsaved work: it goes
            // only once it has been read.
            if (openProjectFile(restartFile, false, false, false) == ProjectLoad::Loaded)
                removeOwnProjectFile(restartFile);
        }
    } else if (options.count(CommandLineOption::ProjectFile)) {
        loadProject(options[CommandLineOption::ProjectFile], false, true, false);
    } else if (settings.editResume != 0 && System::FileName::isFile(System::FileName::makeExpandedPath(resumeFilePath))) {
        const std::wstring resumeFile = System::FileName::makeExpandedPath(resumeFilePath);
        if (openProjectFile(resumeFile, false, false, false) == ProjectLoad::Partial) {
            // The exit writes the resume file anew, without the objects that
            // could not be read: the file as it is goes to the backups.
            const std::wstring backup =
                System::FileName::makeDateTimeName(BackupHistory::folder, BackupHistory::autoPrefix, L"plp2");
            if (copyFile(resumeFile, backup))
                System::Log::info("Edit::EditService::applicationBegin", L"partly read resume file kept as [%ls]",
                                  backup.c_str());
        }
    } else {
        notifyScene(project.currentSceneId);
    }

    applyHistorySettings();

    const int error = Platform::Process::registerRecoveryCallback(&recoveryCallback, nullptr, 5000, 0);
    if (error != 0)
        throw System::Exception::hresultError("RegisterApplicationRecoveryCallback",
                                              "Edit::EditService::applicationBegin",
                                              System::Exception::hresultFromErrno(error));
    recoveryRegistered_ = true;
}

void EditService::applyHistorySettings()
{
    projectHistory.setMaxCount(settings.historyFileMax);
    projectHistory.trimToMax();
    backupHistory.setMaxCount(settings.autoBackupFileMax);
    backupHistory.trimToMax();
    backupHistory.updateTimer();
}

void EditService::applicationEnd()
{
    backupHistory.clearTimer();
    if (settings.editResume != 0 && !applicationFlags().crash.load())
        saveProject(resumeFilePath, true);
}

void EditService::removeOwnProjectFile(const std::wstring& path)
{
    const std::wstring filePath = System::FileName::makeExpandedPath(path);
    System::File::deleteFile(filePath);
    // Not while the process goes down: the trust list is no file to write
    // from a failing process; the next start leaves out the answers about
    // such files that are gone.
    if (commandLinks.projectScripts && !applicationFlags().crash.load())
        commandLinks.projectScripts->projectFileRemoved(filePath);
}

bool EditService::applicationRecovery()
{
    applicationFlags().crash.store(true);
    // Best effort on a failing process: nothing may escape.
    try {
        const std::wstring backup =
            System::FileName::makeDateTimeName(BackupHistory::folder, BackupHistory::exceptionPrefix, L"plp2");
        System::Log::info("Edit::EditService::applicationRecovery", L"exception backup : %ls", backup.c_str());
        if (!saveProject(backup, true))
            return false;
        // Without a recover file the resume file is the newest state left
        // on disk; it goes only once the next start offers the backup.
        if (!copyFile(backup, System::FileName::makeExpandedPath(recoverFilePath)))
            return false;
        removeOwnProjectFile(resumeFilePath);
        return true;
    } catch (const std::exception& e) {
        System::Log::error("Edit::EditService::applicationRecovery", "%s", e.what());
    } catch (...) {
        System::Log::error("Edit::EditService::applicationRecovery", "%s", "unknown exception.");
    }
    return false;
}

} // namespace Edit
