/*
 * Checks how plug-in and script files become trusted and installed, with a scripted dialog in the
 * user's place. A confirm call is answered from the loaded trust list or put to the dialog, and
 * the list is written back to module.ini as one section per file. Installing has two stages:
 * installDroppedFiles asks, queues and requests a restart, and executeInstallPluginScriptFile
 * later copies what was queued. The list file, the plug-in and script folders and the application
 * flags are shared by the tests, so the fixture resets the list and the restart flag around its
 * tests, and single tests remove what they install.
 */
#include "edit/ApplicationState.h"
#include "platform/file/FileSystem.h"
#include "platform/process/ProcessIdentity.h"
#include "plugin/ModuleService.h"
#include "plugin/PluginRunRecord.h"
#include "support/LogLines.h"
#include "support/TempDir.h"
#include "system/FileName.h"
#include "system/Strings.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Passes through UTF-8 bytes, which fs::path keeps as they are on POSIX, so the tests look into
// the same folders that the service reaches through its path variables.
fs::path expanded(const wchar_t* path) { return fs::path(System::toUtf8(System::FileName::makeExpandedPath(path))); }

// Answers the trust questions from a script and records them.
struct ScriptedDialog : Plugin::ModuleDialogLink {
    // Used up from the front, one for each question. Once it is empty every further question is
    // declined, so a test that sets no answers plays a user who refuses.
    std::deque<bool> answers;
    std::vector<Plugin::TrustQuestion> questions;
    std::vector<std::string> exceptions;
    std::vector<std::wstring> savedProjects;
    int quits = 0;

    bool confirmTrust(const Plugin::TrustQuestion& question) override
    {
        // Recorded before an answer is looked for, so a question without a scripted answer is
        // counted too.
        questions.push_back(question);
        if (answers.empty())
            return false;
        bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void showExceptionBox(const std::exception& e) override { exceptions.push_back(e.what()); }
    bool saveRestartProject(const std::wstring& path) override
    {
        savedProjects.push_back(path);
        // Claims success although no project is written; the path asked for is all that is kept.
        return true;
    }
    void postQuit() override { ++quits; }
};

class ModuleServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        trustList = expanded(L"%AppData%/module.ini");
        // A list left behind by a run that was broken off would answer questions the test expects
        // to be asked.
        fs::remove(trustList);
        service.setDialogLink(&dialog);
        Edit::applicationFlags().restart = false;
    }
    void TearDown() override
    {
        fs::remove(trustList);
        Edit::applicationFlags().restart = false;
    }

    fs::path trustList;
    ScriptedDialog dialog;
    // Declared after dialog and so destroyed before it, which keeps the pointer given to
    // setDialogLink valid for the service's whole life.
    Plugin::ModuleService service;
};

} // namespace

// The key is the bare file name, so a yes given for the file in /some/folder also covers the one
// in /other. The second service shares only the saved file and the dialog with the first.
TEST_F(ModuleServiceTest, AcceptedFileIsRememberedAndNotAskedAgain)
{
    service.loadTrustList();
    dialog.answers = {true};
    EXPECT_TRUE(service.confirmTrustPluginFile(L"/some/folder/a.pli2"));
    ASSERT_EQ(dialog.questions.size(), 1u);
    EXPECT_EQ(dialog.questions[0].key, L"a.pli2");
    EXPECT_EQ(dialog.questions[0].title, L"スクリプト・プラグインの追加");
    EXPECT_EQ(dialog.questions[0].decline, L"使用しない");
    service.saveTrustList();
    // Compared byte for byte: CRLF line ends and the absence of any further section belong to the
    // expected format.
    EXPECT_EQ(::Test::readFile(trustList), "[a.pli2]\r\ntrust=1\r\n");

    Plugin::ModuleService next;
    next.setDialogLink(&dialog);
    next.loadTrustList();
    EXPECT_TRUE(next.confirmTrustPluginFile(L"/other/a.pli2"));
    EXPECT_EQ(dialog.questions.size(), 1u);
}

// Neither a listed trust=0 nor a missing entry counts as an answer. Two files in two runs make
// four questions, and with no answers scripted the dialog declines them all.
TEST_F(ModuleServiceTest, DeclinedOrZeroTrustIsAskedEveryTime)
{
    ::Test::writeFile(trustList, "[b.plf2]\r\ntrust=0\r\n");
    for (int run = 0; run < 2; ++run) {
        // A new service for each pass plays a new program start; only the list file carries over.
        Plugin::ModuleService fresh;
        fresh.setDialogLink(&dialog);
        fresh.loadTrustList();
        EXPECT_FALSE(fresh.confirmTrustPluginFile(L"b.plf2"));
        EXPECT_FALSE(fresh.confirmTrustPluginFile(L"c.plf2"));
        fresh.saveTrustList();
    }
    EXPECT_EQ(dialog.questions.size(), 4u);
    // The zero entry was found, so it stays; the declined file never got one.
    EXPECT_EQ(::Test::readFile(trustList), "[b.plf2]\r\ntrust=0\r\n");
}

// An entry outlives saving only if a file asked for it after loading: kept.pli2 is asked about and
// stays, gone.pli2 is not and disappears.
TEST_F(ModuleServiceTest, EntriesOfFilesNotFoundAreDroppedAndUnchangedListsNotWritten)
{
    ::Test::writeFile(trustList, "[gone.pli2]\r\ntrust=1\r\n[kept.pli2]\r\ntrust=1\r\n");
    service.loadTrustList();
    EXPECT_TRUE(service.confirmTrustPluginFile(L"kept.pli2"));
    EXPECT_TRUE(dialog.questions.empty());
    service.saveTrustList();
    EXPECT_EQ(::Test::readFile(trustList), "[kept.pli2]\r\ntrust=1\r\n");

    // Everything used, nothing changed: the file is left alone.
    ::Test::writeFile(trustList, "[kept.pli2]\ntrust=1\n");
    // No dialog is linked, so the entry has to give the answer alone.
    Plugin::ModuleService again;
    again.loadTrustList();
    EXPECT_TRUE(again.confirmTrustPluginFile(L"kept.pli2"));
    // The bare LF line ends act as a marker. Any rewrite would turn them into CRLF, so finding
    // them again shows that nothing was written.
    again.saveTrustList();
    EXPECT_EQ(::Test::readFile(trustList), "[kept.pli2]\ntrust=1\n");
}

// Reading stops at the first section it cannot use. [two.pli2] has no trust line, so one.pli2 is
// kept while three.pli2 is lost although it is well formed.
TEST_F(ModuleServiceTest, DamagedListKeepsTheEntriesBeforeTheDamage)
{
    ::Test::LogLines log;
    ::Test::writeFile(trustList, "[one.pli2]\ntrust=1\n[two.pli2]\nother=1\n[three.pli2]\ntrust=1\n[four.pli2]\ntrust=\n");
    service.loadTrustList();
    ASSERT_EQ(service.trustList().size(), 1u);
    EXPECT_EQ(service.trustList().count(L"one.pli2"), 1u);
    EXPECT_FALSE(log.withLevel("ERROR").empty());

    ::Test::writeFile(trustList, "[one.pli2]\ntrust=x\n");
    // Loading again replaces what the same service held. The one.pli2 of the load before must not
    // survive now that its value is no number.
    service.loadTrustList();
    EXPECT_TRUE(service.trustList().empty());

    ::Test::writeFile(trustList, "[empty.pli2]\ntrust=\n");
    service.loadTrustList();
    ASSERT_EQ(service.trustList().count(L"empty.pli2"), 1u);
    // An empty value reads as 0 and is no damage: the entry exists, but a 0 still leads to a
    // question.
    EXPECT_EQ(service.trustList().at(L"empty.pli2").trust, 0);
}

// The key of a script is its folder, a backslash and its file name, so scripts of the same name in
// different folders have separate entries.
TEST_F(ModuleServiceTest, ScriptKeysCarryTheirFolderAndNamesWithLineBreaksAreRefused)
{
    service.loadTrustList();
    // The second yes is there for the name with line breaks. If that name reached the dialog it
    // would be accepted, and the checks below would fail.
    dialog.answers = {true, true};
    const std::wstring folder = L"sub";
    EXPECT_TRUE(service.confirmTrustScriptFile(L"%Script%/sub/x.anm2", &folder));
    EXPECT_EQ(dialog.questions.back().key, L"sub\\x.anm2");
    // Written to the list as it stands, this name would add a section that trusts good.pli2. It is
    // refused before the dialog sees it.
    EXPECT_FALSE(service.confirmTrustPluginFile(L"evil\n[good.pli2]\ntrust=1\r\n.pli2"));
    EXPECT_EQ(dialog.questions.size(), 1u);
    service.saveTrustList();
    EXPECT_EQ(::Test::readFile(trustList), "[sub\\x.anm2]\r\ntrust=1\r\n");
}

// The extension alone decides, without regard to case, and one unsuitable file makes the whole
// list unsuitable. An empty list passes, having no such file.
TEST(ModuleServiceTypes, InstallableExtensions)
{
    using Plugin::ModuleService;
    EXPECT_TRUE(ModuleService::isInstallFileList({}));
    EXPECT_TRUE(ModuleService::isInstallFileList({L"/a/x.PLI2", L"/a/y.anm2", L"z.mod2"}));
    EXPECT_FALSE(ModuleService::isInstallFileList({L"/a/x.pli2", L"/a/readme.txt"}));
    using Type = ModuleService::InstallFileType;
    EXPECT_EQ(ModuleService::getInstallFileType(L"x.plx2"), Type::Plugin);
    EXPECT_EQ(ModuleService::getInstallFileType(L"x.tra2"), Type::Script);
    EXPECT_THROW(ModuleService::getInstallFileType(L"x.dll"), std::runtime_error);
    // The result keeps its variable unexpanded and ends in one slash; an empty sub-folder adds no
    // second one.
    EXPECT_EQ(ModuleService::getInstallPluginScriptPath(Type::Plugin, L""), L"%Plugin%/");
    EXPECT_EQ(ModuleService::getInstallPluginScriptPath(Type::Script, L""), L"%Script%/");
    EXPECT_EQ(ModuleService::getInstallPluginScriptPath(Type::Script, L"sub"), L"%Script%/sub/");
    EXPECT_THROW(ModuleService::getInstallPluginScriptPath(Type(3), L""), std::runtime_error);
}

// A no from isInstallFileList is an ordinary answer and leaves no ERROR line, while
// getInstallFileType both logs and throws for the same clip.
TEST(ModuleServiceTypes, AskingAboutFilesThatInstallNothingLogsNoError)
{
    const ::Test::LogLines log;
    EXPECT_FALSE(Plugin::ModuleService::isInstallFileList({L"/media/clip.mp4"}));
    EXPECT_FALSE(Plugin::ModuleService::isInstallFileList({L"/a/x.pli2", L"/media/song.wav"}));
    EXPECT_TRUE(log.withLevel("ERROR").empty()) << log.text();
    // Asked directly for the type of such a file, the error stands.
    EXPECT_THROW(Plugin::ModuleService::getInstallFileType(L"clip.mp4"), std::runtime_error);
    EXPECT_TRUE(log.contains("invalid install file type")) << log.text();
}

// Follows three files through both stages: the first and third are accepted, the second declined,
// so two are queued and copied.
TEST_F(ModuleServiceTest, DroppedFilesInstallAfterConfirmationIntoTheirFolders)
{
    ::Test::TempDir source;
    ::Test::writeFile(source / "p1.pli2", "first");
    ::Test::writeFile(source / "p2.plo2", "second");
    ::Test::writeFile(source / "x.anm2", "script");
    const fs::path sub = expanded(L"%Script%") / "sub";
    // The drop names no folder for x.anm2. An older copy lies in sub, and the key sub\x.anm2
    // expected below shows that the service finds it there and aims at the same folder.
    fs::create_directories(sub);
    ::Test::writeFile(sub / "x.anm2", "old script");
    const fs::path plugins = expanded(L"%Plugin%");
    // Leftovers in the shared plug-in folder would spoil the later checks that nothing has been
    // copied yet and that p2.plo2 never is.
    fs::remove(plugins / "p1.pli2");
    fs::remove(plugins / "p2.plo2");

    service.loadTrustList();
    dialog.answers = {true, false, true};
    service.installDroppedFiles({System::fromUtf8((source / "p1.pli2").string()),
                                 System::fromUtf8((source / "p2.plo2").string()),
                                 System::fromUtf8((source / "x.anm2").string())});
    ASSERT_EQ(dialog.questions.size(), 3u);
    EXPECT_TRUE(dialog.questions[0].install);
    EXPECT_EQ(dialog.questions[0].title, L"プラグイン・スクリプトのインストール");
    EXPECT_EQ(dialog.questions[2].key, L"sub\\x.anm2");
    EXPECT_TRUE(service.isInstallPending());
    EXPECT_EQ(service.pendingInstallList().size(), 2u);
    EXPECT_TRUE(Edit::applicationFlags().restart);
    // One quit for the whole drop, not one for each accepted file.
    EXPECT_EQ(dialog.quits, 1);
    ASSERT_EQ(dialog.savedProjects.size(), 1u);
    EXPECT_EQ(dialog.savedProjects[0], System::FileName::makeExpandedPath(L"%AppData%/restart.plp2"));
    // The test never calls saveTrustList here: installDroppedFiles writes the list itself, without
    // an entry for the declined file.
    EXPECT_EQ(::Test::readFile(trustList), "[p1.pli2]\r\ntrust=1\r\n[sub\\x.anm2]\r\ntrust=1\r\n");

    // Nothing is copied until shutdown.
    EXPECT_FALSE(fs::exists(plugins / "p1.pli2"));
    service.executeInstallPluginScriptFile();
    EXPECT_EQ(::Test::readFile(plugins / "p1.pli2"), "first");
    EXPECT_FALSE(fs::exists(plugins / "p2.plo2"));
    EXPECT_EQ(::Test::readFile(sub / "x.anm2"), "script");
    EXPECT_FALSE(service.isInstallPending());
    fs::remove(plugins / "p1.pli2");
    fs::remove_all(sub);
}

// With no answers scripted the one question is declined. The list stays unchanged, so not even an
// empty module.ini is created.
TEST_F(ModuleServiceTest, DecliningEverythingNeitherCopiesNorRestarts)
{
    ::Test::TempDir source;
    ::Test::writeFile(source / "p.plf2", "x");
    service.loadTrustList();
    service.installDroppedFiles({System::fromUtf8((source / "p.plf2").string())});
    EXPECT_FALSE(service.isInstallPending());
    EXPECT_FALSE(Edit::applicationFlags().restart);
    EXPECT_EQ(dialog.quits, 0);
    EXPECT_FALSE(fs::exists(trustList));
}

// The missing source is accepted and queued like any other file, and its absence shows only when
// it is copied. That gives one exception box, and ok.pli2 behind it in the queue is still
// installed.
TEST_F(ModuleServiceTest, FailedCopyIsReportedAndTheOthersStillCopied)
{
    ::Test::TempDir source;
    ::Test::writeFile(source / "ok.pli2", "fine");
    service.loadTrustList();
    dialog.answers = {true, true};
    service.installDroppedFiles({System::fromUtf8((source / "missing.pli2").string()),
                                 System::fromUtf8((source / "ok.pli2").string())});
    service.executeInstallPluginScriptFile();
    ASSERT_EQ(dialog.exceptions.size(), 1u);
    // An rfind that starts at 0 can match only there, so this tests for a prefix and leaves the
    // rest of the message open.
    EXPECT_EQ(dialog.exceptions[0].rfind("ファイルのコピーに失敗しました", 0), 0u) << dialog.exceptions[0];
    const fs::path installed = expanded(L"%Plugin%") / "ok.pli2";
    EXPECT_EQ(::Test::readFile(installed), "fine");
    fs::remove(installed);
}

// No dialog is linked, so there is nobody to ask: the answer is no and no entry appears. The
// fixture is not used because its SetUp links one.
TEST(ModuleServiceQuestion, WithoutWindowsNothingIsTrusted)
{
    Plugin::ModuleService service;
    EXPECT_FALSE(service.confirmTrustPluginFile(L"any.pli2"));
    EXPECT_TRUE(service.trustList().empty());
}

TEST_F(ModuleServiceTest, NamesThatCouldForgeTheListAreNeverTrustedNorAsked)
{
    service.loadTrustList();
    // These answers should stay unused until the last name. A bad name that reached the dialog
    // would take a yes and fail its check.
    dialog.answers = {true, true, true, true, true, true};
    const std::wstring bad[] = {
        L"a=b.pli2", L"[x].pli2", L"x].plf2", L"tab\there.plx2", L"bell\x07.plo2",
        std::wstring(L"broken") + wchar_t(0xFFFD) + L".pli2", // bytes that were not UTF-8
    };
    for (const std::wstring& name : bad)
        EXPECT_FALSE(service.confirmTrustPluginFile(L"%Plugin%/" + name)) << System::toUtf8(name);
    const std::wstring badFolder = L"s=t";
    // The folder is part of a script's key, so an equals sign in it is refused even though x.anm2
    // itself is acceptable.
    EXPECT_FALSE(service.confirmTrustScriptFile(L"%Script%/s=t/x.anm2", &badFolder));
    EXPECT_TRUE(dialog.questions.empty());
    // Non-ASCII letters and a hyphen pass, so the refusals above are not aimed at everything
    // beyond plain ASCII.
    EXPECT_TRUE(service.confirmTrustPluginFile(L"%Plugin%/fine-名前.pli2"));
}

TEST_F(ModuleServiceTest, InstalledFilesAreReadableOnlyAndNeverWrittenThroughLinksOutside)
{
    ::Test::TempDir source;
    ::Test::TempDir outside;
    ::Test::writeFile(source / "tool.plx2", "plugin");
    ::Test::writeFile(source / "y.anm2", "script");
    // Every bit is set, execute included, so a copy that took over the source's permissions would
    // be noticed below.
    fs::permissions(source / "tool.plx2", fs::perms::all);
    // A sub-folder of the script folder that is a link to somewhere else.
    const fs::path link = expanded(L"%Script%") / "elsewhere";
    fs::create_directories(expanded(L"%Script%"));
    // Creating a link fails when its name is taken, so one left by an interrupted run goes first.
    // This removes the link itself, not its target.
    fs::remove(link);
    fs::create_directory_symlink(outside.path(), link);
    ::Test::writeFile(outside / "y.anm2", "old");
    const fs::path plugins = expanded(L"%Plugin%");
    fs::create_directories(plugins);

    service.loadTrustList();
    dialog.answers = {true, true};
    service.installDroppedFiles({System::fromUtf8((source / "tool.plx2").string()),
                                 System::fromUtf8((source / "y.anm2").string())});
    // Both are queued: the link leading outside is noticed when copying, not when asking.
    ASSERT_EQ(service.pendingInstallList().size(), 2u);
    service.executeInstallPluginScriptFile();

    EXPECT_EQ(::Test::readFile(plugins / "tool.plx2"), "plugin");
    EXPECT_EQ(fs::status(plugins / "tool.plx2").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    // The copy through the link is refused and reported.
    EXPECT_EQ(::Test::readFile(outside / "y.anm2"), "old");
    ASSERT_EQ(dialog.exceptions.size(), 1u);
    EXPECT_EQ(dialog.exceptions[0].rfind("ファイルのコピーに失敗しました", 0), 0u) << dialog.exceptions[0];
    fs::remove(plugins / "tool.plx2");
    fs::remove(link);
}

// An answer given while the editor runs (a script file added to the script
// folder, asked about when the caches are cleared, long after start-up
// wrote the list) is in the list at once: the next start, however this run
// ended, does not ask again.
TEST_F(ModuleServiceTest, AnAnswerGivenWhileTheEditorRunsIsKeptForTheNextStart)
{
    ::Test::writeFile(trustList, "[old.anm2]\r\ntrust=1\r\n");
    service.loadTrustList();
    // A null folder gives the bare file name as the key, matching the [old.anm2] section.
    EXPECT_TRUE(service.confirmTrustScriptFile(L"/script/old.anm2", nullptr));
    // Start-up is over.
    service.saveTrustList();
    ASSERT_TRUE(dialog.questions.empty());

    const std::wstring folder = L"sub";
    dialog.answers = {true};
    // No saveTrustList follows in this run, so the entry the next service finds must have been
    // written by this call.
    EXPECT_TRUE(service.confirmTrustScriptFile(L"/script/sub/added.anm2", &folder));
    ASSERT_EQ(dialog.questions.size(), 1u);

    // The next start, without this run's end.
    Plugin::ModuleService next;
    next.setDialogLink(&dialog);
    next.loadTrustList();
    EXPECT_TRUE(next.confirmTrustScriptFile(L"/script/sub/added.anm2", &folder));
    // The write made during the run must also keep the entries that were already there.
    EXPECT_TRUE(next.confirmTrustScriptFile(L"/script/old.anm2", nullptr));
    EXPECT_EQ(dialog.questions.size(), 1u) << ::Test::readFile(trustList);
}

// A kill while the trust list, a load marker or a run record is written
// whole leaves a temporary file beside it; the next start removes those of
// ended processes and keeps those of this (running) one.
TEST_F(ModuleServiceTest, AStartRemovesWhatWritesOfEndedProcessesLeft)
{
    Platform::Process::ProcessIdentity ended = Platform::Process::currentProcess();
    // Same process id, but a start one tick earlier: this identity belongs to no running process,
    // as when an id is used again. Going by the id alone would wrongly keep its files.
    ended.startTicks -= 1;
    std::vector<fs::path> removed;
    std::vector<fs::path> kept;
    for (const wchar_t* name : {L"module.running", L"module.loading", L"module.faulted"}) {
        const std::wstring path = System::FileName::makeExpandedPath(std::wstring(L"%AppData%/") + name);
        removed.emplace_back(Platform::File::temporarySibling(
            System::toUtf8(Plugin::PluginRunRecord::runFilePath(path, ended))));
        kept.emplace_back(Platform::File::temporarySibling(System::toUtf8(Plugin::PluginRunRecord::runFilePath(path))));
    }
    // The list's own, named after another process that nobody holds.
    const std::string otherProcess = std::to_string(Platform::Process::currentProcess().id + 1);
    // Named after the list itself and not after a run file, so the clean-up has to recognise both
    // kinds.
    removed.push_back(trustList.parent_path() / (".module.ini." + otherProcess + "-3-0123abcd.tmp"));
    for (const std::vector<fs::path>* files : {&removed, &kept})
        for (const fs::path& file : *files)
            ::Test::writeFile(file, "unexplained=0\n");
    // Loading the list is also the step that cleans up; nothing else is called.
    service.loadTrustList();
    for (const fs::path& file : removed)
        EXPECT_FALSE(fs::exists(file)) << file;
    for (const fs::path& file : kept) {
        EXPECT_TRUE(fs::exists(file)) << file;
        // The service rightly keeps these while this process runs, so the test has to clear them
        // away itself.
        fs::remove(file);
    }
}
