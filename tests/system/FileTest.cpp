#include "system/AlignedBuffer.h"
#include "system/DataBuffer.h"
#include "system/File.h"
#include "system/FileError.h"
#include "system/FindPointer.h"
#include "system/Log.h"

#include "support/ErrorText.h"
#include "support/FileFaults.h"
#include "support/HeldFile.h"
#include "support/SanitizerBuild.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <cstdlib>
#include <cstdio>
#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace System;
namespace fs = std::filesystem;

namespace {

std::wstring wide(const fs::path& p)
{
    return p.wstring();
}

using ::Test::errorText;

std::vector<std::wstring> names(const std::vector<File::FileEntry>& entries)
{
    std::vector<std::wstring> result;
    for (auto& e : entries)
        result.push_back(e.path);
    std::sort(result.begin(), result.end());
    return result;
}

} // namespace

TEST(File, WriteReadSeekAndSize)
{
    ::Test::TempDir dir;
    std::wstring path = wide(dir / "data.bin");
    {
        File f;
        f.open(path, File::ModeWrite);
        f.write("0123456789", 10);
        f.close();
    }
    EXPECT_EQ(::Test::readFile(dir / "data.bin"), "0123456789");

    File f;
    f.open(path, File::ModeRead);
    EXPECT_EQ(f.getSize(), 10);
    char buffer[4] = {};
    f.seek(6);
    f.readBlock(buffer, 4);
    EXPECT_EQ(std::string(buffer, 4), "6789");
    // Asking for more than remains is a read fault.
    f.seek(8);
    std::string text = errorText([&] { f.readBlock(buffer, 4); });
    EXPECT_NE(text.find("[Place]\nSystem::File::readBlock()"), std::string::npos) << text;
}

TEST(File, OpenFailureNamesThePath)
{
    ::Test::TempDir dir;
    std::wstring path = wide(dir / "missing.txt");
    File f;
    std::string text = errorText([&] { f.open(path, File::ModeRead); });
    EXPECT_EQ(text, "failed to open file.\n\n[Note]\n" + (dir / "missing.txt").string() +
                        "\n\n[Place]\nSystem::File::open()");
    EXPECT_FALSE(f.isOpen());
    // A folder is not a file either.
    EXPECT_NE(errorText([&] { f.open(wide(dir.path()), File::ModeRead); }).find("failed to open file."),
              std::string::npos);
    EXPECT_NE(errorText([&] { f.open(wide(dir.path()), File::ModeWrite); }).find("failed to open file."),
              std::string::npos);
}

TEST(File, ModeWriteReplacesOnlyWhenComplete)
{
    ::Test::TempDir dir;
    fs::path target = dir / "settings.ini";
    ::Test::writeFile(target, "old contents");
    std::wstring path = wide(target);

    // While the new file is being written, the old one is still whole.
    {
        File f;
        f.open(path, File::ModeWrite);
        f.write("new", 3);
        EXPECT_EQ(::Test::readFile(target), "old contents");
        f.close();
    }
    EXPECT_EQ(::Test::readFile(target), "new");

    // Discarded, or abandoned by an exception: the old file stays, and no
    // temporary file is left behind.
    {
        File f;
        f.open(path, File::ModeWrite);
        f.write("half", 4);
        f.discard();
    }
    try {
        File f;
        f.open(path, File::ModeWrite);
        f.write("half", 4);
        throw std::runtime_error("writer failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(::Test::readFile(target), "new");
    // The destructor finishes a file that was written to the end.
    {
        File f;
        f.open(path, File::ModeWrite);
        f.write("done", 4);
    }
    EXPECT_EQ(::Test::readFile(target), "done");
    std::vector<std::string> left;
    for (auto& e : fs::directory_iterator(dir.path()))
        left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"settings.ini"});
}

TEST(File, FailedWriteKeepsTheOldFile)
{
    ::Test::TempDir dir;
    fs::path target = dir / "project.plp2";
    ::Test::writeFile(target, "saved project");

    // A file-size limit makes the write fail part way, as a full disk would.
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 1000;
    setrlimit(RLIMIT_FSIZE, &small);
    std::string text;
    {
        File f;
        f.open(wide(target), File::ModeWrite);
        std::string block(4000, 'x');
        text = errorText([&] { f.write(block.data(), block.size()); });
        f.close(); // the contents are not whole: nothing replaces the old file
    }
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_NE(text.find("[Place]\nSystem::File::write()"), std::string::npos) << text;
    // The system's own reason for refusing the rest, not a made-up one.
    EXPECT_NE(text.find("File too large"), std::string::npos) << text;
    EXPECT_EQ(::Test::readFile(target), "saved project");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

namespace {

// The errno a call throws with, or 0.
int errorCode(const std::function<void()>& call)
{
    try {
        call();
    } catch (const FileError& e) {
        return e.code();
    } catch (const std::exception&) {
        return -1;
    }
    return 0;
}

// The names in a folder.
std::vector<std::string> folderNames(const fs::path& folder)
{
    std::vector<std::string> left;
    for (auto& e : fs::directory_iterator(folder))
        left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    return left;
}

} // namespace

TEST(File, EveryFailedStepOfAWriteKeepsTheSystemsReason)
{
    using Platform::File::Call;
    struct Case {
        Call call;
        int error;
    };
    // A disk that fills part way through a block, a quota, a network disk
    // that reports the full disk only when flushed or closed, a folder that
    // may not be changed, a disk mounted read-only.
    const Case cases[] = {{Call::Write, ENOSPC}, {Call::Write, EDQUOT}, {Call::Flush, EDQUOT},
                          {Call::Close, ENOSPC}, {Call::Rename, EACCES}, {Call::Open, EROFS}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(strerrordesc_np(c.error)) + " at call " + std::to_string(int(c.call)));
        ::Test::TempDir dir;
        const fs::path target = dir / "project.plp2";
        ::Test::writeFile(target, "saved project");
        // The bytes go to the temporary file; the rename names the target.
        ::Test::FileFaults faults({{c.call, c.call == Call::Rename ? "/project.plp2" : ".tmp", c.error, 100}});
        int code = 0;
        std::string text;
        try {
            File f;
            f.open(wide(target), File::ModeWrite);
            const std::string block(4000, 'x');
            f.write(block.data(), block.size());
            f.close();
        } catch (const FileError& e) {
            code = e.code();
            text = e.what();
        }
        EXPECT_EQ(faults.hits(), 1);
        EXPECT_EQ(code, c.error) << text;
        // A failed open says "failed to open file." with the path; the
        // other steps name the system's reason in the text too.
        if (c.call != Call::Open) {
            EXPECT_NE(text.find(strerrordesc_np(c.error)), std::string::npos) << text;
        }
        EXPECT_EQ(::Test::readFile(target), "saved project");
        EXPECT_EQ(folderNames(dir.path()), std::vector<std::string>{"project.plp2"});
    }
}

TEST(File, AFileSetReadOnlyIsNotReplaced)
{
    ::Test::TempDir dir;
    const fs::path target = dir / "locked.plp2";
    ::Test::writeFile(target, "kept");
    fs::permissions(target, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // The folder allows the rename, and the super-user passes every access
    // check: the file's own bits still say that it is to stay as it is.
    for (int mode : {File::ModeWrite, File::ModeWriteShared, File::ModeWriteKeep}) {
        SCOPED_TRACE(mode);
        File f;
        EXPECT_EQ(errorCode([&] { f.open(wide(target), mode); }), EACCES);
        EXPECT_FALSE(f.isOpen());
    }
    EXPECT_EQ(::Test::readFile(target), "kept");
    EXPECT_EQ(folderNames(dir.path()), std::vector<std::string>{"locked.plp2"});
    // Made writable again, it is replaced as usual.
    fs::permissions(target, fs::perms::owner_write, fs::perm_options::add);
    File f;
    f.open(wide(target), File::ModeWrite);
    f.write("new", 3);
    f.close();
    EXPECT_EQ(::Test::readFile(target), "new");
}

TEST(File, AReadThatFailsIsAnErrorWithItsReason)
{
    using Platform::File::Call;
    ::Test::TempDir dir;
    const fs::path target = dir / "project.plp2";
    ::Test::writeFile(target, std::string(50000, 'x'));
    // No permission to read (the super-user would read a 0200 file), and a
    // disk that fails in the middle of the file.
    for (auto [call, error] : {std::pair{Call::Open, EACCES}, std::pair{Call::Read, EIO}}) {
        SCOPED_TRACE(strerrordesc_np(error));
        ::Test::FileFaults faults({{call, "project.plp2", error, 20000}});
        EXPECT_EQ(errorCode([&] { File::readAllBytes(wide(target)); }), error);
        std::string bytes = "untouched";
        int failure = 0;
        EXPECT_FALSE(File::loadBytes(wide(target), bytes, &failure));
        EXPECT_EQ(failure, error);
        EXPECT_EQ(bytes, "untouched");
    }
    EXPECT_EQ(File::readAllBytes(wide(target)).size(), 50000u);
    EXPECT_EQ(errorCode([&] { File::readAllBytes(wide(dir / "absent.plp2")); }), ENOENT);
}

TEST(File, StaleTemporaryFilesOfKilledWritesGoAndHeldOnesStay)
{
    ::Test::TempDir dir;
    const fs::path target = dir / "work.plp2";
    ::Test::writeFile(target, "saved");
    // A save whose process is killed before it closes the file, and one
    // still writing while the clean-up looks: it holds its file.
    int resume[2];
    int ready[2];
    ASSERT_EQ(::pipe(resume), 0);
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t killed = fork();
    ASSERT_GE(killed, 0);
    if (killed == 0) {
        File f;
        f.open(wide(target), File::ModeWrite);
        f.write("half of a project", 17);
        _exit(0); // no destructor, no close: as if killed
    }
    int status = 0;
    ASSERT_EQ(waitpid(killed, &status, 0), killed);
    const pid_t writing = fork();
    ASSERT_GE(writing, 0);
    if (writing == 0) {
        ::close(resume[1]);
        File f;
        f.open(wide(dir / "other.plp2"), File::ModeWrite);
        f.write("under way", 9);
        char signal = 1;
        (void)::write(ready[1], &signal, 1);
        (void)::read(resume[0], &signal, 1);
        _exit(0);
    }
    ::close(resume[0]);
    ::close(ready[1]);
    char opened = 0;
    ASSERT_EQ(::read(ready[0], &opened, 1), 1);
    ::close(ready[0]);
    const std::string writingPrefix = ".other.plp2." + std::to_string(writing) + "-";
    std::string under;
    for (const std::string& name : folderNames(dir.path()))
        if (name.rfind(writingPrefix, 0) == 0)
            under = name;
    ASSERT_FALSE(under.empty());
    EXPECT_TRUE(::Test::isHeld(dir / under));

    // A save under way elsewhere: its name gives an id that no process of
    // this machine has, but it is held.
    const std::string elsewhere = ".work.plp2." + std::to_string(killed) + "-7-0badf00d.tmp";
    // Left by an earlier process whose id is running again now.
    const std::string reused = ".work.plp2." + std::to_string(getppid()) + "-3-0badf00d.tmp";
    const std::string own = ".work.plp2." + std::to_string(getpid()) + "-3-0badf00d.tmp";
    const std::string unlike = ".work.plp2.backup.tmp";
    ::Test::HeldFile held(dir / elsewhere, "x");
    for (const std::string& name : {reused, own, unlike})
        ::Test::writeFile(dir / name, "x");
    EXPECT_EQ(File::removeStaleTemporaryFiles(wide(target)), 2);
    EXPECT_EQ(File::removeStaleTemporaryFilesBeside(wide(target)), 0);
    std::vector<std::string> expected{elsewhere, own, unlike, under, "work.plp2"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folderNames(dir.path()), expected);
    EXPECT_EQ(::Test::readFile(target), "saved");

    // Once the writer is gone without closing, its file goes too.
    ::close(resume[1]);
    ASSERT_EQ(waitpid(writing, &status, 0), writing);
    EXPECT_EQ(File::removeStaleTemporaryFilesBeside(wide(target)), 1);
    EXPECT_FALSE(fs::exists(dir / under));
}

TEST(File, FailedReplaceIsReportedAndCleansUp)
{
    ::Test::TempDir dir;
    fs::path target = dir / "scene.scene";
    File f;
    f.open(wide(target), File::ModeWrite);
    f.write("data", 4);
    // Something else takes the name meanwhile: a folder cannot be replaced.
    fs::create_directories(target / "inside");
    std::string text = errorText([&] { f.close(); });
    EXPECT_EQ(text.rfind("名前の変更に失敗しました", 0), 0u) << text;
    EXPECT_FALSE(f.isOpen());
    EXPECT_TRUE(fs::is_directory(target / "inside"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

namespace {

// Names of the system calls the file layer stands in for: a text shown to
// a user says what failed in the program's words instead.
constexpr const char* systemCallNames[] = {"CreateFile", "ReadFile",    "WriteFile",          "SetFilePointer",
                                           "GetFileSize", "FlushFileBuffers", "CloseHandle", "MoveFileEx",
                                           "SHCreateDirectory", "SHGetKnownFolderPath", "CopyFile", "() failed"};

} // namespace

TEST(File, EveryFailedStepNamesItsActionNotASystemCall)
{
    using Platform::File::Call;
    struct Case {
        const char* name;
        Call call;
        const char* pathPart;
        int error;
        // What fails, given the folder.
        std::function<void(const fs::path& dir)> step;
        const char* action;
    };
    auto writeTarget = [](const fs::path& dir) {
        File f;
        f.open(wide(dir / "project.plp2"), File::ModeWrite);
        f.write("new contents", 12);
        f.close();
    };
    const Case cases[] = {
        {"read", Call::Read, "project.plp2", EIO, [](const fs::path& dir) {
             File f;
             f.open(wide(dir / "project.plp2"), File::ModeRead);
             char bytes[4];
             f.readBlock(bytes, sizeof bytes);
         }, "ファイルの読み込みに失敗しました"},
        {"write", Call::Write, ".tmp", ENOSPC, writeTarget, "ファイルの書き込みに失敗しました"},
        {"flush", Call::Flush, ".tmp", EDQUOT, writeTarget, "ファイルの内容をディスクに書き込めませんでした"},
        {"close", Call::Close, ".tmp", ENOSPC, writeTarget, "ファイルを閉じられませんでした"},
        {"rename", Call::Rename, "/project.plp2", EACCES, writeTarget, "名前の変更に失敗しました"},
        {"folder", Call::CreateFolder, "/sub", EROFS, [](const fs::path& dir) {
             File::createDirectory(wide(dir / "sub" / "deeper"));
         }, "フォルダの作成に失敗しました"},
        {"seek", Call::Open, "(none)", 0, [](const fs::path&) {
             File f;
             f.seek(4);
         }, "ファイルの読み書き位置の移動に失敗しました"},
        {"size", Call::Open, "(none)", 0, [](const fs::path&) {
             File f;
             (void)f.getSize();
         }, "ファイルサイズの取得に失敗しました"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::Test::TempDir dir;
        ::Test::writeFile(dir / "project.plp2", "saved project");
        ::Test::FileFaults faults({{c.call, c.pathPart, c.error, 0}});
        const std::string text = errorText([&] { c.step(dir.path()); });
        EXPECT_EQ(text.rfind(c.action, 0), 0u) << text;
        for (const char* name : systemCallNames)
            EXPECT_EQ(text.find(name), std::string::npos) << name << " in " << text;
        EXPECT_EQ(::Test::readFile(dir / "project.plp2"), "saved project");
    }
}

namespace {

// A fresh folder in memory where the machine has one (else in the system's
// temporary folder), removed with its contents: for a race of names and
// locks, in which the disk's flush of every write would only take time.
class MemoryFolder {
public:
    MemoryFolder()
    {
        const fs::path memory = "/dev/shm";
        std::error_code error;
        if (!fs::is_directory(memory, error)) {
            fallback_.emplace();
            path_ = fallback_->path();
            return;
        }
        std::string pattern = (memory / "plomer2-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~MemoryFolder()
    {
        std::error_code error;
        if (!fallback_)
            fs::remove_all(path_, error);
    }
    MemoryFolder(const MemoryFolder&) = delete;
    MemoryFolder& operator=(const MemoryFolder&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::optional<::Test::TempDir> fallback_;
    fs::path path_;
};

// Writes of one file that a clean-up in another process races
// (PLOMER2_RACE_WRITES sets another count).
int raceWriteCount()
{
    constexpr int defaultWrites = 20000;
    const char* told = std::getenv("PLOMER2_RACE_WRITES");
    return told && std::atoi(told) > 0 ? std::atoi(told) : defaultWrites;
}

} // namespace

TEST(File, WritesRacingTheCleanUpOfAnotherProcessAllLand)
{
    const MemoryFolder dir;
    const fs::path target = dir / "race.plp2";
    ::Test::writeFile(target, "first");
    // The clean-up of stale temporary files, as a second editor opening or
    // saving the same project runs it, over and over until told to stop.
    // (It may take a temporary file in the moment between its creation and
    // its lock: the writer then takes another name.)
    int stop[2];
    int ready[2];
    ASSERT_EQ(::pipe(stop), 0);
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t cleaner = fork();
    ASSERT_GE(cleaner, 0);
    if (cleaner == 0) {
        ::close(stop[1]);
        ::close(ready[0]);
        ::fcntl(stop[0], F_SETFL, O_NONBLOCK);
        char signal = 1;
        (void)::write(ready[1], &signal, 1);
        while (::read(stop[0], &signal, 1) < 0 && errno == EAGAIN)
            File::removeStaleTemporaryFiles(wide(target));
        _exit(0);
    }
    ::close(stop[0]);
    ::close(ready[1]);
    char started = 0;
    ASSERT_EQ(::read(ready[0], &started, 1), 1);
    ::close(ready[0]);

    const int writes = raceWriteCount();
    int failures = 0;
    std::string firstFailure;
    for (int i = 0; i < writes; ++i) {
        const std::string contents = "write " + std::to_string(i);
        try {
            File f;
            f.open(wide(target), File::ModeWrite);
            f.write(contents.data(), contents.size());
            f.close();
        } catch (const FileError& e) {
            if (failures++ == 0)
                firstFailure = std::string(e.what()) + "\n" + strerrordesc_np(e.code());
        }
    }
    ::close(stop[1]);
    int status = 0;
    ASSERT_EQ(waitpid(cleaner, &status, 0), cleaner);
    std::printf("%d writes racing a clean-up: %d failed\n", writes, failures);
    EXPECT_EQ(failures, 0) << firstFailure;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(::Test::readFile(target), "write " + std::to_string(writes - 1));
    EXPECT_EQ(folderNames(dir.path()), std::vector<std::string>{"race.plp2"});
}

TEST(File, SecondWriterOfTheSameFileFails)
{
    ::Test::TempDir dir;
    fs::path target = dir / "shared.ini";
    ::Test::writeFile(target, "x");
    File first;
    first.open(wide(target), File::ModeWrite);
    File second;
    EXPECT_NE(errorText([&] { second.open(wide(target), File::ModeWrite); }).find("failed to open file."),
              std::string::npos);
    // Readers are never kept out.
    File reader;
    reader.open(wide(target), File::ModeRead);
    EXPECT_EQ(reader.getSize(), 1);
    first.close();
    second.open(wide(target), File::ModeWrite);
    second.close();

    // The log file (mode 2) stays readable but has only one writer.
    File log;
    log.open(wide(dir / "run.log"), File::ModeWriteShared);
    log.write("line\n", 5);
    EXPECT_EQ(::Test::readFile(dir / "run.log"), "line\n");
    File log2;
    EXPECT_THROW(log2.open(wide(dir / "run.log"), File::ModeWriteShared), std::runtime_error);
}

TEST(File, KeepAndTemporaryModes)
{
    ::Test::TempDir dir;
    fs::path keep = dir / "keep.bin";
    ::Test::writeFile(keep, "abcdef");
    {
        File f;
        f.open(wide(keep), File::ModeWriteKeep);
        f.seek(2);
        f.write("XY", 2);
    }
    EXPECT_EQ(::Test::readFile(keep), "abXYef");

    fs::path temp = dir / "alias.tmp";
    {
        File f;
        f.open(wide(temp), File::ModeTemporary);
        f.write("hello", 5);
        f.seek(0);
        char buffer[5];
        f.readBlock(buffer, 5);
        EXPECT_EQ(std::string(buffer, 5), "hello");
        EXPECT_TRUE(fs::exists(temp));
    }
    EXPECT_FALSE(fs::exists(temp));
}

TEST(File, ReadWholeTextFile)
{
    ::Test::TempDir dir;
    struct Case {
        const char* name;
        std::string bytes;
        std::wstring text;
    } cases[] = {
        {"utf8.txt", "\xE6\x97\xA5\xE6\x9C\xAC=1\r\n", L"\u65E5\u672C=1\r\n"},
        {"bom.txt", "\xEF\xBB\xBFx", L"\uFEFFx"},              // the mark is kept
        {"ansi.txt", "\x83\x65\x83\x58\x83\x67", L"\u30C6\u30B9\u30C8"}, // CP932
        {"empty.txt", "", L""},
        {"nul.txt", std::string("ab\0\xFF", 4), L"ab"},          // up to the first NUL
    };
    for (const auto& c : cases) {
        ::Test::writeFile(dir / c.name, c.bytes);
        std::wstring text = L"unchanged";
        EXPECT_TRUE(File::read(wide(dir / c.name), text)) << c.name;
        EXPECT_EQ(text, c.text) << c.name;
    }
    std::wstring text = L"unchanged";
    EXPECT_FALSE(File::read(wide(dir / "missing.txt"), text));
    EXPECT_EQ(text, L"unchanged");
}

TEST(File, ListingByPatternAndFolders)
{
    ::Test::TempDir dir;
    for (const char* name : {"a.anm", "b.ANM", "c.anm2", "d.obj", "e.anm.bak", "noext"})
        ::Test::writeFile(dir / name, "12345");
    fs::create_directory(dir / "sub.anm");
    fs::create_directory(dir / "Plugins");
    fs::create_directory(dir / ".hidden");

    std::wstring folder = wide(dir.path());
    EXPECT_EQ(names(File::findFiles(folder + L"/*.anm")), (std::vector<std::wstring>{L"a.anm", L"b.ANM"}));
    EXPECT_EQ(names(File::findFiles(folder + L"\\*.anm2")), std::vector<std::wstring>{L"c.anm2"});
    EXPECT_EQ(names(File::findFilesByPattern(folder + L"/*.obj")), std::vector<std::wstring>{folder + L"/d.obj"});
    EXPECT_EQ(names(File::findFiles(folder + L"/*.obj", folder + L"/")), std::vector<std::wstring>{folder + L"/d.obj"});
    EXPECT_EQ(File::findFiles(folder + L"/*.*").size(), 6u);
    EXPECT_TRUE(File::findFiles(folder + L"/*.xyz").empty());
    EXPECT_TRUE(File::findFiles(folder + L"/missing/*.anm").empty());

    auto entries = File::findFiles(folder + L"/*.obj");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].size, 5u);
    EXPECT_GT(entries[0].lastWriteTime, 116444736000000000LL); // after 1970

    auto dirs = File::findDirectories(folder + L"/*");
    std::sort(dirs.begin(), dirs.end());
    EXPECT_EQ(dirs, (std::vector<std::wstring>{L"Plugins", L"sub.anm"}));
}

TEST(File, SortFileListByPath)
{
    std::vector<File::FileEntry> list{{L"/b/x", 1, 0}, {L"/a/Z", 2, 0}, {L"/a/z", 3, 0}, {L"/a/B", 4, 0}};
    auto sorted = File::sortFileList(list);
    std::vector<std::wstring> paths;
    for (auto* e : sorted)
        paths.push_back(e->path);
    EXPECT_EQ(paths, (std::vector<std::wstring>{L"/a/B", L"/a/Z", L"/a/z", L"/b/x"}));
}

TEST(File, DeleteGuardRemovesUnfinishedFiles)
{
    ::Test::TempDir dir;
    std::wstring kept = wide(dir / "kept.png");
    std::wstring dropped = wide(dir / "dropped.png");
    ::Test::writeFile(dir / "kept.png", "x");
    ::Test::writeFile(dir / "dropped.png", "x");
    {
        File::deleteFileGuard guard(&kept);
        guard.clear();
    }
    {
        File::deleteFileGuard guard(&dropped);
    }
    EXPECT_TRUE(fs::exists(dir / "kept.png"));
    EXPECT_FALSE(fs::exists(dir / "dropped.png"));
}

TEST(File, CreateDirectoryWithParents)
{
    ::Test::TempDir dir;
    std::wstring deep = wide(dir / "a" / "b" / "c");
    File::createDirectory(deep);
    File::createDirectory(deep); // existing: fine
    EXPECT_TRUE(fs::is_directory(dir / "a" / "b" / "c"));
    ::Test::writeFile(dir / "plain", "x");
    std::string text = errorText([&] { File::createDirectory(wide(dir / "plain" / "sub")); });
    EXPECT_EQ(text.rfind("フォルダの作成に失敗しました", 0), 0u) << text;
    EXPECT_NE(text.find("[Place]\nSystem::File::createDirectory()"), std::string::npos);
}

TEST(Buffers, GrowOnlyAllocation)
{
    DataBuffer data;
    data.allocMemory(100);
    uint8_t* first = data.data();
    ASSERT_NE(first, nullptr);
    data.allocMemory(50);
    EXPECT_EQ(data.data(), first);
    EXPECT_EQ(data.capacity(), 100u);
    EXPECT_EQ(data.size(), 50u);
    data.allocMemory(200);
    EXPECT_EQ(data.capacity(), 200u);
    EXPECT_EQ(data.size(), 200u);

    AlignedBuffer aligned;
    for (uint32_t n : {1u, 33u, 4096u, 100u}) {
        aligned.allocMemory(n);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned.data()) % 32, 0u);
        EXPECT_EQ(aligned.size(), n);
    }
    EXPECT_EQ(aligned.capacity(), 4096u);
}

TEST(Buffers, OutOfMemoryLeavesTheBufferEmpty)
{
    if (::Test::addressSanitizerBuild)
        GTEST_SKIP() << "the address checker needs more address space than the limit below leaves";
    // An address-space limit makes the large request fail even where the
    // system would overcommit.
    struct rlimit old {};
    getrlimit(RLIMIT_AS, &old);
    struct rlimit limited = old;
    limited.rlim_cur = 3ull << 30;
    setrlimit(RLIMIT_AS, &limited);
    DataBuffer data;
    AlignedBuffer aligned;
    data.allocMemory(16);
    aligned.allocMemory(16);
    std::string dataText = errorText([&] { data.allocMemory(0xFFFFFFF0u); });
    std::string alignedText = errorText([&] { aligned.allocMemory(0xFFFFFFF0u); });
    setrlimit(RLIMIT_AS, &old);

    EXPECT_NE(dataText.find("[Place]\nSystem::DataBuffer::allocMemory()"), std::string::npos) << dataText;
    EXPECT_NE(alignedText.find("[Place]\nSystem::AlignedBuffer::allocMemory()"), std::string::npos) << alignedText;
    EXPECT_EQ(data.data(), nullptr);
    EXPECT_EQ(data.capacity(), 0u);
    EXPECT_EQ(data.size(), 0u);
    EXPECT_EQ(aligned.data(), nullptr);
    EXPECT_EQ(aligned.size(), 0u);
    data.allocMemory(8); // usable again
    EXPECT_EQ(data.size(), 8u);
}

TEST(FindPointer, FirstMatchOrNull)
{
    auto a = std::make_shared<int>(1), b = std::make_shared<int>(2), c = std::make_shared<int>(2);
    std::vector<std::shared_ptr<int>> list{a, b, c};
    EXPECT_EQ(findPointerIf(list, [](const auto& p) { return *p == 2; }), b);
    EXPECT_EQ(findPointerIf(list, [](const auto& p) { return *p == 3; }), nullptr);
    int x = 5;
    std::vector<int*> raw{&x};
    EXPECT_EQ(findPointerIf(raw, [](int* p) { return *p == 5; }), &x);
}
