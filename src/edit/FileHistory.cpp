/*
 * Keeps newest-first path lists for recent projects and for backup files, and runs the timer that
 * writes automatic backups. Both load functions replace the list without trimming it, so entries
 * past the maximum go at the next addPath or trimToMax. Trimming hands each dropped path to the
 * virtual onRemove, which for backups deletes the file. A timer tick reaches autoBackupProject,
 * which compares edit counts, lists a new name and then saves. File and timer failures are logged
 * here and do not reach the caller.
 */
#include "edit/FileHistory.h"

#include "edit/ApplicationState.h"
#include "edit/EditService.h"
#include "platform/file/FileSystem.h"
#include "system/File.h"
#include "system/FileName.h"
#include "system/IniFile.h"
#include "system/Log.h"
#include "system/Strings.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <regex>
#include <string>

namespace Edit {

namespace {

const std::wregex& backupPattern()
{
    // Group 1 is the prefix and groups 2 to 8 are the seven numbers that BackupHistory::load sorts
    // by. A change to the groups must be matched there.
    static const std::wregex pattern(
        L"^(AutoBackup|ExceptionBackup)_([0-9]+)-([0-9]+)-([0-9]+)_([0-9]+)-([0-9]+)-([0-9]+)-([0-9]+)\\.plp2$");
    return pattern;
}

std::wstring nameOf(const std::wstring& path)
{
    // The base of the reverse iterator points just past the last separator. Without a separator it
    // is the start, so the whole path is returned.
    auto it = std::find_if(path.rbegin(), path.rend(), System::FileName::isSeparator);
    return std::wstring(it.base(), path.end());
}

// The date and time a backup name carries, as numbers (a run of digits
// longer than the type holds counts as the largest value).
struct BackupEntry {
    // Compared as numbers from left to right, so 9 sorts before 10, which a comparison of the text
    // would reverse.
    std::array<unsigned long long, 7> stamp{};
    std::wstring path;

    bool operator<(const BackupEntry& other) const
    {
        // The path settles equal stamps, which keeps the order the same on every load.
        return stamp != other.stamp ? stamp < other.stamp : path < other.path;
    }
};

} // namespace

void FileHistory::addPath(const std::wstring& path)
{
    if (path.empty() || System::FileName::isSeparator(path.back()))
        return;
    // history.ini could not be written again with such a path in it.
    if (path.find_first_of(L"\r\n") != std::wstring::npos)
        return;
    // Taking out an equal entry does not call onRemove, so listing a backup again does not delete
    // its file. The comparison is exact: paths that differ in case are separate entries.
    paths_.erase(std::remove(paths_.begin(), paths_.end(), path), paths_.end());
    paths_.insert(paths_.begin(), path);
    trimToMax();
}

void FileHistory::trimToMax()
{
    // A negative number turned into size_t would be huge and stop all trimming.
    const size_t limit = static_cast<size_t>(std::max(maxCount_, 0));
    while (paths_.size() > limit) {
        // The argument refers to the list's own last element, so an override must not change the
        // list.
        onRemove(paths_.back());
        paths_.pop_back();
    }
}

std::vector<const std::wstring*> FileHistory::getPathList() const
{
    std::vector<const std::wstring*> list;
    list.reserve(paths_.size());
    for (const std::wstring& path : paths_)
        list.push_back(&path);
    return list;
}

std::wstring FileHistory::getPath(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= paths_.size())
        return {};
    return paths_[static_cast<size_t>(index)];
}

void FileHistory::setMaxCount(int count)
{
    // Lowering the maximum leaves the surplus entries, and their files, until the next trim.
    maxCount_ = std::clamp(count, 0, maxCountLimit);
}

void ProjectHistory::load()
{
    paths_.clear();
    try {
        System::IniFile file;
        file.loadFile(System::FileName::makeExpandedPath(filePath));
        const System::IniFile::SectionRef section = file.getSection("project");
        // Keys are looked up by number, so their order in the file does not matter. A missing key
        // is passed over: keys 1 and 3 alone give a list of two.
        for (int key = 1; key <= maxCountLimit; ++key) {
            const System::IniFile::VALUE* value = section.keys().find(std::to_string(key));
            if (!value)
                continue;
            const std::wstring path = value->toString(std::wstring());
            if (!path.empty())
                paths_.push_back(path);
        }
    } catch (const std::exception& e) {
        // What was read so far stays.
        System::Log::verbose("Edit::ProjectHistory::load", "%s", e.what());
    }
}

void ProjectHistory::save()
{
    try {
        System::IniFile::Save writer(System::FileName::makeExpandedPath(filePath));
        writer.writeSection("project");
        // Numbering starts afresh at each save, which closes the gaps load passed over.
        int key = 1;
        for (const std::wstring& path : paths_)
            writer.writeValue(std::to_string(key++), path);
        writer.close();
    } catch (const std::exception& e) {
        System::Log::verbose("Edit::ProjectHistory::save", "%s", e.what());
    }
}

bool BackupHistory::isBackupFileName(const std::wstring& name)
{
    return std::regex_match(name, backupPattern());
}

// Entries are gathered and sorted apart from the list, so a failing folder search leaves the
// history empty, not half filled.
void BackupHistory::load()
{
    paths_.clear();
    try {
        const std::wstring pattern = System::FileName::makeExpandedPath(std::wstring(folder) + L"*.plp2");
        std::vector<BackupEntry> entries;
        for (const System::File::FileEntry& file : System::File::findFilesByPattern(pattern)) {
            const std::wstring name = nameOf(file.path);
            std::wsmatch match;
            if (!std::regex_match(name, match, backupPattern()))
                continue;
            BackupEntry entry;
            entry.path = file.path;
            for (size_t i = 0; i < entry.stamp.size(); ++i) {
                // The conversion sets errno on overflow but does not reset it on success, so an
                // old ERANGE would spoil the next number.
                errno = 0;
                const unsigned long long number = std::wcstoull(match[i + 2].str().c_str(), nullptr, 10);
                entry.stamp[i] = errno == ERANGE ? ULLONG_MAX : number;
            }
            entries.push_back(std::move(entry));
        }
        // Listed oldest first by the time in the name, whatever the folder's
        // own order and whichever prefix: each goes to the front in turn, so
        // the newest backup ends up first.
        std::sort(entries.begin(), entries.end());
        for (const BackupEntry& entry : entries)
            paths_.insert(paths_.begin(), entry.path);
    } catch (const std::exception& e) {
        System::Log::verbose("Edit::BackupHistory::load", "%s", e.what());
    }
}

void BackupHistory::onRemove(const std::wstring& path)
{
    service_.removeOwnProjectFile(path);
}

bool BackupHistory::isBackupFile(const std::wstring& path)
{
    const std::wstring backups = System::FileName::makeExpandedPath(folder);
    return isBackupFileName(System::FileName::getFileName(path)) &&
           Platform::File::liesUnder(System::toUtf8(path), System::toUtf8(backups));
}

bool isOwnProjectFile(const std::wstring& path)
{
    // The comparison is by exact text: the path must be spelled just as makeExpandedPath gives it.
    for (const wchar_t* life : {recoverFilePath, resumeFilePath, restartFilePath})
        if (path == System::FileName::makeExpandedPath(life))
            return true;
    return BackupHistory::isBackupFile(path);
}

void BackupHistory::updateTimer()
{
    const EditSettings& settings = service_.settings;
    if (settings.autoBackup != 0 && settings.autoBackupInterval > 0 && settings.autoBackupFileMax > 0) {
        // Minutes become milliseconds in 64 bits, because from 35792 minutes on the product
        // exceeds INT_MAX. An interval of 5 gives 300000; longer ones than fit are capped.
        const long long milliseconds = static_cast<long long>(settings.autoBackupInterval) * 60000;
        const auto period = static_cast<uint32_t>(std::min<long long>(milliseconds, INT_MAX));
        try {
            // The callback holds a plain pointer to this object, which must therefore live as long
            // as the timer can fire.
            timer_.set(period, [this] { autoBackupProject(); });
        } catch (const std::exception& e) {
            // Editing goes on without automatic backups.
            System::Log::error("Edit::BackupHistory::updateTimer", "%s", e.what());
        }
    } else {
        clearTimer();
    }
}

void BackupHistory::clearTimer()
{
    try {
        timer_.clear();
    } catch (const std::exception& e) {
        System::Log::error("Edit::BackupHistory::clearTimer", "%s", e.what());
    }
}

void BackupHistory::autoBackupProject()
{
    if (applicationFlags().crash.load())
        return;
    // A tick that arrives while a transaction waits on a dialog would save a
    // model in the middle of a change: the next tick makes up for it.
    if (service_.isLockedByThisThread())
        return;
    const uint64_t count = service_.transactionCount();
    // A tick turned away above leaves lastEditCount_ alone, so the next one still sees the change.
    // The count starts at 0, so a project without transactions gets no backup.
    if (count == lastEditCount_)
        return;
    // Noted before the save is tried: after a failure the next attempt waits for another edit and
    // does not repeat at every tick.
    lastEditCount_ = count;
    // Runs from the main loop: nothing may escape into it.
    try {
        const std::wstring path = System::FileName::makeDateTimeName(folder, autoPrefix, L"plp2");
        // Listing the path trims at once, so the oldest backup past the maximum is dropped before
        // the new file is written.
        addPath(path);
        System::Log::info("Edit::BackupHistory::autoBackupProject", L"auto backup : %ls", path.c_str());
        service_.saveProject(path, true);
    } catch (const std::exception& e) {
        System::Log::error("Edit::BackupHistory::autoBackupProject", "%s", e.what());
    }
}

} // namespace Edit
