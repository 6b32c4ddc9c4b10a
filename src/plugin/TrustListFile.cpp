#include "plugin/TrustListFile.h"

#include "system/Exception.h"
#include "system/FileName.h"
#include "system/IniFile.h"
#include "system/Log.h"
#include "system/Strings.h"

#include <cerrno>

namespace Plugin {

namespace {

constexpr const char* trustKey = "trust";
// Kept for a plug-in that ended a start, so that the question that asks
// about it again says so.
constexpr const char* crashedKey = "crashed";
// Kept with an allowed file: the digest of its script text.
constexpr const char* scriptsKey = "scripts";
constexpr const char* writePlace = "Plugin::TrustListFile::write";

} // namespace

TrustListFile::TrustListFile(std::wstring path) : path_(std::move(path)) {}

TrustListFile::Entries TrustListFile::read(bool& readable) const
{
    Entries entries;
    System::IniFile file;
    file.loadFile(path_);
    readable = !file.unreadable();
    try {
        for (const auto& [name, keys] : file.sections()) {
            if (name.empty())
                continue;
            const System::IniFile::SectionRef section = file.getSection(name);
            const System::IniFile::VALUE& value = section.getValue(trustKey);
            Stored stored;
            stored.trust = value.text.empty() ? 0 : value.toInt();
            stored.crashed = section.findValue(crashedKey).toInt(0) != 0;
            stored.scripts = section.findValue(scriptsKey).text;
            entries[System::fromUtf8(name)] = std::move(stored);
        }
    } catch (const std::exception&) {
        // Logged when raised; the entries after the damage are asked about
        // again.
    }
    return entries;
}

TrustListFile::Entries TrustListFile::load()
{
    bool readable = true;
    base_ = read(readable);
    dropped_.clear();
    pending_ = false;
    return base_;
}

std::optional<TrustListFile::Entries> TrustListFile::reload()
{
    if (pending_)
        return std::nullopt;
    bool readable = true;
    Entries entries = read(readable);
    if (!readable)
        return std::nullopt;
    base_ = entries;
    return entries;
}

bool TrustListFile::store(const Entries& entries) const
{
    try {
        System::IniFile::Save save(path_);
        for (const auto& [key, stored] : entries) {
            save.writeSection(System::toUtf8(key));
            save.writeText(trustKey, std::to_string(stored.trust));
            if (stored.crashed)
                save.writeText(crashedKey, "1");
            if (!stored.scripts.empty())
                save.writeText(scriptsKey, stored.scripts);
        }
        save.close();
        return true;
    } catch (const std::exception&) {
        // Logged when raised; the old file stays whole.
        return false;
    }
}

std::optional<TrustListFile::Entries> TrustListFile::write(const Entries& current,
                                                          const std::set<std::wstring>& dropped)
{
    dropped_.insert(dropped.begin(), dropped.end());
    pending_ = true;
    // A data folder deleted while the editor runs is made again for the
    // lock as it is for the file.
    System::FileName::restoreDataFolder(lockPath(path_));
    Platform::File::LockFile lock(System::toUtf8(lockPath(path_)));
    int error = 0;
    if (!lock.acquire(lockWait_, error)) {
        if (error == EBUSY) {
            System::Log::error(writePlace,
                               L"the trust list stayed locked by another editor: this editor's answers are written "
                               L"later : %ls",
                               path_.c_str());
            return std::nullopt;
        }
        // A folder or file system without the lock still gets the answers,
        // merged as well, only without the guard against a writer between.
        System::Log::warn(writePlace, "the trust list is written without its lock : %s (%s)",
                          System::toUtf8(lockPath(path_)).c_str(),
                          System::Exception::systemText(System::Exception::hresultFromErrno(error)));
    }
    bool readable = true;
    Entries merged = read(readable);
    if (!readable) {
        // Replacing it would lose every answer it holds.
        System::Log::error(writePlace, L"the trust list could not be read and is not replaced : %ls", path_.c_str());
        return std::nullopt;
    }
    for (const auto& [key, stored] : current) {
        const auto before = base_.find(key);
        if (before != base_.end() && before->second == stored)
            continue;
        merged[key] = stored;
        dropped_.erase(key);
    }
    for (const auto& [key, stored] : base_) {
        if (current.contains(key))
            continue;
        const auto now = merged.find(key);
        if (now == merged.end())
            continue;
        // A dropped entry that another editor answered anew stays theirs.
        if (dropped_.contains(key) && !(now->second == stored))
            continue;
        merged.erase(now);
    }
    if (!store(merged))
        return std::nullopt;
    base_ = merged;
    dropped_.clear();
    pending_ = false;
    return merged;
}

} // namespace Plugin
