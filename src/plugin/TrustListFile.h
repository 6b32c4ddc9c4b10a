#pragma once

#include "platform/file/LockFile.h"

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace Plugin {

// The file of the trust list, "%AppData%/module.ini", which every editor
// running on the data folder reads at its start and writes while it runs.
// An editor writes only its own answers: what it added, changed or removed
// since it last read or wrote the file, put on top of what the file holds
// at the moment of the write. The file is read and replaced under an
// advisory lock ("module.ini.lock" beside it), so that no other editor
// writes between the reading and the writing, and replaced whole through a
// temporary file, so that a reader never meets half a list.
//
// The text: one section per key, named by the key (UTF-8); "trust" holds
// the decimal integer; "crashed=1" marks a plug-in that ended a start;
// "scripts" holds the digest of an allowed file's script text. Lines end
// with CRLF. Main thread only.
class TrustListFile {
public:
    // What the file keeps of one entry.
    struct Stored {
        int trust = 0;
        bool crashed = false;
        std::string scripts;
        bool operator==(const Stored&) const = default;
    };
    using Entries = std::map<std::wstring, Stored>;

    // How long a write waits while another editor writes the file: far
    // longer than one write of it takes.
    static constexpr std::chrono::milliseconds defaultLockWait{5000};

    // `path` is expanded.
    explicit TrustListFile(std::wstring path);

    // Reads the file: the sections in file order, up to the first damaged
    // one (a section without "trust", a number that cannot be read), which
    // ends the reading with its error logged. A missing or unreadable file
    // gives none. This editor's changes count from here.
    Entries load();

    // Writes this editor's entries `current`: each that differs from what
    // the last load or write gave is put into the file as it is now, each
    // that this editor removed since is removed there; the entries of other
    // editors stay as they are. The keys in `dropped` (entries left out of
    // `current` because their files were not found in this run) are removed
    // only while they still hold what this editor read: another editor's
    // newer answer for them stays. Returns what the file holds after the
    // write, from now on what this editor's changes count from; none when
    // nothing was written (the lock stayed held by another editor, the file
    // could not be read or written: logged), and then the changes wait for
    // the next write.
    std::optional<Entries> write(const Entries& current, const std::set<std::wstring>& dropped);

    // Reads the file again while no change of this editor waits for a
    // write: what it holds (the other editors' answers since) is from now
    // on what this editor's changes count from. None, with nothing read,
    // while changes wait, or when the file is there but cannot be read.
    std::optional<Entries> reload();

    // Changes of this editor that a write could not put into the file yet.
    bool pending() const { return pending_; }

    // For tests that hold the lock: how long a write waits for it.
    void setLockWait(std::chrono::milliseconds wait) { lockWait_ = wait; }

    // The lock file's path beside the list's.
    static std::wstring lockPath(const std::wstring& path) { return path + L".lock"; }

private:
    // The file's entries as load() gives them; false in `readable` when the
    // file is there but could not be read.
    Entries read(bool& readable) const;
    bool store(const Entries& entries) const;

    std::wstring path_;
    std::chrono::milliseconds lockWait_ = defaultLockWait;
    // What the file held when this editor last read or wrote it.
    Entries base_;
    // Keys dropped as not found, until a write removed them.
    std::set<std::wstring> dropped_;
    bool pending_ = false;
};

} // namespace Plugin
