// Whole projects: close, create, open, save, save under a new name, and the
// question whether to save a changed project first.
#include "edit/ApplicationState.h"
#include "edit/EditErrors.h"
#include "edit/EditService.h"
#include "edit/FileSections.h"
#include "edit/InlineScriptCheck.h"

#include "event/EventService.h"
#include "platform/file/FileSystem.h"
#include "system/File.h"
#include "system/FileError.h"
#include "system/FileFilters.h"
#include "system/FileName.h"
#include "system/IniFile.h"
#include "system/IniWriteObserver.h"
#include "system/Log.h"
#include "system/Strings.h"
#include "translate/TranslateService.h"
#include "undo/UndoService.h"


namespace Edit {

namespace {

constexpr const wchar_t* loadFailedText = L"プロジェクトの読み込みに失敗しました";
constexpr const wchar_t* saveFailedText = L"プロジェクトの保存に失敗しました";
// The reason given when a file holds neither a project section nor a scene.
constexpr const wchar_t* notProjectText = L"プロジェクトファイルではありません";
// The status line while a project is read or written (translated where
// the status line shows them).
constexpr const wchar_t* loadingStatusText = L"読み込み中...";
constexpr const wchar_t* savingStatusText = L"保存中...";
// The question before a save over a file another program changed; the
// argument is the file's path.
constexpr const wchar_t* changedOnDiskText =
    L"プロジェクトファイルが他のプログラムによって変更されています\n%ls\n\n上書き保存しますか？";
// The question before a save over a file read without some of its
// objects; the arguments are the file's path and the objects left out.
constexpr const wchar_t* leftOutText =
    L"このファイルには読み込めなかったオブジェクトがあります\n%ls\n\n%ls\n\n"
    L"上書き保存すると、これらのオブジェクトはファイルから失われます";

// Whether the path names a file: not empty, with text after its last
// separator.
bool hasFileName(const std::wstring& path)
{
    return !path.empty() && !System::FileName::isSeparator(path.back());
}

// The folder of a path, ending with a separator, so that the next save
// asks for a file name there; empty for a path without a folder.
std::wstring folderOf(const std::wstring& path)
{
    std::wstring folder = System::FileName::getDirectory(path);
    if (!folder.empty()) {
        folder += L"/";
        System::FileName::expandVariable(folder);
    }
    return folder;
}

// A relative name (from the command line) names the same file wherever the
// program works later, and in the recent projects.
std::wstring absolutePath(const std::wstring& path)
{
    if (path.empty())
        return path;
    const std::string absolute = Platform::File::absolutePath(System::toUtf8(path));
    if (absolute.empty())
        return path;
    return System::fromUtf8(absolute);
}

// Whether the file is one this editor wrote of its own project: a backup
// in the backup folder, or the copy of the crash backup left for the next
// start.
bool isOwnBackup(const std::wstring& filePath)
{
    return filePath == System::FileName::makeExpandedPath(recoverFilePath) || BackupHistory::isBackupFile(filePath);
}

// The path of the project a project file was written from (empty when it
// had none, or when the value cannot be read).
std::wstring writtenFromPath(const System::IniFile& file)
{
    std::wstring path = file.getSection("project").findValue("file").toString(std::wstring());
    if (System::String::hasLineBreak(path))
        return {};
    System::FileName::expandVariable(path);
    return hasFileName(path) ? path : std::wstring();
}

} // namespace

void EditService::notifyProjectLoaded()
{
    if (!eventService_)
        return;
    // A listener that throws ends the calls; the project stays as it is.
    try {
        eventService_->notify<Event::EventList::ProjectLoaded>();
    } catch (const std::exception& e) {
        System::Log::warn("Edit::EditService::notifyProjectLoaded", "%s", e.what());
    } catch (...) {
        System::Log::warn("Edit::EditService::notifyProjectLoaded", "%s", "unknown exception.");
    }
}

void EditService::notifyProjectSaved()
{
    if (!eventService_)
        return;
    try {
        eventService_->notify<Event::EventList::ProjectSaved>();
    } catch (const std::exception& e) {
        System::Log::warn("Edit::EditService::notifyProjectSaved", "%s", e.what());
    } catch (...) {
        System::Log::warn("Edit::EditService::notifyProjectSaved", "%s", "unknown exception.");
    }
}

void EditService::showStatus(const wchar_t* text)
{
    if (status_)
        status_->setStatus(text);
}

void EditService::showErrorNow(const wchar_t* text)
{
    System::Log::warn("Edit::EditService::showErrorNow", L"%ls", text);
    if (dialog_)
        dialog_->showError(text);
    else
        postError(text);
}

void EditService::rememberLeftOut(const std::wstring& path, const SkippedReport& report)
{
    if (hasFileName(path))
        leftOutFiles_[System::FileName::makeExpandedPath(path)] = report;
}

EditService::OverwriteChoice EditService::confirmOverwriteLeftOut(const std::wstring& filePath)
{
    const auto found = leftOutFiles_.find(System::FileName::makeExpandedPath(filePath));
    // A file that is gone holds nothing to lose.
    if (found == leftOutFiles_.end() || !System::FileName::isFile(found->first))
        return OverwriteChoice::Write;
    System::Log::warn("Edit::EditService::confirmOverwriteLeftOut",
                      L"[%ls] holds %d objects this editor did not read.", found->first.c_str(),
                      static_cast<int>(found->second.objects.size()));
    const std::wstring format = Translate::translateTableText(Translate::TranslateMap::Message, leftOutText);
    const std::wstring question =
        System::String::format(format.c_str(), found->first.c_str(), skippedLines(found->second).c_str());
    const DialogLink::ChangedFileAnswer answer =
        dialog_ ? dialog_->askOverwriteChangedFile(question.c_str()) : DialogLink::ChangedFileAnswer::Cancel;
    switch (answer) {
    case DialogLink::ChangedFileAnswer::Overwrite:
        return OverwriteChoice::Write;
    case DialogLink::ChangedFileAnswer::SaveAs:
        return OverwriteChoice::SaveAs;
    default:
        return OverwriteChoice::Cancel;
    }
}

void EditService::closeProject()
{
    if (commandLinks.projectScripts)
        commandLinks.projectScripts->projectStarted();
    leftOutFiles_.clear();
    UpdateSection edit(this);
    if (undoService_)
        undoService_->setModified(false);
    objectClipboard.clear();
    project.clear();
    notifyProjectLoaded();
    edit.notifyScene = true;
    edit.sceneId = 0;
    setCurrentScene(edit, 0);
    logCurrentScene("Edit::EditService::closeProject", *currentScene_);
}

bool EditService::createProject(int width, int height, int videoRate, int videoScale, int audioRate,
                                const std::array<float, 4>& background)
{
    SceneDialogValues values{L"", width, height, videoRate, videoScale, audioRate, background};
    if (dialog_ && !dialog_->showProjectDialog(values))
        return false;
    // A size or rate of 0 would divide by zero in every later frame count.
    if (values.width <= 0 || values.height <= 0 || values.videoRate <= 0 || values.videoScale <= 0
        || values.audioRate <= 0) {
        System::Log::warn("Edit::EditService::createProject", "%s", "scene size and rates must be above 0.");
        return false;
    }
    closeProject();
    System::Log::info("Edit::EditService::createProject", "%s", "create project file");
    UpdateSection edit(this);
    edit.notifyScene = true;
    edit.sceneId = 0;
    setCurrentScene(edit, 0);
    logCurrentScene("Edit::EditService::createProject", *currentScene_);
    currentScene_->applyFormat(values);
    backupHistory.updateTimer();
    return true;
}

bool EditService::loadProject(const std::wstring& path, bool confirm, bool adoptPath, bool restored)
{
    const ProjectLoad result = openProjectFile(path, confirm, adoptPath, restored);
    // A later save under this name checks that the file is still the one
    // read here.
    if ((result == ProjectLoad::Loaded || result == ProjectLoad::Partial) && hasFileName(project.path))
        projectStamp_ = ProjectFileStamp::take(System::FileName::makeExpandedPath(project.path));
    return result != ProjectLoad::Refused;
}

EditService::ProjectLoad EditService::openProjectFile(const std::wstring& path, bool confirm, bool adoptPath,
                                                      bool restored)
{
    const std::wstring filePath = absolutePath(System::FileName::makeExpandedPath(path));
    if (!System::FileName::isFile(filePath)) {
        showErrorNow(L"指定のファイルが存在しません");
        return ProjectLoad::Refused;
    }
    // The text is read whole before anything changes: a file that cannot
    // be read, or is no project, is refused and the current project stays.
    // Opening it as an empty project under its name would let the next save
    // put that over the file.
    System::IniFile file;
    std::wstring refusal;
    try {
        if (!Project::readProjectText(filePath, file))
            refusal = notProjectText;
    } catch (const std::exception& e) {
        refusal = System::FileError::reasonOf(e);
        if (refusal.empty())
            refusal = System::fromUtf8(e.what());
    }
    if (!refusal.empty()) {
        System::Log::error("Edit::EditService::loadProject", L"project file not opened : %ls : %ls",
                           filePath.c_str(), refusal.c_str());
        showErrorNow((std::wstring(loadFailedText) + L"\n\n" + refusal).c_str());
        return ProjectLoad::Refused;
    }
    System::File::removeStaleTemporaryFiles(filePath);

    if (confirm && !confirmSaveProject())
        return ProjectLoad::Refused;
    closeProject();
    if (commandLinks.projectScripts) {
        const ScriptTexts scripts = findInlineScripts(file);
        if (isOwnBackup(filePath))
            commandLinks.projectScripts->backupOpening(filePath, scripts, writtenFromPath(file));
        else
            commandLinks.projectScripts->projectOpening(filePath, scripts);
    }
    System::Log::info("Edit::EditService::loadProject", L"load project file : %ls", filePath.c_str());
    showStatus(loadingStatusText);

    ProjectLoad result = ProjectLoad::Loaded;
    SkippedReport skipped;
    {
        UpdateSection edit(this);
        try {
            if (!project.loadProjectFile(file, &skipped))
                result = ProjectLoad::Partial;
        } catch (const std::exception& e) {
            System::Log::error("Edit::EditService::loadProject", "%s", e.what());
            project.clear();
            postError(loadFailedText);
            result = ProjectLoad::ReadFailed;
            if (commandLinks.projectScripts)
                commandLinks.projectScripts->projectStarted();
        }

        const std::wstring storedPath = project.path;
        if (result == ProjectLoad::ReadFailed) {
            // The empty project must not take the unreadable file's name:
            // a save would overwrite what may still be mended by hand.
            project.path.clear();
        } else if (restored) {
            project.path = folderOf(storedPath);
        } else if (adoptPath) {
            // Paths on this system are case-sensitive: a path that differs
            // only in case is another folder.
            if (!storedPath.empty() && hasFileName(storedPath) && storedPath != filePath)
                project.updateEffectItemFilePath(filePath, storedPath);
            project.path = filePath;
        }
        if (result == ProjectLoad::Partial) {
            // The objects that could not be read (an unknown effect, a bad
            // key) are only in the file: a save over it, or over the project
            // the file says it came from, asks before it drops them.
            rememberLeftOut(filePath, skipped);
            rememberLeftOut(project.path, skipped);
            System::Log::warn("Edit::EditService::loadProject",
                              L"some objects of [%ls] were not loaded; a save over it asks first.",
                              filePath.c_str());
        }

        notifyProjectLoaded();
        edit.notifyScene = true;
        edit.sceneId = project.currentSceneId;
        setCurrentScene(edit, project.currentSceneId);
        logCurrentScene("Edit::EditService::loadProject", *currentScene_);
    }
    showStatus(L"");
    if (!restored)
        projectHistory.addPath(project.path);
    return result;
}

bool EditService::saveProject(const std::wstring& path, bool quiet)
{
    // The file holds what was typed up to now.
    if (!isLockedByThisThread())
        typedEdits.settle();
    const std::wstring filePath = System::FileName::makeExpandedPath(path);
    System::Log::info("Edit::EditService::saveProject", L"save project file : %ls", filePath.c_str());
    if (!quiet)
        showStatus(savingStatusText);
    notifyProjectSaved();
    bool written = true;
    System::ContentDigest::Value content;
    // The script text as written: what the trust list keeps for this path.
    ScriptTextDigest writtenScripts;
    try {
        // What earlier saves of this file left when their process died.
        const int removed = System::File::removeStaleTemporaryFiles(filePath);
        if (removed > 0)
            System::Log::info("Edit::EditService::saveProject", L"removed %d stale temporary files of [%ls]", removed,
                              filePath.c_str());
        const System::IniWriteObserver observing(
            [&writtenScripts](std::string_view section, std::string_view key, std::string_view value) {
                writtenScripts.addValue(section, key, value);
            });
        content = project.saveProjectFile(filePath);
    } catch (const std::exception& e) {
        written = false;
        const std::wstring reason = System::FileError::reasonOf(e);
        System::Log::error("Edit::EditService::saveProject", "%s", e.what());
        std::wstring text = saveFailedText;
        if (!reason.empty()) {
            System::Log::error("Edit::EditService::saveProject", L"project file not saved : %ls : %ls",
                               filePath.c_str(), reason.c_str());
            text += L"\n\n" + reason;
        }
        // While the process is going down nobody is left to show it.
        if (!applicationFlags().crash.load())
            postError(text);
    }
    if (written && !quiet && undoService_)
        undoService_->setModified(false);
    // Not while the process goes down: the trust list is no file to write
    // from a failing process.
    if (written && commandLinks.projectScripts && !applicationFlags().crash.load())
        commandLinks.projectScripts->projectSaved(filePath, writtenScripts.result());
    // What was written is in hand: the file is not read back for its stamp.
    if (written && !quiet) {
        projectStamp_ = ProjectFileStamp::written(filePath, content);
        // The file holds this project now, nothing left out.
        leftOutFiles_.erase(filePath);
    }
    if (!quiet) {
        showStatus(L"");
        projectHistory.addPath(filePath);
    }
    return written;
}

bool EditService::saveProjectAs()
{
    std::wstring path = project.path;
    if (!dialog_ || !dialog_->showSaveFileDialog(path, System::FileFilter::Project))
        return false;
    if (path.empty() || System::String::hasLineBreak(path)) {
        System::Log::warn("Edit::EditService::saveProjectAs", "%s", "no usable file name.");
        return false;
    }
    // A name typed without an extension gets the project extension.
    if (System::FileName::getExtension(path).empty() && hasFileName(path))
        path += L"." + System::FileName::getFilterExtension(System::FileFilter::Project, 0);
    switch (confirmOverwriteLeftOut(path)) {
    case OverwriteChoice::SaveAs:
        return saveProjectAs();
    case OverwriteChoice::Cancel:
        return false;
    case OverwriteChoice::Write:
        break;
    }
    if (path == project.path)
        return saveProject(path, false);
    {
        UpdateSection edit(this);
        edit.notifyScene = true;
        edit.sceneId = currentScene_->id;
        project.path = System::FileName::makeExpandedPath(path);
    }
    return saveProject(project.path, false);
}

bool EditService::saveCurrentProject()
{
    if (!hasFileName(project.path))
        return saveProjectAs();
    const std::wstring filePath = System::FileName::makeExpandedPath(project.path);
    // Only a file this editor read or wrote can be known to have changed;
    // one that is gone has nothing to lose.
    if (projectStamp_.path == filePath && projectStamp_.exists) {
        const ProjectFileStamp now = projectStamp_.now();
        if (now.exists && !now.sameContent(projectStamp_)) {
            System::Log::warn("Edit::EditService::saveCurrentProject",
                              L"[%ls] was changed by another program: %llu bytes before, %llu bytes now.",
                              filePath.c_str(), static_cast<unsigned long long>(projectStamp_.content.size),
                              static_cast<unsigned long long>(now.content.size));
            const std::wstring format =
                Translate::translateTableText(Translate::TranslateMap::Message, changedOnDiskText);
            const std::wstring question = System::String::format(format.c_str(), filePath.c_str());
            const DialogLink::ChangedFileAnswer answer =
                dialog_ ? dialog_->askOverwriteChangedFile(question.c_str()) : DialogLink::ChangedFileAnswer::Cancel;
            if (answer == DialogLink::ChangedFileAnswer::SaveAs)
                return saveProjectAs();
            if (answer != DialogLink::ChangedFileAnswer::Overwrite)
                return false;
        }
    }
    switch (confirmOverwriteLeftOut(filePath)) {
    case OverwriteChoice::SaveAs:
        return saveProjectAs();
    case OverwriteChoice::Cancel:
        return false;
    case OverwriteChoice::Write:
        break;
    }
    return saveProject(project.path, false);
}

bool EditService::confirmSaveProject()
{
    // Text typed just before counts as a change. The question does not wait
    // for a frame that holds the project (the close must not): what still
    // waits then counts as a change, and a save takes it in first.
    typedEdits.trySettle();
    const bool waiting = typedEdits.changesWait();
    if (applicationFlags().restart.load() || !undoService_ || (!undoService_->isModified() && !waiting))
        return true;
    const wchar_t* question = L"現在の編集データは更新されています\nプロジェクトを保存しますか？";
    const DialogLink::Answer answer = dialog_ ? dialog_->askYesNoCancel(question) : DialogLink::Answer::Yes;
    switch (answer) {
    case DialogLink::Answer::Yes:
        return saveCurrentProject();
    case DialogLink::Answer::No:
        return true;
    default:
        return false;
    }
}

} // namespace Edit
