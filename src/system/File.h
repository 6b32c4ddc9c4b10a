#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace System {

// One open file of the program. Every settings, project, log and media file
// goes through it. Paths are wide, "/"-separated and already expanded.
//
// Open modes:
//   0 read; others may read; the file must exist
//   1 write; no second writer; replaces or creates the file
//   2 write; others may read; replaces or creates the file
//   3 write; others may read; opens or creates, keeping the contents
//   4 read and write; no second writer; replaces or creates; the file is
//     deleted when closed
//
// Mode 1 never truncates the old file: the bytes go to a temporary file in
// the same folder, and close() flushes it and renames it over the target.
// A target whose permission bits allow no writer (a file set read-only) is
// refused, as it is for the other writing modes.
// A failed write, a close() that fails, or an exception that unwinds
// through the owner discards the temporary file and leaves the old file as
// it was.
class File {
public:
    enum Mode : int {
        ModeRead = 0,
        ModeWrite = 1,
        ModeWriteShared = 2,
        ModeWriteKeep = 3,
        ModeTemporary = 4,
    };

    struct FileEntry {
        std::wstring path;
        uint32_t size = 0;          // low 32 bits of the file size
        int64_t lastWriteTime = 0;  // 100 ns units since 1601-01-01 UTC
    };

    // Deletes the file at `path` when destroyed while the pointer is set:
    // a writer sets it before writing and clears it once the file is whole.
    class deleteFileGuard {
    public:
        explicit deleteFileGuard(const std::wstring* path = nullptr) : path_(path) {}
        ~deleteFileGuard();
        deleteFileGuard(const deleteFileGuard&) = delete;
        deleteFileGuard& operator=(const deleteFileGuard&) = delete;
        void set(const std::wstring* path) { path_ = path; }
        void clear() { path_ = nullptr; }

    private:
        const std::wstring* path_;
    };

    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Closes a file already held (finishing it), then opens. Throws
    // "failed to open file." with the path as note. Every failure of this
    // class throws a System::FileError, which keeps the errno.
    void open(const std::wstring& path, int mode);
    // Exactly `count` bytes or the error exception (read fault at the end).
    void readBlock(void* buffer, size_t count);
    // Throws the error of a short read unless the file holds `count` bytes
    // from `offset`: readers check what a header declares before they
    // reserve memory for it.
    void requireBytes(int64_t offset, uint64_t count) const;
    void write(const void* buffer, size_t count);
    void seek(int64_t position);
    int64_t getSize() const;
    bool isOpen() const { return handle_ >= 0; }

    // Finishes and closes the file; for mode 1 this is where the new
    // contents replace the old file. Throws when that fails (the old file
    // is kept). Closing a closed file does nothing. The destructor finishes
    // a file left open too, but can only log a failure: writers call
    // close() to hear of it.
    void close();
    // Closes without finishing: a mode-1 file keeps its old contents.
    void discard();

    // Reads a whole text file: UTF-8 when the bytes up to the first NUL are
    // valid UTF-8, else the ANSI code page. False on any failure, leaving
    // `text` untouched.
    static bool read(const std::wstring& path, std::wstring& text);
    // The raw bytes of a file, quietly: false when it cannot be read, with
    // the errno in `failure` when given.
    static bool loadBytes(const std::wstring& path, std::string& bytes, int* failure = nullptr);
    // The raw bytes of a file that must be read whole; throws the file
    // error (System::FileError, with the system's reason) otherwise.
    static std::string readAllBytes(const std::wstring& path);
    // Removes what mode-1 writes of `path` left behind when their process
    // died before close(): their temporary files, which may be as large as
    // the file itself. Never one whose writer holds it locked. Returns how many.
    static int removeStaleTemporaryFiles(const std::wstring& path);
    // The same for the temporary files of every file in the folder of
    // `path`, whatever their names: where a writer of changing names
    // (exports) starts writing.
    static int removeStaleTemporaryFilesBeside(const std::wstring& path);
    // Creates the folder with any missing parents; an existing one is fine.
    static void createDirectory(const std::wstring& path);
    // Deletes a file; false (nothing logged) when that fails.
    static bool deleteFile(const std::wstring& path);

    // Files matching a wildcard pattern ("%Log%/*.log"), folders skipped,
    // in the order the file system lists them. With a folder, entries carry
    // folder + "/" + name, else the bare name. A pattern with a concrete
    // extension only matches names whose extension has the same length.
    static std::vector<FileEntry> findFiles(const std::wstring& pattern, const std::wstring* folder = nullptr);
    static std::vector<FileEntry> findFiles(const std::wstring& pattern, const std::wstring& folder);
    // findFiles with the pattern's own folder: entries carry full paths.
    static std::vector<FileEntry> findFilesByPattern(const std::wstring& pattern);
    // Sub-folder names matching a pattern; names beginning with "." are left out.
    static std::vector<std::wstring> findDirectories(const std::wstring& pattern);
    // Pointers to the entries sorted by path (code units, case-sensitive).
    static std::vector<const FileEntry*> sortFileList(const std::vector<FileEntry>& list);

    // The per-user data folder the program's data folder goes into.
    static std::wstring getSystemDirectory();

private:
    void release(bool finish);

    int handle_ = -1;
    int mode_ = -1;
    int lockHandle_ = -1;     // mode 1: the old file, locked against a second writer
    bool failed_ = false;     // mode 1: a write failed, the new contents are not whole
    int uncaught_ = 0;        // exceptions in flight when opened
    std::string path_;        // UTF-8 target
    std::string tempPath_;    // mode 1: where the bytes go until close()
};

} // namespace System
