// The recent projects in history.ini, the backup files of the backup folder
// with their pruning and the automatic backup, and the frame-rate helpers.
#include "LifeFixture.h"

#include "edit/FileHistory.h"
#include "edit/FrameRate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Edit;
using LifeTest::backupNames;
using LifeTest::dataPath;

namespace {

std::vector<std::wstring> pathsOf(const FileHistory& history)
{
    std::vector<std::wstring> paths;
    for (const std::wstring* path : history.getPathList())
        paths.push_back(*path);
    return paths;
}

// Records what trimming drops.
struct RecordingHistory : FileHistory {
    std::vector<std::wstring> removed;
    void onRemove(const std::wstring& path) override { removed.push_back(path); }
};

void writeBackup(const std::string& name, const std::string& text = "[project]\r\n")
{
    ::Test::writeFile(dataPath(L"%Backup%") / name, text);
}

// Backup names carry milliseconds: two backups in one millisecond would be
// one file.
void nextMillisecond()
{
    const std::wstring now = System::FileName::makeDateTimeName(L"/", L"t", L"x");
    while (System::FileName::makeDateTimeName(L"/", L"t", L"x") == now) {
    }
}

struct Histories : LifeTest::LifeFixture {};

} // namespace

TEST(FileHistory, AddingMovesToTheFrontAndTrimsFromTheBack)
{
    RecordingHistory history;
    history.setMaxCount(3);
    for (const wchar_t* path : {L"/p/a.plp2", L"/p/b.plp2", L"/p/c.plp2", L"/p/a.plp2", L"/p/A.plp2"})
        history.addPath(path);
    // The repeated path moved up without a copy; other letter case is
    // another file.
    EXPECT_EQ(pathsOf(history), (std::vector<std::wstring>{L"/p/A.plp2", L"/p/a.plp2", L"/p/c.plp2"}));
    EXPECT_EQ(history.removed, std::vector<std::wstring>{L"/p/b.plp2"});

    // Paths without a file name, and paths no ini line could hold, stay out.
    for (const wchar_t* path : {L"", L"/p/folder/", L"C:\\p\\folder\\", L"/p/two\nlines.plp2", L"/p/cr\r.plp2"})
        history.addPath(path);
    EXPECT_EQ(history.size(), 3u);

    EXPECT_EQ(history.getPath(0), L"/p/A.plp2");
    EXPECT_EQ(history.getPath(2), L"/p/c.plp2");
    EXPECT_EQ(history.getPath(3), L"");
    EXPECT_EQ(history.getPath(-1), L"");

    history.setMaxCount(-4);
    EXPECT_EQ(history.maxCount(), 0);
    history.trimToMax();
    EXPECT_EQ(history.size(), 0u);
    history.setMaxCount(500);
    EXPECT_EQ(history.maxCount(), 100);
}

TEST_F(Histories, RecentProjectsAreWrittenNewestFirstAndReadBackInKeyOrder)
{
    ProjectHistory history;
    history.setMaxCount(3);
    for (int i = 1; i <= 5; ++i)
        history.addPath(L"/work/p" + std::to_wstring(i) + L".plp2");
    history.save();
    EXPECT_EQ(::Test::readFile(dataPath(ProjectHistory::filePath)),
              "[project]\r\n1=/work/p5.plp2\r\n2=/work/p4.plp2\r\n3=/work/p3.plp2\r\n");

    // Missing keys are passed over, not the end of the list.
    ::Test::writeFile(dataPath(ProjectHistory::filePath),
                      "[project]\r\n1=/a/one.plp2\r\n2=/a/two.plp2\r\n5=/a/five.plp2\r\n101=/a/beyond.plp2\r\n");
    ProjectHistory read;
    read.load();
    EXPECT_EQ(pathsOf(read), (std::vector<std::wstring>{L"/a/one.plp2", L"/a/two.plp2", L"/a/five.plp2"}));

    std::filesystem::remove(dataPath(ProjectHistory::filePath));
    read.load();
    EXPECT_EQ(read.size(), 0u);
}

TEST_F(Histories, BackupListTakesOnlyBackupNamesNewestFirst)
{
    writeBackup("AutoBackup_2025-01-31_09-05-07-042.plp2");
    writeBackup("AutoBackup_2025-02-01_10-00-00-000.plp2");
    // An exception backup between the two automatic ones by its time.
    writeBackup("ExceptionBackup_2025-01-31_23-59-59-999.plp2");
    writeBackup("AutoBackup_copy.plp2");
    writeBackup("autobackup_2025-01-31_09-05-07-042.plp2");
    writeBackup("AutoBackup_2025-01-31_09-05-07-042.plp2.bak");
    writeBackup("Project.plp2");

    BackupHistory& history = service.backupHistory;
    history.load();
    const std::wstring folder = System::FileName::makeExpandedPath(L"%Backup%/");
    EXPECT_EQ(pathsOf(history), (std::vector<std::wstring>{folder + L"AutoBackup_2025-02-01_10-00-00-000.plp2",
                                                            folder + L"ExceptionBackup_2025-01-31_23-59-59-999.plp2",
                                                            folder + L"AutoBackup_2025-01-31_09-05-07-042.plp2"}));

    // Trimming deletes the oldest files; the others stay on disk.
    service.settings.autoBackupFileMax = 1;
    service.applyHistorySettings();
    EXPECT_TRUE(std::filesystem::exists(dataPath(L"%Backup%") / "AutoBackup_2025-01-31_09-05-07-042.plp2.bak"));
    EXPECT_EQ(backupNames(), (std::vector<std::string>{"AutoBackup_2025-02-01_10-00-00-000.plp2",
                                                        "AutoBackup_copy.plp2", "Project.plp2",
                                                        "autobackup_2025-01-31_09-05-07-042.plp2"}));

    EXPECT_TRUE(BackupHistory::isBackupFileName(L"ExceptionBackup_1-2-3_4-5-6-7.plp2"));
    EXPECT_FALSE(BackupHistory::isBackupFileName(L"ExceptionBackup_1-2-3_4-5-6.plp2"));
    EXPECT_FALSE(BackupHistory::isBackupFileName(L"x/AutoBackup_1-2-3_4-5-6-7.plp2"));
}

TEST_F(Histories, AutomaticBackupOnlyAfterAnEditAndPrunedBeforeWriting)
{
    service.settings.autoBackupFileMax = 2;
    service.applyHistorySettings();
    BackupHistory& history = service.backupHistory;

    // Nothing edited since the service began counting: the first tick
    // records the count only when it changed since the last backup.
    history.autoBackupProject();
    const size_t first = backupNames().size();
    EXPECT_EQ(first, 1u) << "the transactions of building the service count as edits";
    history.autoBackupProject();
    EXPECT_EQ(backupNames().size(), 1u);

    addObject(0, 0, 9);
    nextMillisecond();
    history.autoBackupProject();
    ASSERT_EQ(backupNames().size(), 2u);
    const std::string oldest = backupNames().front();

    addObject(1, 0, 9);
    nextMillisecond();
    history.autoBackupProject();
    const std::vector<std::string> names = backupNames();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(std::count(names.begin(), names.end(), oldest), 0);
    EXPECT_EQ(history.size(), 2u);
    // A backup is a whole project file of the current state.
    EXPECT_NE(::Test::readFile(dataPath(L"%Backup%") / names.back()).find("[1.0]"), std::string::npos);
    // It changes neither the project's path, nor the modified flag, nor the
    // recent projects.
    EXPECT_TRUE(service.project.path.empty());
    EXPECT_EQ(service.projectHistory.size(), 0u);
    EXPECT_TRUE(status.texts.empty());

    // Not in the middle of a transaction (a tick during one of its dialogs).
    addObject(2, 0, 9);
    {
        UpdateSection edit(&service);
        history.autoBackupProject();
        EXPECT_EQ(backupNames(), names);
    }

    // Once crash recovery has begun, no more automatic backups.
    applicationFlags().crash = true;
    history.autoBackupProject();
    EXPECT_EQ(backupNames(), names);
}

TEST_F(Histories, TimerRunsOnlyWithBackupsOnAndPositiveLimits)
{
    EditSettings& settings = service.settings;
    BackupHistory& history = service.backupHistory;
    struct Case {
        int on, interval, max;
        bool active;
    };
    const Case cases[] = {{1, 5, 20, true}, {1, 0, 20, false}, {0, 5, 20, false},
                          {1, 5, 0, false}, {1, 1000000, 1, true}, {1, -3, 20, false}};
    for (const Case& c : cases) {
        settings.autoBackup = c.on;
        settings.autoBackupInterval = c.interval;
        settings.autoBackupFileMax = c.max;
        history.updateTimer();
        EXPECT_EQ(history.isTimerActive(), c.active) << c.on << " " << c.interval << " " << c.max;
    }
    history.clearTimer();
    EXPECT_FALSE(history.isTimerActive());
}

TEST(FrameRate, ShownValuesComeFromTheTableOrTheQuotient)
{
    System::IniFile file;
    file.loadMemory("[FrameRate]\r\nbad=30000/1001\r\n29.97=30000/1001\r\n30.5=x/2\r\n23.976=24000/1001\r\n"
                    "30=30\r\n29.970=30000/1001\r\n");
    const System::IniFile::SectionRef table = file.getSection("FrameRate");
    EXPECT_DOUBLE_EQ(getFrameRateValue(table, 30000, 1001), 29.97);
    EXPECT_DOUBLE_EQ(getFrameRateValue(table, 30, 1), 30.0);
    EXPECT_DOUBLE_EQ(getFrameRateValue(table, 60000, 1001), 60000.0 / 1001.0);
    EXPECT_DOUBLE_EQ(getFrameRateValue(table, 30, 0), 0.0);

    struct Case {
        double value;
        int rate, scale;
    };
    const Case cases[] = {
        {29.97, 30000, 1001}, {23.976, 24000, 1001}, {30, 30, 1},   {25, 25, 1},
        {29.971, 29971, 1000}, {0.5, 5, 10},         {59.94, 5994, 100}, {1e-7, 0, 1},
        {5000, 5000, 1},      {2147.483647, 2147483647, 1000000}, {2147.4836475, 214748365, 100000},
        {3e9, 0, 1},          {-12.5, -125, 10},
    };
    for (const Case& c : cases) {
        const FrameRate rate = getFrameRateFromValue(table, c.value);
        EXPECT_EQ(rate.rate, c.rate) << c.value;
        EXPECT_EQ(rate.scale, c.scale) << c.value;
    }
    const FrameRate nan = getFrameRateFromValue(table, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(nan.rate, 0);
    EXPECT_EQ(nan.scale, 1);

    const System::IniFile::SectionRef none = file.getSection("Missing");
    EXPECT_NEAR(getFrameRateValue(none, 30000, 1001), 29.97002997, 1e-8);
    EXPECT_EQ(getFrameRateFromValue(none, 29.97).rate, 2997);
    EXPECT_EQ(getFrameRateFromValue(none, 29.97).scale, 100);
}
