#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The thin layer over the POSIX file calls. Paths are UTF-8; every call that
// can fail returns false (or -1) and leaves the errno value in `error`, so
// that callers build their own error texts with the call names they report.
namespace Platform::File {

constexpr int invalidHandle = -1;
// The error of reading what is not a regular file (a pipe, a socket, a
// device): ENXIO, "no such device or address", as opening a pipe without
// waiting reports it for writing.
constexpr int notRegularFile = ENXIO;

enum class OpenKind {
    Read,             // must exist and be a regular file; never waits at the open
    WriteTruncate,    // created or replaced
    WriteKeep,        // created or opened, contents kept
    ReadWriteTruncate,
    WriteNew,         // must not exist (temporary files)
};

int open(const std::string& path, OpenKind kind, int& error);
void close(int handle);
// Closes and says whether the system kept every byte written: some file
// systems (network disks with quotas) report a full disk only here.
bool close(int handle, int& error);

// What closing the file would report (a network disk with a quota tells of
// lost bytes only at a close), learnt by closing a second handle of the
// same open file: `handle` stays open and keeps its lock. Asked of the test
// hook as the handle's Call::Close; the handle is not watched by the hook
// afterwards.
bool checkClose(int handle, int& error);

// Advisory lock that keeps a second writer of the same file out. Readers
// never take it, so a file that is being written stays readable.
bool lockExclusive(int handle, int& error);
// lockExclusive for the lock that keeps a second writer of a file out: a
// lock held only for a moment is waited out. The clean-up of stale
// temporary files tests the lock of each file it meets, and the file it
// opened under a temporary name may have become the target by then; a
// writer holds its lock for its whole write.
bool lockExclusiveSoon(int handle, int& error);
// Whether the open handle is the file the path names now (not a file that
// was removed or replaced since it was opened).
bool isSameFile(int handle, const std::string& path);

// Reads or writes up to `size` bytes, retrying short transfers; returns the
// number of bytes moved (less than asked only at the end of the file), or
// -1 on failure.
int64_t read(int handle, void* buffer, size_t size, int& error);
int64_t write(int handle, const void* buffer, size_t size, int& error);
bool seek(int handle, int64_t position, int& error);
int64_t size(int handle, int& error);
// Flushes the file's data to the disk.
bool flush(int handle, int& error);
// Gives the file the permission bits of `modelPath` when that exists.
void copyPermissions(int handle, const std::string& modelPath);

bool rename(const std::string& from, const std::string& to, int& error);
bool remove(const std::string& path, int& error);

// Copies the file's bytes to `to`, replacing a file there.
bool copyFile(const std::string& from, const std::string& to, int& error);
// The path made absolute against the working folder, with "." and ".."
// resolved by name (links are not followed); empty on failure.
std::string absolutePath(const std::string& path);

// Whether the folder of `path`, every link resolved, lies inside `folder`
// (resolved as well); false when either cannot be resolved.
bool liesUnder(const std::string& path, const std::string& folder);
// Sets the permission bits (as chmod); false on failure.
bool setPermissions(const std::string& path, unsigned mode, int& error);

bool exists(const std::string& path);
// Whether two paths name one file: the same file on the disk when both
// exist (links of either kind followed), else the same path once made
// absolute and every link of its folders resolved.
bool isSameFileName(const std::string& a, const std::string& b);
// Whether a writer may replace the existing file: false, with the reason,
// for a file whose permission bits allow no writer at all (a file set
// read-only: the super-user's access check would pass it) and for one the
// system denies this user. A missing file gives true.
bool mayReplace(const std::string& path, int& error);
// A regular file (after links), not a folder or a device.
bool isFile(const std::string& path);
bool isDirectory(const std::string& path);
// Something that is there but neither a regular file nor a folder: a pipe,
// a socket or a device, which a reader opening it would wait at.
bool isSpecialFile(const std::string& path);
// What the file system holds at a path (links followed), read without
// opening the file.
struct Status {
    bool exists = false;
    bool regular = false;
    uint64_t size = 0;
    // Nanoseconds since 1970-01-01 UTC, to the file system's resolution.
    int64_t writeTime = 0;
    // When the file's bytes or entry last changed, in the same units. Unlike
    // the write time no program can set it: a rewrite whose write time was
    // put back (touch -r) still moves it.
    int64_t changeTime = 0;
    // Which file it is: one replaced by another (a save through a temporary
    // file) has another identity, even at the same size and time.
    uint64_t device = 0;
    uint64_t inode = 0;
};
Status status(const std::string& path);
// Creates the folder and any missing parents; an existing folder is success.
bool createDirectories(const std::string& path, int& error);

struct DirectoryEntry {
    std::string name;
    bool directory = false;
    uint64_t size = 0;
    // 100-nanosecond intervals since 1601-01-01 UTC.
    int64_t writeTime = 0;
};

// The entries of a folder in the order the file system reports them,
// without "." and "..". A missing or unreadable folder gives an empty list.
std::vector<DirectoryEntry> listDirectory(const std::string& folder);

// Wildcard match of a file name ("*" and "?"), ignoring the case of ASCII
// letters as the file systems the settings files come from do.
bool matchName(const std::string& pattern, const std::string& name);

// The running program file; empty on failure.
std::string executablePath(int& error);
// The per-user data folder ($XDG_DATA_HOME, else ~/.local/share); empty
// when neither the variable nor a home folder is known.
std::string userDataFolder();

// A name no other file of the folder has, for a temporary file beside
// `path`: "." + name + ".<process id>-<counter>-<random>.tmp". Its writer
// holds lockExclusive on it from its creation until it has been renamed to
// its final name: a temporary name nobody holds was left by a dead write.
std::string temporarySibling(const std::string& path);
// Removes the temporary siblings of `path` that writes cut short (a kill,
// a power loss) left behind: only files nobody holds the lock of, so a
// write under way is never touched, whichever machine or PID namespace it
// runs in. Returns how many were removed.
int removeStaleTemporarySiblings(const std::string& path);
// The same for the temporary files of every name in the folder of `path`
// (what writes of other files of that folder left behind).
int removeStaleTemporaryFilesBeside(const std::string& path);
// Removes one temporary file the caller knows to be left by a process that
// has ended, when nobody holds its lock after all: true when removed.
bool removeUnheldTemporaryFile(const std::string& path);

// Failures that tests put in the way of the calls above. While a hook is
// set, open asks it with the path, and read, write, flush, close and rename
// ask it with the path the handle was opened with; createDirectories asks
// it with the path of a folder it is about to make. A fault with an error
// makes the call fail with that errno after moving at most `bytesBefore`
// bytes (reads and writes), as a disk that fills up or fails mid-way does.
enum class Call { Open, Read, Write, Flush, Close, Rename, CreateFolder };
struct Fault {
    int error = 0;
    uint64_t bytesBefore = 0;
};
using FaultHook = std::function<Fault(Call call, const std::string& path)>;
// Sets or, with an empty hook, removes the hook. Any thread may call the
// file functions meanwhile; the hook is called on the calling thread.
void setFaultHook(FaultHook hook);

} // namespace Platform::File
