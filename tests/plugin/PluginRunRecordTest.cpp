// The run records as the next start takes them: what a run that ended
// wrote comes back once, a running editor's record is no end and a quit
// removes only the quitting editor's own, and a record anything else wrote
// yields only safe plug-in keys and a count in range.
#include "plugin/ModuleService.h"
#include "plugin/PluginRunRecord.h"
#include "platform/file/FileSystem.h"
#include "support/HeldFile.h"
#include "support/TempDir.h"
#include "system/Strings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using Platform::Process::ProcessIdentity;

// A process that ran once under this test's id and has ended: the id is
// this process's, the start time not.
ProcessIdentity endedProcess(uint64_t earlier)
{
    ProcessIdentity process = Platform::Process::currentProcess();
    process.startTicks -= earlier + 1;
    return process;
}

struct RunRecordFile : ::testing::Test {
    ::Test::TempDir dir;
    std::wstring path() const { return System::fromUtf8((dir.path() / "module.running").string()); }
    // What a start of this process takes.
    Plugin::PluginRunRecord::Previous read(const std::set<std::string>& explained = {}) const
    {
        return Plugin::PluginRunRecord(path()).takeEnded(&Plugin::ModuleService::isSafeModuleKey, explained);
    }
    size_t filesLeft() const
    {
        return size_t(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()));
    }
};

TEST_F(RunRecordFile, ARunThatDidNotEndLeavesWhatItLoadedAndTheRowBeforeIt)
{
    EXPECT_EQ(read().unexplained, 0);
    {
        Plugin::PluginRunRecord record(path(), endedProcess(0));
        record.begin(1, {L"earlier.plf2"});
        record.addLoaded(L"first.plf2");
        record.addLoaded(L"フォルダ\\second.mod2");
        // Gone without end(), as a killed run.
    }
    const Plugin::PluginRunRecord::Previous previous = read();
    // That run, and the one it counted before it.
    EXPECT_EQ(previous.unexplained, 2);
    EXPECT_EQ(previous.earlier, std::vector<std::wstring>{L"earlier.plf2"});
    EXPECT_EQ(previous.loaded, (std::vector<std::wstring>{L"first.plf2", L"フォルダ\\second.mod2"}));
    // Counted once.
    EXPECT_EQ(read().unexplained, 0);
    EXPECT_EQ(filesLeft(), 0u);

    Plugin::PluginRunRecord record(path(), endedProcess(0));
    record.begin(0, {});
    record.end();
    EXPECT_EQ(read().unexplained, 0);
}

TEST_F(RunRecordFile, AForeignRecordGivesOnlySafeKeysAndACountInRange)
{
    const struct {
        const char* text;
        int count;
        std::vector<std::wstring> loaded;
    } cases[] = {
        {"unexplained=2\nloaded=good.plf2\n", 2, {L"good.plf2"}},
        {"unexplained=99999999999999\nloaded=a.plf2\nloaded=a.plf2\n", 0, {L"a.plf2"}},
        {"unexplained=-3\n", 0, {}},
        {"unexplained=2x\n", 0, {}},
        {"unexplained=1001\n", 0, {}},
        {"loaded=../../etc/passwd\nloaded=/abs.plf2\nloaded=[section]\nloaded=a=b\nloaded=\n", 0, {}},
        {"loaded=a\\b\\c.plf2\nloaded=\\lead.plf2\nloaded=tab\there.plf2\n", 0, {}},
        {"loaded=\xff\xfe.plf2\nloaded=ok.plf2", 0, {L"ok.plf2"}},
        {"garbage\n\n\nloaded=x.plf2\r\n", 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::error_code ignored;
        fs::remove(dir.path() / "module.running", ignored);
        {
            std::FILE* file = std::fopen((dir.path() / "module.running").c_str(), "wb");
            ASSERT_NE(file, nullptr);
            std::fputs(c.text, file);
            std::fclose(file);
        }
        const Plugin::PluginRunRecord::Previous previous = read();
        EXPECT_EQ(previous.unexplained, c.count + 1);
        EXPECT_EQ(previous.loaded, c.loaded);
    }
}

// What stands under the record's name and cannot be read as one still says
// that the run did not end by the program's exit; nothing of it is read,
// and a pipe does not hold the start.
TEST_F(RunRecordFile, ARecordThatIsNoSmallFileCountsAsFoundUnread)
{
    const fs::path at = dir.path() / "module.running";
    ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
    Plugin::PluginRunRecord::Previous previous = read();
    EXPECT_EQ(previous.unexplained, 1);
    EXPECT_TRUE(previous.loaded.empty());
    EXPECT_FALSE(fs::exists(fs::symlink_status(at)));

    std::string big = "unexplained=3\nloaded=a.plf2\n";
    big.resize(Plugin::PluginRunRecord::maximumBytes + 1, '\n');
    ::Test::writeFile(at, big);
    previous = read();
    EXPECT_EQ(previous.unexplained, 1);
    EXPECT_TRUE(previous.loaded.empty());
}

// A child process that runs until the object goes: an editor beside.
class RunningChild {
public:
    RunningChild()
    {
        EXPECT_EQ(::pipe(pipe_), 0);
        id_ = ::fork();
        if (id_ == 0) {
            ::close(pipe_[1]);
            char byte = 0;
            (void)!::read(pipe_[0], &byte, 1);
            ::_exit(0);
        }
        ::close(pipe_[0]);
    }
    ~RunningChild()
    {
        ::close(pipe_[1]);
        int status = 0;
        ::waitpid(id_, &status, 0);
    }
    RunningChild(const RunningChild&) = delete;
    RunningChild& operator=(const RunningChild&) = delete;
    ProcessIdentity identity() const { return Platform::Process::runningProcess(id_).value_or(ProcessIdentity{}); }

private:
    pid_t id_ = -1;
    int pipe_[2] = {-1, -1};
};

// Records of editors on one data folder as a start takes them: only those
// of ended processes, each counted once with the runs it counted; a live
// editor's stays, and an editor's quit removes its own alone.
TEST_F(RunRecordFile, EditorsOnOneFolderTakeOnlyTheRecordsOfEndedProcesses)
{
    RunningChild beside;
    ASSERT_NE(beside.identity().id, 0);
    enum class Who { Beside, BesideQuit, Ended, EndedExplained, Legacy, NoIdentity };
    struct Record {
        Who who;
        int before;
        const wchar_t* loaded;
    };
    const struct {
        const char* what;
        std::vector<Record> records;
        int unexplained;
        std::vector<std::wstring> loaded;
        // Files left once the start took its share.
        size_t left;
    } cases[] = {
        {"an editor running beside", {{Who::Beside, 1, L"a.plf2"}}, 0, {}, 1},
        {"an editor beside that quit", {{Who::BesideQuit, 1, L"a.plf2"}}, 0, {}, 0},
        {"one ended beside one running",
         {{Who::Beside, 0, L"a.plf2"}, {Who::Ended, 1, L"b.plf2"}}, 2, {L"b.plf2"}, 1},
        {"one ended after the other quit",
         {{Who::BesideQuit, 0, L"a.plf2"}, {Who::Ended, 0, L"b.plf2"}}, 1, {L"b.plf2"}, 0},
        {"two ended", {{Who::Ended, 1, L"a.plf2"}, {Who::Ended, 0, L"b.plf2"}}, 3, {L"a.plf2", L"b.plf2"}, 0},
        {"one ended that a plug-in explains",
         {{Who::EndedExplained, 1, L"a.plf2"}, {Who::Ended, 0, L"b.plf2"}}, 1, {L"b.plf2"}, 0},
        {"a record of the version that kept one", {{Who::Legacy, 1, L"a.plf2"}}, 2, {L"a.plf2"}, 0},
        {"a name with no process in it", {{Who::NoIdentity, 1, L"a.plf2"}}, 0, {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ignored;
        for (const fs::directory_entry& entry : fs::directory_iterator(dir.path()))
            fs::remove(entry.path(), ignored);
        std::vector<std::unique_ptr<Plugin::PluginRunRecord>> live;
        std::set<std::string> explained;
        uint64_t ended = 0;
        for (const Record& record : c.records) {
            const std::string text = "unexplained=" + std::to_string(record.before) + "\nloaded=" +
                                     System::toUtf8(record.loaded) + "\n";
            switch (record.who) {
            case Who::Beside:
            case Who::BesideQuit: {
                auto& writer = live.emplace_back(std::make_unique<Plugin::PluginRunRecord>(path(), beside.identity()));
                writer->begin(record.before, {});
                writer->addLoaded(record.loaded);
                if (record.who == Who::BesideQuit)
                    writer->end();
                break;
            }
            case Who::Ended:
            case Who::EndedExplained: {
                const ProcessIdentity process = endedProcess(ended++);
                ::Test::writeFile(System::toUtf8(Plugin::PluginRunRecord::runFilePath(path(), process)), text);
                if (record.who == Who::EndedExplained)
                    explained.insert(process.text());
                break;
            }
            case Who::Legacy:
                ::Test::writeFile(dir.path() / "module.running", text);
                break;
            case Who::NoIdentity:
                ::Test::writeFile(dir.path() / "module.running.editor", text);
                break;
            }
        }
        const Plugin::PluginRunRecord::Previous previous = read(explained);
        EXPECT_EQ(previous.unexplained, c.unexplained);
        // In the order the folder lists them.
        std::vector<std::wstring> loaded = previous.loaded;
        std::sort(loaded.begin(), loaded.end());
        EXPECT_EQ(loaded, c.loaded);
        EXPECT_EQ(filesLeft(), c.left);
        // Taken once: a second start counts nothing of them.
        EXPECT_EQ(read().unexplained, 0);
        for (auto& writer : live)
            writer->end();
    }
}


// A kill while a record is written whole leaves its temporary file beside
// it. The next start removes those of ended processes; those of running
// editors (being written) stay, as does one whose writer still holds it and
// any name this program does not give. The records are taken as before.
TEST_F(RunRecordFile, TemporaryFilesOfWritesThatEndedGoAtTheNextStart)
{
    RunningChild beside;
    ASSERT_NE(beside.identity().id, 0);
    const ProcessIdentity ended = endedProcess(0);
    const ProcessIdentity self = Platform::Process::currentProcess();
    // The name a whole write of `process`'s record gives its temporary
    // file when `writer` writes it.
    const auto temporaryName = [this](const ProcessIdentity& process, int64_t writer) {
        const fs::path record = System::toUtf8(Plugin::PluginRunRecord::runFilePath(path(), process));
        return "." + record.filename().string() + "." + std::to_string(writer) + "-7-0123abcd.tmp";
    };
    enum class Hold { No, Yes };
    const struct {
        const char* what;
        std::string name;
        Hold hold;
        bool removed;
    } cases[] = {
        {"an ended process's",
         fs::path(Platform::File::temporarySibling(System::toUtf8(Plugin::PluginRunRecord::runFilePath(path(), ended))))
             .filename()
             .string(),
         Hold::No, true},
        {"this process's", temporaryName(self, self.id), Hold::No, false},
        {"an editor's running beside", temporaryName(beside.identity(), beside.identity().id), Hold::No, false},
        {"an ended process's that a writer holds", temporaryName(endedProcess(1), self.id), Hold::Yes, false},
        {"another writer's than the process named", temporaryName(endedProcess(2), self.id + 1), Hold::No, false},
        {"one without a process", ".module.running.editor." + std::to_string(self.id) + "-7-0123abcd.tmp", Hold::No,
         false},
        {"another file's", ".module.ini." + std::to_string(self.id) + "-7-0123abcd.tmp", Hold::No, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ignored;
        for (const fs::directory_entry& entry : fs::directory_iterator(dir.path()))
            fs::remove(entry.path(), ignored);
        // An ordinary record of an ended run beside it.
        ::Test::writeFile(System::toUtf8(Plugin::PluginRunRecord::runFilePath(path(), endedProcess(3))),
                          "unexplained=1\nloaded=a.plf2\n");
        const fs::path leftover = dir.path() / c.name;
        std::optional<::Test::HeldFile> held;
        if (c.hold == Hold::Yes)
            held.emplace(leftover, "unexplained=0\n");
        else
            ::Test::writeFile(leftover, "unexplained=0\n");
        const Plugin::PluginRunRecord::Previous previous = read();
        EXPECT_EQ(previous.unexplained, 2);
        EXPECT_EQ(previous.loaded, std::vector<std::wstring>{L"a.plf2"});
        EXPECT_EQ(fs::exists(leftover), !c.removed);
        EXPECT_EQ(filesLeft(), c.removed ? 0u : 1u);
    }
}

} // namespace
