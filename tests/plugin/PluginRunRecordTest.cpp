// The run record as the next start reads it: what this run wrote comes
// back, and a record anything else wrote yields only safe plug-in keys and
// a count in range.
#include "plugin/ModuleService.h"
#include "plugin/PluginRunRecord.h"
#include "support/TempDir.h"
#include "system/Strings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

struct RunRecordFile : ::testing::Test {
    ::Test::TempDir dir;
    std::wstring path() const { return System::fromUtf8((dir.path() / "module.running").string()); }
    Plugin::PluginRunRecord::Previous read() const
    {
        return Plugin::PluginRunRecord(path()).readPrevious(&Plugin::ModuleService::isSafeModuleKey);
    }
};

TEST_F(RunRecordFile, ARunThatDidNotEndLeavesWhatItLoadedAndTheRowBeforeIt)
{
    EXPECT_FALSE(read().found);
    {
        Plugin::PluginRunRecord record(path());
        record.begin(1, {L"earlier.plf2"});
        record.addLoaded(L"first.plf2");
        record.addLoaded(L"フォルダ\\second.mod2");
        // Gone without end(), as a killed run.
    }
    const Plugin::PluginRunRecord::Previous previous = read();
    EXPECT_TRUE(previous.found);
    EXPECT_EQ(previous.unexplainedBefore, 1);
    EXPECT_EQ(previous.earlier, std::vector<std::wstring>{L"earlier.plf2"});
    EXPECT_EQ(previous.loaded, (std::vector<std::wstring>{L"first.plf2", L"フォルダ\\second.mod2"}));

    Plugin::PluginRunRecord record(path());
    record.begin(0, {});
    record.end();
    EXPECT_FALSE(read().found);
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
        EXPECT_TRUE(previous.found);
        EXPECT_EQ(previous.unexplainedBefore, c.count);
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
    EXPECT_TRUE(previous.found);
    EXPECT_TRUE(previous.loaded.empty());
    fs::remove(at);

    std::string big = "unexplained=3\nloaded=a.plf2\n";
    big.resize(Plugin::PluginRunRecord::maximumBytes + 1, '\n');
    ::Test::writeFile(at, big);
    previous = read();
    EXPECT_TRUE(previous.found);
    EXPECT_EQ(previous.unexplainedBefore, 0);
    EXPECT_TRUE(previous.loaded.empty());
}

} // namespace
