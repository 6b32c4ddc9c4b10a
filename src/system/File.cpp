#include "system/File.h"

#include "system/Exception.h"
#include "system/FileError.h"
#include "system/FileName.h"
#include "system/Log.h"
#include "system/Strings.h"

#include "platform/file/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>

namespace System {

namespace {

namespace Fs = Platform::File;

// A transfer that moved fewer bytes than asked is a "read fault" or "write
// fault"; these are the errno values reported for them when the system gave
// no reason of its own.
constexpr int readFault = ENODATA;
constexpr int writeFault = EIO;

// The error exception of a failed call, keeping the errno for the message:
// the user reads the action, the log the system call.
FileError callError(FileAction action, const char* call, const char* place, int code)
{
    return FileError::failure(action, call, place, code);
}

bool isValidUtf8(const unsigned char* p, size_t n)
{
    size_t i = 0;
    while (i < n) {
        unsigned char b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        size_t extra;
        char32_t c;
        char32_t minimum;
        if ((b & 0xE0) == 0xC0) {
            extra = 1; c = b & 0x1F; minimum = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2; c = b & 0x0F; minimum = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3; c = b & 0x07; minimum = 0x10000;
        } else {
            return false;
        }
        if (i + extra >= n)
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (p[i + k] & 0x3F);
        }
        if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

std::wstring withoutTrailingSeparators(std::wstring folder)
{
    while (folder.size() > 1 && (folder.back() == L'/' || folder.back() == L'\\'))
        folder.pop_back();
    return folder;
}

struct SplitPattern {
    std::string folder;      // UTF-8, "" for the current folder
    std::string namePattern; // UTF-8
    std::wstring extension;  // the pattern's extension, when concrete
    bool concreteExtension = false;
};

SplitPattern splitPattern(const std::wstring& pattern)
{
    std::wstring expanded = FileName::makeExpandedPath(pattern);
    SplitPattern result;
    size_t slash = expanded.rfind(L'/');
    std::wstring name = slash == std::wstring::npos ? expanded : expanded.substr(slash + 1);
    if (slash != std::wstring::npos)
        result.folder = toUtf8(slash == 0 ? std::wstring(L"/") : expanded.substr(0, slash));
    // "*.*" means every file, with or without a point, as the find functions
    // the settings were written for treat it.
    if (name == L"*.*")
        name = L"*";
    size_t point = name.rfind(L'.');
    if (point != std::wstring::npos) {
        result.extension = name.substr(point + 1);
        result.concreteExtension = result.extension.find_first_of(L"*?[") == std::wstring::npos;
    }
    result.namePattern = toUtf8(name);
    return result;
}

} // namespace

File::deleteFileGuard::~deleteFileGuard()
{
    if (path_)
        File::deleteFile(*path_);
}

File::~File()
{
    try {
        // An exception unwinding through the owner means the contents are
        // not whole: keep the old file.
        release(std::uncaught_exceptions() <= uncaught_);
    } catch (...) {
        // Already logged by the error builder.
    }
}

void File::open(const std::wstring& path, int mode)
{
    constexpr const char* place = "System::File::open";
    close();
    std::string target = toUtf8(path);
    int error = 0;
    int handle = Fs::invalidHandle;
    int lockHandle = Fs::invalidHandle;
    std::string tempPath;

    auto fail = [&](const char* call, int code) -> FileError {
        (void)Exception::hresultError(call, place, Exception::hresultFromErrno(code));
        if (handle >= 0)
            Fs::close(handle);
        if (lockHandle >= 0)
            Fs::close(lockHandle);
        if (!tempPath.empty()) {
            int ignored = 0;
            Fs::remove(tempPath, ignored);
        }
        return FileError(Exception::message(place, "failed to open file.", target.c_str()), code);
    };

    if (mode != ModeRead)
        FileName::restoreDataFolder(path);
    switch (mode) {
    case ModeRead:
        handle = Fs::open(target, Fs::OpenKind::Read, error);
        if (handle < 0)
            throw fail("CreateFileW", error);
        break;
    case ModeWrite: {
        if (Fs::isDirectory(target))
            throw fail("CreateFileW", EISDIR);
        // A file set read-only is not replaced, though the folder would
        // allow the rename.
        if (!Fs::mayReplace(target, error))
            throw fail("CreateFileW", error);
        // The old file stays untouched until close(); its lock keeps a
        // second writer of the same file out meanwhile.
        if (Fs::exists(target)) {
            lockHandle = Fs::open(target, Fs::OpenKind::Read, error);
            if (lockHandle >= 0 && !Fs::lockExclusiveSoon(lockHandle, error))
                throw fail("CreateFileW", error);
        }
        // The temporary file is held while it is written: the clean-up of
        // writes cut short removes only files nobody holds. One removed in
        // the moment between its creation and the lock is left for a new
        // name.
        for (int attempt = 0; attempt < 16 && handle < 0; ++attempt) {
            tempPath = Fs::temporarySibling(target);
            handle = Fs::open(tempPath, Fs::OpenKind::WriteNew, error);
            if (handle < 0 && error != EEXIST)
                break;
            if (handle < 0)
                continue;
            // Busy: a clean-up holds it and removes it next. Where the file
            // system keeps no locks, no clean-up can take it either.
            int lockError = 0;
            if ((!Fs::lockExclusive(handle, lockError) && lockError == EBUSY) || !Fs::isSameFile(handle, tempPath)) {
                Fs::close(handle);
                handle = Fs::invalidHandle;
                error = EEXIST;
            }
        }
        if (handle < 0) {
            tempPath.clear();
            throw fail("CreateFileW", error);
        }
        Fs::copyPermissions(handle, target);
        break;
    }
    case ModeWriteShared:
    case ModeWriteKeep:
    case ModeTemporary: {
        auto kind = mode == ModeWriteShared ? Fs::OpenKind::WriteTruncate
                    : mode == ModeWriteKeep ? Fs::OpenKind::WriteKeep
                                            : Fs::OpenKind::ReadWriteTruncate;
        if (!Fs::mayReplace(target, error))
            throw fail("CreateFileW", error);
        handle = Fs::open(target, kind, error);
        if (handle < 0)
            throw fail("CreateFileW", error);
        if (!Fs::lockExclusive(handle, error))
            throw fail("CreateFileW", error);
        break;
    }
    default:
        throw fail("CreateFileW", EINVAL);
    }

    handle_ = handle;
    mode_ = mode;
    lockHandle_ = lockHandle;
    failed_ = false;
    uncaught_ = std::uncaught_exceptions();
    path_ = std::move(target);
    tempPath_ = std::move(tempPath);
}

void File::readBlock(void* buffer, size_t count)
{
    constexpr const char* place = "System::File::readBlock";
    int error = 0;
    int64_t n = Fs::read(handle_, buffer, count, error);
    if (n < 0)
        throw callError(FileAction::Read, "ReadFile", place, error);
    if (static_cast<size_t>(n) != count)
        throw FileError(Exception::systemError(place, readFault), readFault);
}

void File::requireBytes(int64_t offset, uint64_t count) const
{
    const int64_t size = getSize();
    if (offset < 0 || offset > size || count > uint64_t(size - offset))
        throw FileError(Exception::systemError("System::File::requireBytes", readFault), readFault);
}

void File::write(const void* buffer, size_t count)
{
    constexpr const char* place = "System::File::write";
    int error = 0;
    int64_t n = Fs::write(handle_, buffer, count, error);
    if (n < 0) {
        failed_ = true;
        throw callError(FileAction::Write, "WriteFile", place, error);
    }
    if (static_cast<size_t>(n) != count) {
        // A disk that fills up takes part of the bytes and then says why it
        // refuses the rest: that reason is the one to report.
        failed_ = true;
        if (error != 0)
            throw callError(FileAction::Write, "WriteFile", place, error);
        throw FileError(Exception::systemError(place, writeFault), writeFault);
    }
}

void File::seek(int64_t position)
{
    int error = 0;
    if (!Fs::seek(handle_, position, error))
        throw callError(FileAction::Seek, "SetFilePointerEx", "System::File::seek", error);
}

int64_t File::getSize() const
{
    int error = 0;
    int64_t size = Fs::size(handle_, error);
    if (size < 0)
        throw callError(FileAction::Size, "GetFileSizeEx", "System::File::getSize", error);
    return size;
}

void File::close()
{
    release(true);
}

void File::discard()
{
    release(false);
}

void File::release(bool finish)
{
    if (handle_ < 0)
        return;
    int handle = handle_;
    int lockHandle = lockHandle_;
    int mode = mode_;
    std::string tempPath = std::move(tempPath_);
    std::string target = std::move(path_);
    bool whole = finish && !failed_;
    handle_ = -1;
    lockHandle_ = -1;
    mode_ = -1;
    failed_ = false;
    tempPath_.clear();
    path_.clear();

    int error = 0;
    if (mode == ModeWrite) {
        // The temporary file keeps its lock until it has the target's name:
        // a clean-up of writes cut short (in this or another process) takes
        // only files nobody holds, so it never meets this one unheld under
        // its temporary name. A file system that reports lost bytes only at
        // a close is asked before the rename, on a second handle, so that
        // the old file stays when it does.
        struct Step {
            FileAction action;
            const char* call;
        };
        const Step* failed = nullptr;
        static constexpr Step flushStep{FileAction::Flush, "FlushFileBuffers"};
        static constexpr Step closeStep{FileAction::Close, "CloseHandle"};
        static constexpr Step renameStep{FileAction::Rename, "MoveFileExW"};
        if (whole && !Fs::flush(handle, error))
            failed = &flushStep;
        if (whole && !failed && !Fs::checkClose(handle, error))
            failed = &closeStep;
        if (whole && !failed && !Fs::rename(tempPath, target, error))
            failed = &renameStep;
        if (!whole || failed) {
            int ignored = 0;
            Fs::remove(tempPath, ignored);
        }
        Fs::close(handle);
        Fs::close(lockHandle);
        if (failed)
            throw callError(failed->action, failed->call, "System::File::close", error);
        return;
    }
    Fs::close(handle);
    if (mode == ModeTemporary)
        Fs::remove(target, error);
}

bool File::read(const std::wstring& path, std::wstring& text)
{
    try {
        File file;
        file.open(path, ModeRead);
        int error = 0;
        int64_t size = Fs::size(file.handle_, error);
        if (size < 0)
            throw Exception::hresultError("ReadFile", "System::File::read", Exception::hresultFromErrno(error));
        std::string bytes(static_cast<uint32_t>(size), '\0');
        int64_t n = Fs::read(file.handle_, bytes.data(), bytes.size(), error);
        if (n < 0)
            throw Exception::hresultError("ReadFile", "System::File::read", Exception::hresultFromErrno(error));
        bytes.resize(static_cast<size_t>(n));
        size_t end = bytes.find('\0');
        if (end != std::string::npos)
            bytes.resize(end);
        if (isValidUtf8(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()))
            fromUtf8(bytes.c_str(), text);
        else
            fromAnsi(bytes.c_str(), text);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool File::loadBytes(const std::wstring& path, std::string& bytes, int* failure)
{
    int error = 0;
    int handle = Fs::open(toUtf8(path), Fs::OpenKind::Read, error);
    if (handle < 0) {
        if (failure)
            *failure = error;
        return false;
    }
    int64_t size = Fs::size(handle, error);
    bool ok = size >= 0;
    if (ok) {
        std::string data(static_cast<size_t>(size), '\0');
        int64_t n = Fs::read(handle, data.data(), data.size(), error);
        ok = n >= 0;
        if (ok) {
            data.resize(static_cast<size_t>(n));
            bytes = std::move(data);
        }
    }
    Fs::close(handle);
    if (!ok && failure)
        *failure = error;
    return ok;
}

std::string File::readAllBytes(const std::wstring& path)
{
    std::string bytes;
    int error = 0;
    if (!loadBytes(path, bytes, &error)) {
        const std::string target = toUtf8(path);
        (void)Exception::hresultError("ReadFile", "System::File::readAllBytes", Exception::hresultFromErrno(error));
        throw FileError(Exception::message("System::File::readAllBytes", "failed to read file.", target.c_str()),
                        error);
    }
    return bytes;
}

int File::removeStaleTemporaryFiles(const std::wstring& path)
{
    return Fs::removeStaleTemporarySiblings(toUtf8(path));
}

int File::removeStaleTemporaryFilesBeside(const std::wstring& path)
{
    return Fs::removeStaleTemporaryFilesBeside(toUtf8(path));
}

void File::createDirectory(const std::wstring& path)
{
    int error = 0;
    if (!Fs::createDirectories(toUtf8(path), error))
        throw callError(FileAction::CreateFolder, "SHCreateDirectory", "System::File::createDirectory", error);
}

bool File::deleteFile(const std::wstring& path)
{
    int error = 0;
    return Fs::remove(toUtf8(path), error);
}

std::vector<File::FileEntry> File::findFiles(const std::wstring& pattern, const std::wstring* folder)
{
    std::vector<FileEntry> result;
    SplitPattern split = splitPattern(pattern);
    std::wstring prefix;
    if (folder) {
        prefix = withoutTrailingSeparators(FileName::makeExpandedPath(*folder));
        if (prefix != L"/")
            prefix.push_back(L'/');
    }
    for (auto& entry : Fs::listDirectory(split.folder)) {
        if (entry.directory || !Fs::matchName(split.namePattern, entry.name))
            continue;
        std::wstring name = fromUtf8(entry.name);
        if (split.concreteExtension) {
            // Only names whose extension is as long as the pattern's: "*.anm"
            // must not also bring "*.anm2".
            size_t point = name.rfind(L'.');
            if (point == std::wstring::npos || name.size() - point - 1 != split.extension.size())
                continue;
        }
        FileEntry e;
        e.path = prefix + name;
        e.size = static_cast<uint32_t>(entry.size);
        e.lastWriteTime = entry.writeTime;
        result.push_back(std::move(e));
    }
    return result;
}

std::vector<File::FileEntry> File::findFiles(const std::wstring& pattern, const std::wstring& folder)
{
    return findFiles(pattern, &folder);
}

std::vector<File::FileEntry> File::findFilesByPattern(const std::wstring& pattern)
{
    std::wstring folder = FileName::getDirectory(FileName::makeExpandedPath(pattern));
    return findFiles(pattern, &folder);
}

std::vector<std::wstring> File::findDirectories(const std::wstring& pattern)
{
    std::vector<std::wstring> result;
    SplitPattern split = splitPattern(pattern);
    for (auto& entry : Fs::listDirectory(split.folder)) {
        if (!entry.directory || entry.name.empty() || entry.name[0] == '.')
            continue;
        if (!Fs::matchName(split.namePattern, entry.name))
            continue;
        result.push_back(fromUtf8(entry.name));
    }
    return result;
}

std::vector<const File::FileEntry*> File::sortFileList(const std::vector<FileEntry>& list)
{
    std::vector<const FileEntry*> sorted;
    sorted.reserve(list.size());
    for (const auto& entry : list)
        sorted.push_back(&entry);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const FileEntry* a, const FileEntry* b) { return a->path < b->path; });
    return sorted;
}

std::wstring File::getSystemDirectory()
{
    std::string folder = Fs::userDataFolder();
    if (folder.empty())
        throw callError(FileAction::FindFolder, "SHGetKnownFolderPath", "System::File::getSystemDirectory", ENOENT);
    return fromUtf8(folder);
}

} // namespace System
