#include "platform/file/FileSystem.h"

#include "platform/encoding/Utf8Cut.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fnmatch.h>
#include <memory>
#include <mutex>
#include <random>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <time.h>
#include <unistd.h>
#include <unordered_map>

namespace Platform::File {

namespace {

// Seconds between 1601-01-01 and 1970-01-01.
constexpr int64_t epochDifference = 11644473600LL;

int64_t toWriteTime(const struct timespec& t)
{
    return (static_cast<int64_t>(t.tv_sec) + epochDifference) * 10000000LL + t.tv_nsec / 100;
}

// The test hook and the paths of the handles opened while it is set, both
// guarded by `mutex`; `set` lets every call skip the lock while no hook is
// set, which is always the case outside tests.
struct FaultState {
    std::atomic<bool> set{false};
    std::mutex mutex;
    std::shared_ptr<const FaultHook> hook;
    std::unordered_map<int, std::string> paths;
};

FaultState& faultState()
{
    static FaultState state;
    return state;
}

Fault askHook(Call call, const std::string& path)
{
    FaultState& state = faultState();
    std::shared_ptr<const FaultHook> hook;
    {
        std::lock_guard lock(state.mutex);
        hook = state.hook;
    }
    return hook ? (*hook)(call, path) : Fault{};
}

Fault injectedFault(Call call, const std::string& path)
{
    if (!faultState().set.load(std::memory_order_acquire))
        return {};
    return askHook(call, path);
}

Fault injectedFault(Call call, int handle)
{
    FaultState& state = faultState();
    if (!state.set.load(std::memory_order_acquire))
        return {};
    std::string path;
    {
        std::lock_guard lock(state.mutex);
        auto found = state.paths.find(handle);
        if (found == state.paths.end())
            return {};
        path = found->second;
    }
    return askHook(call, path);
}

void rememberHandle(int handle, const std::string& path)
{
    FaultState& state = faultState();
    if (!state.set.load(std::memory_order_acquire))
        return;
    std::lock_guard lock(state.mutex);
    state.paths[handle] = path;
}

void forgetHandle(int handle)
{
    FaultState& state = faultState();
    if (!state.set.load(std::memory_order_acquire))
        return;
    std::lock_guard lock(state.mutex);
    state.paths.erase(handle);
}

// Closes `handle` and reports what the close, or else the injected fault,
// says went wrong. Retrying after EINTR could close a handle another thread
// got meanwhile.
bool closeReporting(int handle, const Fault& fault, int& error)
{
    if (::close(handle) < 0 && errno != EINTR) {
        error = errno;
        return false;
    }
    if (fault.error) {
        error = fault.error;
        return false;
    }
    return true;
}

// The bytes a transfer may move before an injected fault stops it.
size_t transferLimit(const Fault& fault, size_t size)
{
    return fault.error ? static_cast<size_t>(std::min<uint64_t>(fault.bytesBefore, size)) : size;
}

// "<folder>/.<name>." : what every temporary sibling of `path` begins with.
std::string temporaryPrefix(const std::string& path, std::string& folder)
{
    constexpr size_t longestName = 180; // stays under the file systems' 255-byte name limit
    size_t slash = path.rfind('/');
    folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    name.resize(Platform::Encoding::utf8Prefix(name.data(), name.size(), longestName));
    // A leading point keeps the temporary file out of listings by extension.
    return "." + name + ".";
}

// The process id of a temporary name's "<pid>-<counter>-<8 hex digits>.tmp"
// ending; 0 when the ending is not of that form.
long temporaryOwner(const std::string& ending)
{
    constexpr const char suffix[] = ".tmp";
    constexpr size_t suffixLength = sizeof suffix - 1;
    constexpr size_t randomDigits = 8;
    if (ending.size() <= suffixLength || ending.compare(ending.size() - suffixLength, suffixLength, suffix) != 0)
        return 0;
    const std::string body = ending.substr(0, ending.size() - suffixLength);
    const size_t first = body.find('-');
    const size_t second = first == std::string::npos ? std::string::npos : body.find('-', first + 1);
    if (first == 0 || second == std::string::npos || second == first + 1
        || body.size() - second - 1 != randomDigits)
        return 0;
    auto allOf = [&](size_t from, size_t to, int (*test)(int)) {
        for (size_t i = from; i < to; ++i)
            if (!test(static_cast<unsigned char>(body[i])))
                return false;
        return true;
    };
    constexpr size_t longestPid = 9;
    if (first > longestPid || !allOf(0, first, isdigit) || !allOf(first + 1, second, isdigit)
        || !allOf(second + 1, body.size(), isxdigit))
        return 0;
    return std::strtol(body.substr(0, first).c_str(), nullptr, 10);
}

} // namespace

void setFaultHook(FaultHook hook)
{
    FaultState& state = faultState();
    std::lock_guard lock(state.mutex);
    state.hook = hook ? std::make_shared<const FaultHook>(std::move(hook)) : nullptr;
    state.set.store(state.hook != nullptr, std::memory_order_release);
    if (!state.hook)
        state.paths.clear();
}

int open(const std::string& path, OpenKind kind, int& error)
{
    int flags = O_CLOEXEC;
    switch (kind) {
    case OpenKind::Read: flags |= O_RDONLY; break;
    case OpenKind::WriteTruncate: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case OpenKind::WriteKeep: flags |= O_WRONLY | O_CREAT; break;
    case OpenKind::ReadWriteTruncate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    case OpenKind::WriteNew: flags |= O_WRONLY | O_CREAT | O_EXCL; break;
    }
    if (Fault fault = injectedFault(Call::Open, path); fault.error) {
        error = fault.error;
        return invalidHandle;
    }
    // Opening a pipe for reading waits for a writer, and a device may never
    // answer: files are read without waiting at the open, and only regular
    // files are read at all.
    if (kind == OpenKind::Read)
        flags |= O_NONBLOCK;
    int handle;
    do {
        handle = ::open(path.c_str(), flags, 0666);
    } while (handle < 0 && errno == EINTR);
    if (handle < 0) {
        error = errno;
        return invalidHandle;
    }
    if (kind == OpenKind::Read) {
        struct stat st {};
        int refusal = 0;
        if (fstat(handle, &st) < 0)
            refusal = errno;
        else if (S_ISDIR(st.st_mode))
            refusal = EISDIR; // opening a folder for reading succeeds on POSIX
        else if (!S_ISREG(st.st_mode))
            refusal = notRegularFile;
        else if (const int status = fcntl(handle, F_GETFL); status < 0 || fcntl(handle, F_SETFL, status & ~O_NONBLOCK) < 0)
            refusal = errno;
        if (refusal != 0) {
            ::close(handle);
            error = refusal;
            return invalidHandle;
        }
    }
    rememberHandle(handle, path);
    return handle;
}

void close(int handle)
{
    int ignored = 0;
    close(handle, ignored);
}

bool close(int handle, int& error)
{
    if (handle < 0)
        return true;
    const Fault fault = injectedFault(Call::Close, handle);
    forgetHandle(handle);
    return closeReporting(handle, fault, error);
}

bool checkClose(int handle, int& error)
{
    const Fault fault = injectedFault(Call::Close, handle);
    forgetHandle(handle);
    // The copy shares the open file and its lock; closing it flushes as
    // the last close would, and the lock stays with `handle`.
    const int copy = ::fcntl(handle, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        error = errno;
        return false;
    }
    return closeReporting(copy, fault, error);
}

bool isSameFile(int handle, const std::string& path)
{
    struct stat opened {};
    struct stat named {};
    return ::fstat(handle, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

bool lockExclusive(int handle, int& error)
{
    int result;
    do {
        result = flock(handle, LOCK_EX | LOCK_NB);
    } while (result < 0 && errno == EINTR);
    if (result < 0) {
        error = errno == EWOULDBLOCK ? EBUSY : errno;
        return false;
    }
    return true;
}

bool lockExclusiveSoon(int handle, int& error)
{
    // The clean-up holds a lock for a few system calls; these bounds are far
    // above that and far below any write.
    constexpr int attempts = 20;
    constexpr long pauseNanoseconds = 1'000'000;
    for (int attempt = 1;; ++attempt) {
        if (lockExclusive(handle, error))
            return true;
        if (error != EBUSY || attempt == attempts)
            return false;
        struct timespec pause {0, pauseNanoseconds};
        ::nanosleep(&pause, nullptr);
    }
}

int64_t read(int handle, void* buffer, size_t size, int& error)
{
    const Fault fault = injectedFault(Call::Read, handle);
    const size_t limit = transferLimit(fault, size);
    auto* p = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < limit) {
        ssize_t n = ::read(handle, p + done, limit - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return -1;
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    if (fault.error && done == limit) {
        error = fault.error;
        return -1;
    }
    return static_cast<int64_t>(done);
}

int64_t write(int handle, const void* buffer, size_t size, int& error)
{
    const Fault fault = injectedFault(Call::Write, handle);
    const size_t limit = transferLimit(fault, size);
    const auto* p = static_cast<const char*>(buffer);
    size_t done = 0;
    while (done < limit) {
        ssize_t n = ::write(handle, p + done, limit - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return done ? static_cast<int64_t>(done) : -1;
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    if (fault.error) {
        // A disk that fills up takes what fits and then refuses the rest.
        error = fault.error;
        return done ? static_cast<int64_t>(done) : -1;
    }
    return static_cast<int64_t>(done);
}

bool seek(int handle, int64_t position, int& error)
{
    if (lseek(handle, static_cast<off_t>(position), SEEK_SET) < 0) {
        error = errno;
        return false;
    }
    return true;
}

int64_t size(int handle, int& error)
{
    struct stat st {};
    if (fstat(handle, &st) < 0) {
        error = errno;
        return -1;
    }
    return static_cast<int64_t>(st.st_size);
}

bool flush(int handle, int& error)
{
    if (Fault fault = injectedFault(Call::Flush, handle); fault.error) {
        error = fault.error;
        return false;
    }
    int result;
    do {
        result = fsync(handle);
    } while (result < 0 && errno == EINTR);
    if (result < 0 && errno != EINVAL && errno != EROFS) {
        error = errno;
        return false;
    }
    return true;
}

void copyPermissions(int handle, const std::string& modelPath)
{
    struct stat st {};
    if (stat(modelPath.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        (void)fchmod(handle, st.st_mode & 07777);
}

bool rename(const std::string& from, const std::string& to, int& error)
{
    if (Fault fault = injectedFault(Call::Rename, to); fault.error) {
        error = fault.error;
        return false;
    }
    if (::rename(from.c_str(), to.c_str()) < 0) {
        error = errno;
        return false;
    }
    return true;
}

bool remove(const std::string& path, int& error)
{
    if (::unlink(path.c_str()) < 0) {
        error = errno;
        return false;
    }
    return true;
}

bool copyFile(const std::string& from, const std::string& to, int& error)
{
    std::error_code code;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, code);
    if (code) {
        error = code.value();
        return false;
    }
    return true;
}

std::string absolutePath(const std::string& path)
{
    std::error_code code;
    const std::filesystem::path absolute = std::filesystem::absolute(path, code);
    if (code)
        return {};
    return absolute.lexically_normal().string();
}

bool liesUnder(const std::string& path, const std::string& folder)
{
    std::error_code code;
    const auto parent = std::filesystem::weakly_canonical(std::filesystem::path(path).parent_path(), code);
    if (code)
        return false;
    const auto base = std::filesystem::weakly_canonical(std::filesystem::path(folder), code);
    if (code)
        return false;
    auto [baseEnd, parentAt] = std::mismatch(base.begin(), base.end(), parent.begin(), parent.end());
    return baseEnd == base.end();
}

bool setPermissions(const std::string& path, unsigned mode, int& error)
{
    if (::chmod(path.c_str(), static_cast<mode_t>(mode)) < 0) {
        error = errno;
        return false;
    }
    return true;
}

bool exists(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

bool isSameFileName(const std::string& a, const std::string& b)
{
    if (a.empty() || b.empty())
        return false;
    struct stat first {};
    struct stat second {};
    if (stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    std::error_code code;
    const std::filesystem::path left = std::filesystem::weakly_canonical(std::filesystem::absolute(a, code), code);
    if (code)
        return false;
    const std::filesystem::path right = std::filesystem::weakly_canonical(std::filesystem::absolute(b, code), code);
    return !code && left == right;
}

bool mayReplace(const std::string& path, int& error)
{
    struct stat st {};
    if (stat(path.c_str(), &st) < 0)
        return true;
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(path.c_str(), W_OK) < 0) {
        error = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ? EACCES : errno;
        return false;
    }
    return true;
}

bool isFile(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isDirectory(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isSpecialFile(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

Status status(const std::string& path)
{
    constexpr int64_t nanosecondsPerSecond = 1000000000;
    Status result;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return result;
    result.exists = true;
    result.regular = S_ISREG(st.st_mode);
    result.size = result.regular ? static_cast<uint64_t>(st.st_size) : 0;
    result.writeTime = static_cast<int64_t>(st.st_mtim.tv_sec) * nanosecondsPerSecond + st.st_mtim.tv_nsec;
    result.changeTime = static_cast<int64_t>(st.st_ctim.tv_sec) * nanosecondsPerSecond + st.st_ctim.tv_nsec;
    result.device = static_cast<uint64_t>(st.st_dev);
    result.inode = static_cast<uint64_t>(st.st_ino);
    return result;
}

bool createDirectories(const std::string& path, int& error)
{
    if (path.empty()) {
        error = ENOENT;
        return false;
    }
    if (isDirectory(path))
        return true;
    if (const Fault fault = injectedFault(Call::CreateFolder, path); fault.error) {
        error = fault.error;
        return false;
    }
    // Create each missing element from the root down.
    std::string partial;
    partial.reserve(path.size());
    size_t position = 0;
    while (position <= path.size()) {
        size_t next = path.find('/', position);
        if (next == std::string::npos)
            next = path.size();
        partial.assign(path, 0, next);
        position = next + 1;
        if (partial.empty() || partial.back() == '/')
            continue;
        if (mkdir(partial.c_str(), 0777) < 0) {
            int e = errno;
            if (e == EEXIST && isDirectory(partial))
                continue;
            error = e;
            return false;
        }
    }
    return true;
}

std::vector<DirectoryEntry> listDirectory(const std::string& folder)
{
    std::vector<DirectoryEntry> entries;
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return entries;
    int dirFd = dirfd(dir);
    while (struct dirent* e = readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        struct stat st {};
        if (fstatat(dirFd, e->d_name, &st, 0) < 0)
            continue; // vanished meanwhile, or a broken link
        DirectoryEntry entry;
        entry.name = e->d_name;
        entry.directory = S_ISDIR(st.st_mode);
        entry.size = static_cast<uint64_t>(st.st_size);
        entry.writeTime = toWriteTime(st.st_mtim);
        entries.push_back(std::move(entry));
    }
    closedir(dir);
    return entries;
}

bool matchName(const std::string& pattern, const std::string& name)
{
    return fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
}

std::string executablePath(int& error)
{
    char buffer[PATH_MAX + 1];
    ssize_t n = readlink("/proc/self/exe", buffer, PATH_MAX);
    if (n <= 0) {
        error = n < 0 ? errno : ENOENT;
        return {};
    }
    buffer[n] = '\0';
    return buffer;
}

std::string userDataFolder()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    if (home && home[0])
        return std::string(home) + "/.local/share";
    return {};
}

std::string temporarySibling(const std::string& path)
{
    static std::atomic<unsigned> counter{0};
    static thread_local std::mt19937 random{std::random_device{}()};
    std::string folder;
    const std::string prefix = temporaryPrefix(path, folder);
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, "%d-%u-%08x.tmp", static_cast<int>(getpid()), counter.fetch_add(1),
                  static_cast<unsigned>(random()));
    return folder + prefix + suffix;
}

namespace {

// Removes the temporary file when nobody holds it: its writer keeps the
// lock for as long as it writes, so a file that can be locked was left by
// a write that ended without finishing. The process id in its name says
// nothing here: a writer in another PID namespace or on another machine
// sharing the folder has ids of its own. Only a plain file is ours.
bool removeIfUnheld(const std::string& file)
{
    const int handle = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (handle < 0)
        return false;
    struct stat st {};
    int error = 0;
    // The name is checked before the lock too: a file renamed to its final
    // name since it was listed is a target now, whose lock keeps its next
    // writer waiting for as long as it is held here.
    const bool removed = ::fstat(handle, &st) == 0 && S_ISREG(st.st_mode) && isSameFile(handle, file) &&
                         lockExclusive(handle, error) && isSameFile(handle, file) && ::unlink(file.c_str()) == 0;
    ::close(handle);
    return removed;
}

// Removes the files of `folder` whose names `ownerOf` takes for temporary
// files (a process id above 0) that nobody holds; never one named after
// this process, whose writes may be under way on a file system that does
// not tell this process's own locks apart.
template <class OwnerOf>
int removeStaleTemporaryFilesOf(const std::string& folder, OwnerOf ownerOf)
{
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return 0;
    const long self = static_cast<long>(getpid());
    std::vector<std::string> candidates;
    while (struct dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        const long owner = ownerOf(name);
        if (owner > 0 && owner != self)
            candidates.push_back(name);
    }
    closedir(dir);
    int removed = 0;
    for (const std::string& name : candidates)
        if (removeIfUnheld(folder + name))
            ++removed;
    return removed;
}

} // namespace

bool removeUnheldTemporaryFile(const std::string& path) { return removeIfUnheld(path); }

int removeStaleTemporarySiblings(const std::string& path)
{
    std::string folder;
    const std::string prefix = temporaryPrefix(path, folder);
    return removeStaleTemporaryFilesOf(folder, [&prefix](const std::string& name) {
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
            return 0L;
        return temporaryOwner(name.substr(prefix.size()));
    });
}

int removeStaleTemporaryFilesBeside(const std::string& path)
{
    std::string folder;
    temporaryPrefix(path, folder);
    return removeStaleTemporaryFilesOf(folder, [](const std::string& name) {
        // "." + a name + "." + the owner's ending, as temporarySibling makes
        // them for any file of the folder.
        const size_t suffix = name.rfind(".tmp");
        if (name.size() < 2 || name[0] != '.' || suffix == std::string::npos || suffix == 0)
            return 0L;
        const size_t dot = name.rfind('.', suffix - 1);
        if (dot == std::string::npos || dot < 2)
            return 0L;
        return temporaryOwner(name.substr(dot + 1));
    });
}

} // namespace Platform::File
