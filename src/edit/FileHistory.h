#pragma once

#include "system/Timer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Edit {

class EditService;

// A list of file paths, newest first, bounded by a maximum count: the
// recent projects and the backup files.
class FileHistory {
public:
    FileHistory() = default;
    virtual ~FileHistory() = default;
    FileHistory(const FileHistory&) = delete;
    FileHistory& operator=(const FileHistory&) = delete;

    virtual void load() {}
    virtual void save() {}
    // Called with each entry that trimming drops, before it goes.
    virtual void onRemove(const std::wstring& path) {}

    // Puts the path at the front (an equal entry moves there), then trims.
    // An empty path, one that ends with a separator (no file name) and one
    // holding a line break are ignored.
    void addPath(const std::wstring& path);
    // Drops entries from the back until at most the maximum count remain.
    void trimToMax();
    // The paths, newest first; the pointers stay valid until the history
    // changes.
    std::vector<const std::wstring*> getPathList() const;
    // The path at the index (0 = newest); empty outside the list.
    std::wstring getPath(int index) const;

    int maxCount() const { return maxCount_; }
    // Sets the maximum count, clamped to 0 ... 100; does not trim.
    void setMaxCount(int count);
    size_t size() const { return paths_.size(); }

    static constexpr int maxCountLimit = 100;

protected:
    std::vector<std::wstring> paths_;

private:
    int maxCount_ = maxCountLimit;
};

// The recent projects, kept in "%AppData%/history.ini", section "project",
// keys "1" (newest), "2", ...
class ProjectHistory : public FileHistory {
public:
    void load() override;
    void save() override;

    static constexpr const wchar_t* filePath = L"%AppData%/history.ini";
};

// The backup files of %Backup%: automatic backups made by an interval timer
// while the project changes, and the exception backups of crash recovery.
// Dropping an entry deletes its file (EditService::removeOwnProjectFile).
class BackupHistory : public FileHistory {
public:
    explicit BackupHistory(EditService& service) : service_(service) {}

    void load() override;
    void onRemove(const std::wstring& path) override;

    // Starts (or restarts) the timer when automatic backups are on and the
    // interval and the maximum count are above 0; otherwise stops it.
    void updateTimer();
    void clearTimer();
    bool isTimerActive() const { return timer_.id() != 0; }
    // The timer's callback: writes a backup when the project was edited
    // since the last one.
    void autoBackupProject();

    // Whether a file name (without folder) is one of a backup.
    static bool isBackupFileName(const std::wstring& name);
    // Whether the file at `path` (expanded) is a backup: a backup's name in
    // the backup folder.
    static bool isBackupFile(const std::wstring& path);

    static constexpr const wchar_t* folder = L"%Backup%/";
    static constexpr const wchar_t* autoPrefix = L"AutoBackup";
    static constexpr const wchar_t* exceptionPrefix = L"ExceptionBackup";

private:
    EditService& service_;
    System::Timer timer_;
    uint64_t lastEditCount_ = 0;
};

// Whether the project file at `path` (expanded) is one the editor writes and
// deletes by itself: a backup in the backup folder, or the recover, resume
// or restart file of the data folder.
bool isOwnProjectFile(const std::wstring& path);

} // namespace Edit
