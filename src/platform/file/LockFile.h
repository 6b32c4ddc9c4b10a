#pragma once

#include <chrono>
#include <string>

namespace Platform::File {

// An advisory lock that programs sharing a folder take around a
// read-change-write of one of its files, so that no writer replaces the
// file between another's reading and writing. The lock is held on a file
// of its own beside the data (created when missing and never removed:
// removing it would let two writers lock two different files), because the
// data file itself is replaced by each write. Released when the object goes
// or the process ends, however it ends. One thread owns the object.
class LockFile {
public:
    // `path` is the lock file's UTF-8 path; nothing is opened yet.
    explicit LockFile(std::string path);
    ~LockFile();
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    // Takes the lock, waiting up to `wait` while another holder has it.
    // False with the errno in `error`: EBUSY when the lock stayed held for
    // the whole wait; another value when the lock file cannot be opened or
    // locked (a folder that cannot be written, a file system without
    // locks, something other than a regular file under its name).
    bool acquire(std::chrono::milliseconds wait, int& error);
    bool held() const { return handle_ >= 0; }
    // Gives the lock up; nothing when it is not held.
    void release();

private:
    std::string path_;
    int handle_ = -1;
};

} // namespace Platform::File
