/*
 * Drives the log service through the static Log calls and checks what reaches its view, its file
 * and the debugger output. A Singleton<LogService> in the test body brings the service up and its
 * destruction takes it down; tests with settings of their own call configure first. Thresholds
 * decide which destinations a line reaches. The revision starts at 1 and grows by one per view
 * entry, so it also shows how many entries were added. The fixture supplies a temporary program
 * folder and undoes the process-wide changes afterwards.
 */
#include "system/FileName.h"
#include "system/GlobalSetting.h"
#include "system/Log.h"
#include "system/LogService.h"
#include "system/Singleton.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace System;
namespace fs = std::filesystem;

namespace {

// A data folder of the test's own and a global settings file holding the
// "Logger" values of the case.
class LogServiceTest : public ::testing::Test {
protected:
    // Redirects the program folder before a service exists, so that log files land in the
    // temporary folder. Only "data" is made here; the Log folder below it is not.
    void SetUp() override
    {
        fs::create_directory(program / "data");
        FileName::initializeVariableList(program.path().wstring());
        logFolder = program / "data" / "Log";
    }
    // Runs after the service of the test body is gone but before the fixture's members are
    // destroyed. The sink and the folder variables are process-wide, so the next test would
    // inherit them without this.
    void TearDown() override
    {
        Log::resetSink();
        FileName::initializeVariableList();
    }

    // Adds the section header itself, so callers pass plain key=value lines.
    void configure(const std::string& logger) { GlobalSetting::get().loadMemory("[Logger]\n" + logger); }

    // Sorted because directory_iterator promises no order and the tests index into the result. The
    // iterator throws when the folder is missing, so an empty result means that the folder exists
    // and holds nothing.
    std::vector<std::string> logFiles() const
    {
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(logFolder))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    ::Test::TempDir program;
    fs::path logFolder;
    // Declared after program and therefore destroyed before it, while the temporary folder still
    // exists.
    Singleton<GlobalSetting> global;
};

// A final line feed adds no empty entry: "a\nb\n" gives two lines, so the size can be compared
// with the number of log lines written.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

} // namespace

// Without settings, VERBOSE is dropped, INFO and WARN reach the view, and the file waits for an
// ERROR.
TEST_F(LogServiceTest, DefaultThresholdsAndLineFormat)
{
    Singleton<LogService> scope;
    LogService& log = *Singleton<LogService>::instance();
    EXPECT_EQ(log.getRevision(), 1u);

    Log::verbose("Test::place", "hidden %d", 1);
    Log::info("Test::place", "shown %d", 2);
    Log::warn("Test::place", L"wide %ls", L"\u65E5");
    Log::write(Log::PLUGIN, L"Plugin", L"from a plug-in");
    Log::script(L"my.anm2", "script line");
    // Four of the five calls reached the view, so the revision went from 1 to 5.
    EXPECT_EQ(log.getRevision(), 5u);
    EXPECT_TRUE(logFiles().empty()); // nothing at ERROR yet: no file

    auto view = log.copyView();
    ASSERT_EQ(view.size(), 4u);
    // The view runs from newest to oldest: the script line is at 0 and the first visible line,
    // INFO, at 3.
    EXPECT_EQ(view[0].type, &Log::SCRIPT);
    EXPECT_EQ(view[3].type, &Log::INFO);
    std::regex shape(R"(\[\d\d/\d\d \d\d:\d\d:\d\d\] \[INFO\] \[Test::place\] shown 2)");
    EXPECT_TRUE(std::regex_match(view[3].text, shape)) << view[3].text;
    // Wide text is stored as UTF-8; the three bytes are U+65E5.
    EXPECT_NE(view[2].text.find("[WARN] [Test::place] wide \xE6\x97\xA5"), std::string::npos);
    EXPECT_NE(view[0].text.find("[SCRIPT] [my.anm2] script line"), std::string::npos);

    Log::error("Test::place", "failure %s", "text");
    auto files = logFiles();
    ASSERT_EQ(files.size(), 1u);
    std::regex name(R"(plomer2_\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d-\d{3}\.log)");
    EXPECT_TRUE(std::regex_match(files[0], name)) << files[0];
    EXPECT_EQ(fs::path(log.getFilePath()).filename().string(), files[0]);
    auto written = lines(::Test::readFile(logFolder / files[0]));
    // The file holds the ERROR line alone; lines logged before it was opened are not added later.
    ASSERT_EQ(written.size(), 1u);
    EXPECT_NE(written[0].find("[ERROR] [Test::place] failure text"), std::string::npos);
}

// A threshold of 0 shuts out even ERROR, and a line that misses the view leaves the revision
// alone.
TEST_F(LogServiceTest, ThresholdsOfZeroSwitchDestinationsOff)
{
    configure("ViewLogLevel=0\nFileLogLevel=0\n");
    Singleton<LogService> scope;
    LogService& log = *Singleton<LogService>::instance();
    Log::error("Test::place", "nowhere");
    EXPECT_EQ(log.getRevision(), 1u);
    EXPECT_TRUE(log.copyView().empty());
    EXPECT_TRUE(logFiles().empty());

    // Levels are read on every line.
    log.viewLogLevel() = 3;
    // With the level at 3, INFO is dropped and WARN kept, which leaves one entry.
    Log::info("Test::place", "below");
    Log::warn("Test::place", "at");
    EXPECT_EQ(log.copyView().size(), 1u);
}

// One message becomes three entries: the carriage return is stripped and the empty line skipped,
// so the revision goes from 1 to 4. The pieces share the type, but just the first carries the
// time, level and place.
TEST_F(LogServiceTest, LinesSplitIntoViewEntries)
{
    Singleton<LogService> scope;
    LogService& log = *Singleton<LogService>::instance();
    Log::info("Test::place", "first\nsecond\r\n\nthird");
    EXPECT_EQ(log.getRevision(), 4u);
    auto view = log.copyView();
    ASSERT_EQ(view.size(), 3u);
    EXPECT_EQ(view[0].text, "third");
    EXPECT_EQ(view[1].text, "second");
    EXPECT_NE(view[2].text.find("] [INFO] [Test::place] first"), std::string::npos);
    EXPECT_EQ(view[2].text.back(), 't');
    for (auto& e : view)
        EXPECT_EQ(e.type, &Log::INFO);
}

TEST_F(LogServiceTest, ViewKeepsTheNewestLines)
{
    configure("MaxViewLine=200\n");
    Singleton<LogService> scope;
    LogService& log = *Singleton<LogService>::instance();
    for (int i = 0; i < 201; ++i)
        Log::info("Test::place", "line %d", i);
    // getView returns the live container, so the lock has to be held as long as the reference is
    // read; copyView needs no lock from the caller.
    std::lock_guard lock(log.getMutex());
    const auto& view = log.getView();
    ASSERT_EQ(view.size(), 200u);
    EXPECT_NE(view.front().text.find("line 200"), std::string::npos);
    EXPECT_NE(view.back().text.find("line 1"), std::string::npos);
    // Dropped lines still count: 1 + 201 = 202, although the view holds 200.
    EXPECT_EQ(log.getRevision(), 202u);
}

// The limit covers the whole line, so the time, level and place use up part of the 1023 bytes and
// fewer than 1023 of the 3000 characters remain.
TEST_F(LogServiceTest, LongMessagesAreCut)
{
    Singleton<LogService> scope;
    LogService& log = *Singleton<LogService>::instance();
    std::string longText(3000, 'x');
    Log::error("Test::place", "%s", longText.c_str());
    auto view = log.copyView();
    ASSERT_EQ(view.size(), 1u);
    EXPECT_EQ(view[0].text.size(), 1023u);
    EXPECT_NE(view[0].text.find("] [ERROR] [Test::place] xxx"), std::string::npos);
    std::string file = ::Test::readFile(log.getFilePath());
    EXPECT_EQ(file.size(), 1023u); // the cut line loses its line feed
}

TEST_F(LogServiceTest, OldLogFilesArePrunedByName)
{
    configure("MaxFileNum=5\n");
    fs::create_directories(logFolder);
    // Six older runs, made out of order, and a file of another kind.
    for (const char* name : {"plomer2_2024-01-03_00-00-00-000.log", "plomer2_2024-01-01_00-00-00-000.log",
                             "plomer2_2024-01-06_00-00-00-000.log", "plomer2_2024-01-02_00-00-00-000.log",
                             "plomer2_2024-01-05_00-00-00-000.log", "plomer2_2024-01-04_00-00-00-000.log"})
        ::Test::writeFile(logFolder / name, "old\n");
    ::Test::writeFile(logFolder / "notes.txt", "keep");

    Singleton<LogService> scope;
    Log::error("Test::place", "new run");
    // Six old logs and the new one make seven, so the limit of 5 removes two: 01-01 and 01-02.
    // Going by the order of creation would have removed 01-03 and 01-01 instead. The text file is
    // neither counted nor deleted, hence six names.
    auto files = logFiles();
    ASSERT_EQ(files.size(), 6u);
    EXPECT_EQ(files[0], "notes.txt");
    EXPECT_EQ(files[1], "plomer2_2024-01-03_00-00-00-000.log");
    EXPECT_EQ(files[4], "plomer2_2024-01-06_00-00-00-000.log");
    std::string current = fs::path(Singleton<LogService>::instance()->getFilePath()).filename().string();
    EXPECT_EQ(files[5], current);
}

// A limit of 0 leaves no room even for the new file, and the other name sorts after it, so pruning
// has to exempt the current file explicitly.
TEST_F(LogServiceTest, PruningNeverTakesTheCurrentFile)
{
    configure("MaxFileNum=0\n");
    fs::create_directories(logFolder);
    ::Test::writeFile(logFolder / "zzz_sorts_last.log", "x\n");
    Singleton<LogService> scope;
    Log::error("Test::place", "still written");
    LogService& log = *Singleton<LogService>::instance();
    ASSERT_TRUE(fs::exists(log.getFilePath()));
    EXPECT_FALSE(fs::exists(logFolder / "zzz_sorts_last.log"));
    Log::error("Test::place", "second");
    EXPECT_EQ(lines(::Test::readFile(log.getFilePath())).size(), 2u);
}

TEST_F(LogServiceTest, FileFailureIsSwallowedAndRetried)
{
    Singleton<LogService> scope;
    LogService& log = *Singleton<LogService>::instance();
    // The log folder is a plain file: opening fails, and the error the file
    // layer logs about it must not come back into the sink.
    fs::remove_all(logFolder);
    ::Test::writeFile(logFolder, "in the way");
    Log::error("Test::place", "lost");
    // An empty path marks that no file is open. The single view entry below is the lost message
    // itself, without a second one about the failed opening.
    EXPECT_TRUE(log.getFilePath().empty());
    ASSERT_EQ(log.copyView().size(), 1u);

    fs::remove(logFolder);
    fs::create_directory(logFolder);
    // With the obstacle gone, the next ERROR tries to open a file again. The earlier message is
    // not replayed, so the file has one line.
    Log::error("Test::place", "kept");
    ASSERT_FALSE(log.getFilePath().empty());
    auto written = lines(::Test::readFile(log.getFilePath()));
    ASSERT_EQ(written.size(), 1u);
    EXPECT_NE(written[0].find("kept"), std::string::npos);
}

// Level 2 lets INFO into the file. Four threads with 200 lines each must give 800 lines that match
// the pattern from end to end; a torn or mixed line would fail it.
TEST_F(LogServiceTest, LinesFromManyThreadsNeverInterleave)
{
    configure("FileLogLevel=2\nMaxViewLine=50\n");
    Singleton<LogService> scope;
    LogService& log = *Singleton<LogService>::instance();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                Log::info("Test::thread", "thread %d line %d with some text", t, i);
        });
    for (auto& th : threads)
        th.join();
    // Read while the service is still running, so lines must have reached the file without waiting
    // for shutdown.
    auto written = lines(::Test::readFile(log.getFilePath()));
    ASSERT_EQ(written.size(), 800u);
    std::regex shape(R"(\[\d\d/\d\d \d\d:\d\d:\d\d\] \[INFO\] \[Test::thread\] thread \d line \d+ with some text)");
    for (auto& l : written)
        ASSERT_TRUE(std::regex_match(l, shape)) << l;
    EXPECT_EQ(log.copyView().size(), 50u);
    EXPECT_EQ(log.getRevision(), 801u);
}

TEST_F(LogServiceTest, DebuggerOutputAndShutdown)
{
    configure("DebuggerLogLevel=3\n");
    {
        Singleton<LogService> scope;
        LogService& log = *Singleton<LogService>::instance();
        ::testing::internal::CaptureStderr();
        Log::info("Test::place", "not for the debugger");
        Log::warn("Test::place", "for the debugger");
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.find("not for"), std::string::npos);
        EXPECT_NE(err.find("[WARN] [Test::place] for the debugger\n"), std::string::npos);
        // Changed in the running service only; the settings are checked after the scope ends,
        // because the service stores its values on destruction.
        log.maxViewLine() = 123;
    }
    // The default sink is back: lines go nowhere, safely.
    Log::error("Test::place", "after shutdown");
    EXPECT_TRUE(logFiles().empty());
    auto logger = GlobalSetting::get().getSection("Logger");
    // Stored are the value changed at run time, the configured one, and the default of 4 that was
    // never set here.
    EXPECT_EQ(logger.getValue("MaxViewLine").text, "123");
    EXPECT_EQ(logger.getValue("DebuggerLogLevel").text, "3");
    EXPECT_EQ(logger.getValue("FileLogLevel").text, "4");
}
