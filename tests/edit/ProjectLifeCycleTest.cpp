// Whole projects (create, close, open, save, save as, the save question),
// the command line, the start-up order of the recover, restart, command-line
// and resume projects, the exit, and crash recovery.
#include "LastObjectCuts.h"
#include "LifeFixture.h"

#include "platform/process/Recovery.h"

#include "support/FileFaults.h"
#include "support/HeldFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <random>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Edit;
using LifeTest::backupNames;
using LifeTest::dataPath;
using ProjectTest::findLastObjectCuts;
using ProjectTest::LastObjectCuts;

namespace {

constexpr const wchar_t* missingText = L"指定のファイルが存在しません";
constexpr const char* readErrorText = "プロジェクトの読み込みに失敗しました";
constexpr const char* saveErrorText = "プロジェクトの保存に失敗しました";
constexpr const char* partialText = "一部のオブジェクトの読み込みに失敗しました";
// The error of a partial read names what it left out under its first line.
constexpr const char* cutShortText = "一部のオブジェクトの読み込みに失敗しました\n\nファイルが途中で終わっています";
// writeUnknownEffectProject's second object, on layer index 1.
constexpr const char* unknownEffectText =
    "一部のオブジェクトの読み込みに失敗しました\n\nレイヤー2 フレーム 0-9: エフェクト「未登録の効果」が見つかりません";
constexpr const wchar_t* notProjectReason = L"プロジェクトファイルではありません";
constexpr const wchar_t* saveQuestion = L"現在の編集データは更新されています\nプロジェクトを保存しますか？";
constexpr const wchar_t* recoverQuestion = L"前回アプリケーションが正常に終了しませんでした\n\nプロジェクトを復元しますか？";

struct Lifecycle : LifeTest::LifeFixture {
    // A project file whose scene 0 has the name and which says it was
    // saved at `storedPath`.
    std::wstring writeProject(const std::string& file, const std::wstring& sceneName, const std::wstring& storedPath)
    {
        {
            UpdateSection edit(&service);
            edit.scene->name = sceneName;
        }
        const std::wstring keep = service.project.path;
        service.project.path = storedPath;
        service.project.saveProjectFile(path(file));
        service.project.path = keep;
        return path(file);
    }
    // Writes a project into one of the data folder's own files.
    void writeDataProject(const wchar_t* dataFile, const std::wstring& sceneName, const std::wstring& storedPath)
    {
        const std::wstring written = writeProject("data-source.plp2", sceneName, storedPath);
        std::filesystem::copy_file(System::toUtf8(written), dataPath(dataFile),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    void resetProject()
    {
        service.closeProject();
        loadedEvents = 0;
        sceneEvents.clear();
    }
    const std::wstring& rootName() { return service.project.findScene(0)->name; }
    // Opens `text`, written as `file`, in place of the project. A whole
    // file opens under its name without a message. One cut short tells the
    // user that it was read only in part, and Ctrl+S then asks before it
    // writes over the file (cancelled here: the file stays as it was).
    void openAs(const std::string& file, const std::string& text, bool whole)
    {
        resetProject();
        ::Test::writeFile(dir / file, text);
        const size_t errorsBefore = log.postedErrors().size();
        const int saveDialogsBefore = dialog.saveDialogs;

        EXPECT_TRUE(service.loadProject(path(file), false, true, false));
        const std::vector<std::string> errors = log.postedErrors();
        const std::vector<std::string> newErrors(errors.begin() + std::ptrdiff_t(errorsBefore), errors.end());
        if (whole) {
            EXPECT_TRUE(newErrors.empty());
            EXPECT_EQ(service.project.path, path(file));
            return;
        }
        ASSERT_EQ(newErrors.size(), 1u);
        EXPECT_EQ(newErrors[0].rfind(partialText, 0), 0u) << newErrors[0];
        EXPECT_EQ(service.project.path, path(file));
        const size_t asked = dialog.overwriteQuestions.size();
        dialog.overwriteAnswer = DialogLink::ChangedFileAnswer::Cancel;
        EXPECT_FALSE(service.saveCurrentProject());
        dialog.overwriteAnswer.reset();
        EXPECT_EQ(dialog.overwriteQuestions.size(), asked + 1);
        EXPECT_EQ(dialog.saveDialogs, saveDialogsBefore);
        EXPECT_EQ(::Test::readFile(dir / file), text);
    }
    // A project of two objects whose second names an effect this program
    // does not know; its text.
    std::string writeUnknownEffectProject(const std::string& file, const std::wstring& storedPath)
    {
        addObject(0, 0, 9);
        addObject(1, 0, 9);
        writeProject(file, L"未知", storedPath);
        std::string text = ::Test::readFile(dir / file);
        const std::string section = "[1.0]\r\neffect.name=";
        const size_t at = text.find(section);
        EXPECT_NE(at, std::string::npos);
        const size_t value = at + section.size();
        text.replace(value, text.find("\r\n", value) - value, "未登録の効果");
        ::Test::writeFile(dir / file, text);
        return text;
    }
};

} // namespace

TEST_F(Lifecycle, ClosingLeavesAFreshRootSceneAndAnUnchangedProject)
{
    ObjectPtr object = addObject(0, 0, 9);
    select({object});
    command().copyObject();
    ASSERT_FALSE(service.objectClipboard.empty());
    {
        UpdateSection edit(&service);
        service.setCurrentScene(edit, 4);
    }
    service.project.path = L"/somewhere/old.plp2";
    undo.setModified(true);
    sceneEvents.clear();

    service.closeProject();
    EXPECT_EQ(service.project.scenes.size(), 1u);
    EXPECT_EQ(service.currentScene()->id, 0);
    EXPECT_EQ(scene().name, L"Root");
    EXPECT_EQ(scene().layerCount(), 1);
    EXPECT_TRUE(service.project.path.empty());
    EXPECT_FALSE(undo.isModified());
    EXPECT_TRUE(service.objectClipboard.empty());
    EXPECT_EQ(undo.history(), &scene().undoSteps);
    EXPECT_EQ(loadedEvents, 1);
    EXPECT_EQ(sceneEvents, std::vector<int>{0});
    // The old object left its layer with its scene.
    EXPECT_EQ(object->layer, -1);
}

TEST_F(Lifecycle, CreatingTakesTheDialogValuesAndStartsTheBackupTimer)
{
    addObject(0, 0, 9);
    dialog.sceneDialogAnswer = false;
    EXPECT_FALSE(service.createProject(640, 480, 24, 1, 44100, {0, 0, 0, 0}));
    EXPECT_EQ(scene().lastFrame, 9);

    dialog.sceneDialogAnswer = true;
    dialog.useSceneDialogResult = true;
    dialog.sceneDialogResult = {L"", 0, 480, 24, 1, 44100, {0, 0, 0, 1}};
    EXPECT_FALSE(service.createProject(640, 480, 24, 1, 44100, {0, 0, 0, 0}));
    EXPECT_EQ(scene().lastFrame, 9);

    dialog.sceneDialogResult = {L"", 3840, 2160, 60000, 1001, 96000, {0.5f, 0.25f, 0, 1}};
    ASSERT_TRUE(service.createProject(640, 480, 24, 1, 44100, {0, 0, 0, 0}));
    EXPECT_EQ(dialog.titles.back(), L"プロジェクトを新規作成");
    EXPECT_EQ(scene().lastFrame, 0);
    EXPECT_EQ(scene().width, 3840);
    EXPECT_EQ(scene().height, 2160);
    EXPECT_EQ(scene().videoRate, 60000);
    EXPECT_EQ(scene().videoScale, 1001);
    EXPECT_EQ(scene().audioRate, 96000);
    EXPECT_EQ(scene().background, (std::array<float, 4>{0.5f, 0.25f, 0, 1}));
    EXPECT_EQ(scene().name, L"Root");
    EXPECT_FALSE(undo.isModified());
    EXPECT_TRUE(service.backupHistory.isTimerActive());
}

TEST_F(Lifecycle, SavingAndOpeningRoundTripWithStatusHistoryAndEvents)
{
    markModified();
    const std::wstring file = path("round.plp2");
    ASSERT_TRUE(service.saveProject(file, false));
    EXPECT_FALSE(undo.isModified());
    EXPECT_EQ(savedEvents, 1);
    EXPECT_EQ(status.texts, (std::vector<std::wstring>{L"保存中...", L""}));
    EXPECT_EQ(service.projectHistory.getPath(0), file);
    const std::string text = saveText("expected.plp2");

    resetProject();
    status.texts.clear();
    ASSERT_TRUE(service.loadProject(file, false, true, false));
    EXPECT_EQ(status.texts, (std::vector<std::wstring>{L"読み込み中...", L""}));
    EXPECT_EQ(service.project.path, file);
    EXPECT_EQ(scene().lastFrame, 9);
    // Closing and the load itself each tell the listeners.
    EXPECT_EQ(loadedEvents, 2);
    EXPECT_EQ(sceneEvents.back(), 0);
    EXPECT_FALSE(undo.isModified());
    EXPECT_EQ(service.projectHistory.getPath(0), file);
    service.project.path.clear();
    EXPECT_EQ(saveText("again.plp2"), text);
}

TEST_F(Lifecycle, AMissingFileIsReportedAtOnceAndChangesNothing)
{
    addObject(0, 0, 9);
    EXPECT_FALSE(service.loadProject(path("absent.plp2"), true, true, false));
    EXPECT_EQ(dialog.errors, std::vector<std::wstring>{missingText});
    EXPECT_EQ(scene().lastFrame, 9);
    EXPECT_EQ(loadedEvents, 0);
    EXPECT_EQ(service.projectHistory.size(), 0u);
    // A folder is no project file either.
    EXPECT_FALSE(service.loadProject(System::fromUtf8(dir.path().string()), false, true, false));
    EXPECT_EQ(dialog.errors.size(), 2u);
}

TEST_F(Lifecycle, AnUnreadableFileLeavesAnEmptyProjectThatKeepsNoName)
{
    addObject(0, 0, 9);
    const std::string broken = "[project]\r\nversion=2002401\r\nfile=" + (dir / "broken.plp2").string()
        + "\r\n[scene.0]\r\nscene=0\r\nname=x\r\n";
    ::Test::writeFile(dir / "broken.plp2", broken);
    const std::wstring file = path("broken.plp2");
    EXPECT_TRUE(service.loadProject(file, false, true, false));
    EXPECT_EQ(log.postedErrors(), std::vector<std::string>{readErrorText});
    EXPECT_EQ(scene().lastFrame, 0);
    EXPECT_EQ(service.project.scenes.size(), 1u);
    // Saving must not put an empty project over the unreadable file.
    EXPECT_TRUE(service.project.path.empty());
    dialog.saveDialogAnswer = false;
    EXPECT_FALSE(service.saveCurrentProject());
    EXPECT_EQ(dialog.saveDialogs, 1);
    EXPECT_EQ(::Test::readFile(dir / "broken.plp2"), broken);
}

namespace {

std::wstring refusalText(const std::wstring& reason)
{
    return L"プロジェクトの読み込みに失敗しました\n\n" + reason;
}

std::string savedFailureText(int error)
{
    return std::string(saveErrorText) + "\n\n" + strerrordesc_np(error);
}

// The id of a process that has ended.
pid_t deadProcess()
{
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

} // namespace

TEST_F(Lifecycle, AFileThatCannotBeReadIsRefusedAndTheProjectStays)
{
    using Platform::File::Call;
    const std::wstring real = writeProject("real.plp2", L"本物", path("real.plp2"));
    const std::string saved = ::Test::readFile(dir / "real.plp2");
    ASSERT_GT(saved.size(), 100u);
    resetProject();
    markModified();
    service.project.path = path("current.plp2");

    // No permission to read it (the tests run as the super-user, who would
    // read a 0200 file), and a disk that fails in the middle of it.
    for (auto [call, error] : {std::pair{Call::Open, EACCES}, std::pair{Call::Read, EIO}}) {
        SCOPED_TRACE(strerrordesc_np(error));
        dialog.errors.clear();
        dialog.questions.clear();
        {
            ::Test::FileFaults faults({{call, "real.plp2", error, 40}});
            EXPECT_FALSE(service.loadProject(real, true, true, false));
            EXPECT_EQ(faults.hits(), 1);
        }
        const std::wstring reason = System::fromUtf8(strerrordesc_np(error));
        EXPECT_EQ(dialog.errors, std::vector<std::wstring>{refusalText(reason)});
        EXPECT_TRUE(log.contains(System::toUtf8(reason)));
        // Refused before anything changed: not even the save question.
        EXPECT_TRUE(dialog.questions.empty());
        EXPECT_EQ(loadedEvents, 0);
        EXPECT_EQ(scene().lastFrame, 9);
        EXPECT_TRUE(undo.isModified());
        EXPECT_EQ(service.project.path, path("current.plp2"));
        EXPECT_EQ(service.projectHistory.size(), 0u);
    }
    // The save goes to the project's own file, never over the unread one.
    EXPECT_TRUE(service.saveCurrentProject());
    EXPECT_TRUE(std::filesystem::exists(dir / "current.plp2"));
    EXPECT_EQ(::Test::readFile(dir / "real.plp2"), saved);
}

TEST_F(Lifecycle, AFileWithoutReadPermissionIsRefused)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "the super-user reads every file; the injected refusal above stands for it";
    const std::wstring real = writeProject("locked.plp2", L"本物", path("locked.plp2"));
    const std::string saved = ::Test::readFile(dir / "locked.plp2");
    std::filesystem::permissions(dir / "locked.plp2", std::filesystem::perms::owner_write);
    resetProject();
    addObject(0, 0, 9);
    EXPECT_FALSE(service.loadProject(real, false, true, false));
    EXPECT_EQ(dialog.errors, std::vector<std::wstring>{refusalText(L"Permission denied")});
    EXPECT_EQ(scene().lastFrame, 9);
    std::filesystem::permissions(dir / "locked.plp2", std::filesystem::perms::owner_read,
                                 std::filesystem::perm_options::add);
    EXPECT_EQ(::Test::readFile(dir / "locked.plp2"), saved);
}

TEST_F(Lifecycle, AFileThatIsNoProjectIsRefusedAndACutOneSaysItIsPartlyRead)
{
    const std::string whole = writeUnknownEffectProject("source.plp2", path("source.plp2"));
    resetProject();
    addObject(0, 0, 9);
    service.project.path = path("current.plp2");

    std::mt19937 random(7);
    std::string noise(4096, '\0');
    for (char& byte : noise)
        byte = static_cast<char>(random());
    for (const std::string& text : {noise, std::string(), std::string("just some text\nwith=values\n")}) {
        SCOPED_TRACE(text.size());
        dialog.errors.clear();
        ::Test::writeFile(dir / "other.plp2", text);
        EXPECT_FALSE(service.loadProject(path("other.plp2"), false, true, false));
        EXPECT_EQ(dialog.errors, std::vector<std::wstring>{refusalText(notProjectReason)});
        EXPECT_EQ(scene().lastFrame, 9);
        EXPECT_EQ(service.project.path, path("current.plp2"));
        EXPECT_EQ(loadedEvents, 0);
        EXPECT_EQ(::Test::readFile(dir / "other.plp2"), text);
    }

    // A project cut in the middle of a line (a copy that stopped, a disk
    // that filled up) loads what it has and says that it is partial; the
    // next save asks before it writes over the file.
    const std::string cut = whole.substr(0, whole.find("[1]") + 9);
    ASSERT_NE(cut.back(), '\n');
    // Every section before the cut is whole: only the cut line says so.
    ::Test::writeFile(dir / "cut.plp2", cut);
    EXPECT_TRUE(service.loadProject(path("cut.plp2"), false, true, false));
    EXPECT_EQ(log.postedErrors(), std::vector<std::string>{cutShortText});
    EXPECT_EQ(rootName(), L"未知");
    EXPECT_EQ(service.project.path, path("cut.plp2"));
    dialog.overwriteAnswer = DialogLink::ChangedFileAnswer::Cancel;
    EXPECT_FALSE(service.saveCurrentProject());
    EXPECT_EQ(dialog.overwriteQuestions.size(), 1u);
    EXPECT_EQ(dialog.saveDialogs, 0);
    EXPECT_EQ(::Test::readFile(dir / "cut.plp2"), cut);
}

TEST_F(Lifecycle, AFailedSaveSaysWhy)
{
    using Platform::File::Call;
    struct Case {
        Call call;
        const char* pathPart;
        int error;
    };
    // A full disk part way through, a quota, no permission for the folder,
    // a disk mounted read-only.
    // The bytes go to a temporary file beside the project first.
    const Case cases[] = {{Call::Write, ".full.plp2.", ENOSPC}, {Call::Write, ".full.plp2.", EDQUOT},
                          {Call::Open, ".full.plp2.", EACCES}, {Call::Open, ".full.plp2.", EROFS}};
    const std::wstring file = writeProject("full.plp2", L"保存済み", path("full.plp2"));
    const std::string saved = ::Test::readFile(dir / "full.plp2");
    for (const Case& c : cases) {
        SCOPED_TRACE(strerrordesc_np(c.error));
        markModified();
        const size_t posted = log.postedErrors().size();
        {
            ::Test::FileFaults faults({{c.call, c.pathPart, c.error, 64}});
            EXPECT_FALSE(service.saveProject(file, false));
            EXPECT_EQ(faults.hits(), 1);
        }
        const std::vector<std::string> errors = log.postedErrors();
        ASSERT_EQ(errors.size(), posted + 1);
        EXPECT_EQ(errors.back(), savedFailureText(c.error));
        EXPECT_TRUE(log.contains(std::string("project file not saved : ") + System::toUtf8(file) + " : "
                                 + strerrordesc_np(c.error)));
        EXPECT_FALSE(log.contains("Input/output error"));
        EXPECT_TRUE(undo.isModified());
        EXPECT_EQ(::Test::readFile(dir / "full.plp2"), saved);
    }
}

TEST_F(Lifecycle, AWriteProtectedProjectIsNotReplaced)
{
    const std::wstring file = writeProject("locked.plp2", L"読み取り専用", path("locked.plp2"));
    const std::string saved = ::Test::readFile(dir / "locked.plp2");
    std::filesystem::permissions(dir / "locked.plp2", std::filesystem::perms::owner_read
                                                          | std::filesystem::perms::group_read
                                                          | std::filesystem::perms::others_read);
    resetProject();
    ASSERT_TRUE(service.loadProject(file, false, true, false));
    markModified();
    EXPECT_FALSE(service.saveCurrentProject());
    EXPECT_EQ(log.postedErrors(), std::vector<std::string>{savedFailureText(EACCES)});
    EXPECT_TRUE(undo.isModified());
    EXPECT_EQ(::Test::readFile(dir / "locked.plp2"), saved);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()),
              1);
}

TEST_F(Lifecycle, OpeningOrSavingRemovesTheTemporaryFilesOfKilledSaves)
{
    const std::wstring file = writeProject("work.plp2", L"作業", path("work.plp2"));
    const std::string dead = ".work.plp2." + std::to_string(deadProcess()) + "-0-0badf00d.tmp";
    // Another machine's save of the same project, under way: its process id
    // means nothing here, but it holds its file.
    const std::string elsewhere = ".work.plp2." + std::to_string(deadProcess()) + "-1-0badf00d.tmp";
    const std::string other = ".other.plp2." + std::to_string(deadProcess()) + "-0-0badf00d.tmp";
    const ::Test::HeldFile held(dir / elsewhere, std::string(1000, 'x'));
    auto leave = [&] {
        for (const std::string& name : {dead, other})
            ::Test::writeFile(dir / name, std::string(1000, 'x'));
    };
    leave();
    resetProject();
    ASSERT_TRUE(service.loadProject(file, false, true, false));
    EXPECT_FALSE(std::filesystem::exists(dir / dead));
    EXPECT_TRUE(std::filesystem::exists(dir / elsewhere));
    EXPECT_TRUE(std::filesystem::exists(dir / other));

    leave();
    EXPECT_TRUE(service.saveCurrentProject());
    EXPECT_FALSE(std::filesystem::exists(dir / dead));
    EXPECT_TRUE(std::filesystem::exists(dir / elsewhere));
    EXPECT_TRUE(std::filesystem::exists(dir / other));
}

TEST_F(Lifecycle, AProjectWithoutItsFinalLineEndOpensWholeAndOneCutShortAsPartlyRead)
{
    constexpr int objectCount = 40;
    for (int i = 0; i < objectCount; ++i)
        addObject(i % 4, i * 10, i * 10 + 9);
    const std::string whole = saveText("whole.plp2");
    ASSERT_EQ(whole.substr(whole.size() - 2), "\r\n");
    // A line end past the middle that a key of the same section follows.
    const auto nextLine = [&](size_t at) { return whole.find("\r\n", at) + 2; };
    size_t lineEnd = nextLine(whole.size() / 2);
    while (whole[lineEnd] == '[')
        lineEnd = nextLine(lineEnd);
    // Inside that key's name.
    const size_t midLine = lineEnd + 1;
    // A file of an earlier version has no section counts, no layout key and
    // no end line: cut at a line end, it cannot be told from a whole one and
    // opens as it always did.
    std::string uncounted = whole;
    for (const char* key : {"format=", "scene.count=", "object.count="}) {
        const size_t at = uncounted.find(key);
        ASSERT_NE(at, std::string::npos) << key;
        uncounted.erase(at, uncounted.find("\r\n", at) + 2 - at);
    }
    const size_t uncountedLineEnd = lineEnd - (whole.size() - uncounted.size());
    const std::string endLine = "[end]\r\n";
    ASSERT_EQ(uncounted.substr(uncounted.size() - endLine.size()), endLine);
    uncounted.resize(uncounted.size() - endLine.size());

    struct Case {
        const char* name;
        std::string text;
        bool whole;
    };
    const Case cases[] = {
        {"with its final line end", whole, true},
        {"without its final line end", whole.substr(0, whole.size() - 2), true},
        {"cut at a line end in the middle", whole.substr(0, lineEnd), false},
        {"cut between CR and LF in the middle", whole.substr(0, lineEnd - 1), false},
        {"cut inside a line in the middle", whole.substr(0, midLine), false},
        {"of an earlier version, whole", uncounted, true},
        {"of an earlier version, cut at a line end", uncounted.substr(0, uncountedLineEnd), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openAs(std::string(c.name) + ".plp2", c.text, c.whole);
        // What was read is there.
        size_t objects = 0;
        for (int layer = 0; layer < 4; ++layer)
            objects += scene().getLayer(layer).objects.size();
        if (!c.whole) {
            EXPECT_LT(objects, size_t(objectCount));
        }
    }
}

// A project cut inside its last object: every section before the cut is
// whole and the object is there, but its last effect lost some or all of
// its values (they would read as defaults). Only the end line the writer
// puts after everything tells such a text from a whole one: it opens partly
// read, and the next save asks for a name instead of writing the object
// without those values over the file. A file of an earlier build, which
// has neither the layout key nor the end line, opens as it always did.
TEST_F(Lifecycle, AProjectCutInsideItsLastObjectOpensPartlyReadAndIsNotSavedOver)
{
    addObject(0, 0, 9);
    const ObjectPtr last = addObject(1, 0, 9);
    {
        UpdateSection edit(&service);
        last->addEffectFromDefine(ProjectTest::blurFilter);
    }
    const std::string whole = saveText("whole.plp2");
    LastObjectCuts cut;
    ASSERT_NO_FATAL_FAILURE(findLastObjectCuts(whole, "[project]", cut));
    // The last object's last effect is its third.
    ASSERT_EQ(whole.compare(cut.lastSection, 4, "[1.2"), 0) << whole.substr(cut.lastSection, 8);
    const auto nextLine = [&](size_t at) { return whole.find("\r\n", at) + 2; };
    // Inside the keys of its first effect, after two of them.
    const size_t firstEffect = whole.find("\r\n[1.0]\r\n") + 2;
    const size_t midKeys = nextLine(nextLine(nextLine(firstEffect)));
    ASSERT_LT(midKeys, cut.lastSection);
    ASSERT_NE(whole[midKeys], '[');
    const size_t lastKeyLine = whole.rfind("\r\n", cut.body - 3) + 2;
    ASSERT_GT(lastKeyLine, cut.afterName);

    std::vector<LastObjectCuts::Case> cases = cut.cases(whole);
    cases.push_back({"in the middle of its keys", whole.substr(0, midKeys), false});
    cases.push_back({"its last key line dropped", whole.substr(0, lastKeyLine), false});
    for (const LastObjectCuts::Case& c : cases) {
        SCOPED_TRACE(c.name);
        openAs(std::string(c.name) + ".plp2", c.text, c.whole);
        // What was read is kept: both objects are there.
        EXPECT_EQ(scene().getLayer(0).objects.size(), 1u);
        EXPECT_EQ(scene().getLayer(1).objects.size(), 1u);
    }
}

TEST_F(Lifecycle, AnObjectOfAnUnknownEffectIsReportedAndNotLostByTheNextSave)
{
    const std::string text = writeUnknownEffectProject("unknown.plp2", path("unknown.plp2"));
    resetProject();

    // The load goes on with what it can read and says that it is partial,
    // naming the object left out, here and in the log.
    EXPECT_TRUE(service.loadProject(path("unknown.plp2"), false, true, false));
    EXPECT_EQ(log.postedErrors(), std::vector<std::string>{unknownEffectText});
    EXPECT_TRUE(log.contains("object [1] not loaded: layer 2, frames 0-9: effect [未登録の効果] not found: "));
    EXPECT_EQ(rootName(), L"未知");
    EXPECT_EQ(scene().getLayer(0).objects.size(), 1u);
    EXPECT_TRUE(scene().getLayer(1).objects.empty());
    EXPECT_EQ(service.projectHistory.getPath(0), path("unknown.plp2"));

    // The file alone still holds the object: the next save asks before it
    // writes over it.
    EXPECT_EQ(service.project.path, path("unknown.plp2"));
    dialog.overwriteAnswer = DialogLink::ChangedFileAnswer::Cancel;
    EXPECT_FALSE(service.saveCurrentProject());
    EXPECT_EQ(dialog.overwriteQuestions.size(), 1u);
    EXPECT_EQ(dialog.saveDialogs, 0);
    EXPECT_EQ(::Test::readFile(dir / "unknown.plp2"), text);
}

// The error of a partial read lists the first objects left out, one line
// each, then counts the others; an object that fails for another reason
// than a missing effect says that its settings could not be read.
TEST_F(Lifecycle, ThePartialReadListsAHandfulOfObjectsThenCountsTheRest)
{
    struct Row {
        int missing;          // objects on layers 2.. that name an unknown effect
        bool badLayer;        // one more object on a layer past the last
        std::wstring tail;    // the last line of the error
        size_t lines;         // lines under the first line and the blank one
    };
    const Row rows[] = {
        {1, false, L"レイヤー2 フレーム 0-9: エフェクト「未登録の効果」が見つかりません", 1},
        {8, false, L"レイヤー9 フレーム 0-9: エフェクト「未登録の効果」が見つかりません", 8},
        {9, false, L"… ほか 1 個のオブジェクト", 9},
        {12, false, L"… ほか 4 個のオブジェクト", 9},
        {1, true, L"レイヤー1001 フレーム 0-9: オブジェクトの設定を読み込めません", 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.missing);
        resetProject();
        const int objects = row.missing + 1 + (row.badLayer ? 1 : 0);
        for (int layer = 0; layer < objects; ++layer)
            addObject(layer, 0, 9);
        writeProject("many.plp2", L"多数", path("many.plp2"));
        std::string text = ::Test::readFile(dir / "many.plp2");
        for (int n = 1; n <= row.missing; ++n) {
            const std::string section = "[" + std::to_string(n) + ".0]\r\neffect.name=";
            const size_t at = text.find(section);
            ASSERT_NE(at, std::string::npos) << n;
            const size_t value = at + section.size();
            text.replace(value, text.find("\r\n", value) - value, "未登録の効果");
        }
        if (row.badLayer) {
            const std::string section = "[" + std::to_string(row.missing + 1) + "]\r\nlayer=";
            const size_t at = text.find(section);
            ASSERT_NE(at, std::string::npos);
            const size_t value = at + section.size();
            text.replace(value, text.find("\r\n", value) - value, std::to_string(Scene::layerMax));
        }
        ::Test::writeFile(dir / "many.plp2", text);
        resetProject();
        const size_t errorsBefore = log.postedErrors().size();
        EXPECT_TRUE(service.loadProject(path("many.plp2"), false, true, false));
        const std::vector<std::string> errors = log.postedErrors();
        ASSERT_EQ(errors.size(), errorsBefore + 1);
        const std::wstring error = System::fromUtf8(errors.back());
        const std::wstring head = std::wstring(System::fromUtf8(partialText)) + L"\n\n";
        ASSERT_EQ(error.rfind(head, 0), 0u) << errors.back();
        std::vector<std::wstring> lines;
        for (size_t start = head.size();;) {
            const size_t end = error.find(L'\n', start);
            lines.push_back(error.substr(start, end - start));
            if (end == std::wstring::npos)
                break;
            start = end + 1;
        }
        EXPECT_EQ(lines.size(), row.lines) << errors.back();
        EXPECT_EQ(lines.front(), L"レイヤー2 フレーム 0-9: エフェクト「未登録の効果」が見つかりません");
        EXPECT_EQ(lines.back(), row.tail);
        EXPECT_EQ(scene().getLayer(0).objects.size(), 1u);
    }
}

TEST_F(Lifecycle, APartlyReadRestartFileStaysOnDiskAndKeepsTheProjectFile)
{
    const std::string text = writeUnknownEffectProject("kept.plp2", path("kept.plp2"));
    std::filesystem::copy_file(dir / "kept.plp2", dataPath(restartFilePath),
                               std::filesystem::copy_options::overwrite_existing);
    resetProject();

    service.applicationBegin({{CommandLineOption::Restart, L""}});
    EXPECT_EQ(log.postedErrors(), std::vector<std::string>{unknownEffectText});
    EXPECT_EQ(scene().getLayer(0).objects.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(dataPath(restartFilePath)));
    // A save may not go unasked over the project the restart file came
    // from.
    EXPECT_EQ(service.project.path, path("kept.plp2"));
    dialog.overwriteAnswer = DialogLink::ChangedFileAnswer::Cancel;
    EXPECT_FALSE(service.saveCurrentProject());
    EXPECT_EQ(dialog.overwriteQuestions.size(), 1u);
    EXPECT_EQ(::Test::readFile(dir / "kept.plp2"), text);
}

TEST_F(Lifecycle, APartlyReadResumeFileIsKeptAmongTheBackupsBeforeTheExitWritesItAnew)
{
    const std::string text = writeUnknownEffectProject("resume-source.plp2", L"");
    std::filesystem::copy_file(dir / "resume-source.plp2", dataPath(resumeFilePath),
                               std::filesystem::copy_options::overwrite_existing);
    resetProject();

    service.settings.editResume = 1;
    service.applicationBegin(CommandLineOptions{});
    EXPECT_EQ(log.postedErrors(), std::vector<std::string>{unknownEffectText});
    const std::vector<std::string> backups = backupNames();
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(::Test::readFile(dataPath(BackupHistory::folder) / backups[0]), text);
    service.applicationEnd();
    EXPECT_EQ(::Test::readFile(dataPath(BackupHistory::folder) / backups[0]), text);
}

TEST_F(Lifecycle, OpeningABackupKeepsOnlyTheFolderSoTheNextSaveAsksForAName)
{
    const std::wstring original = path("work/project.plp2");
    const std::wstring backup = writeProject("AutoBackup_2025-01-31_09-05-07-042.plp2", L"保存済み", original);
    resetProject();

    ASSERT_TRUE(service.loadProject(backup, true, true, true));
    EXPECT_EQ(rootName(), L"保存済み");
    EXPECT_EQ(service.project.path, path("work/"));
    EXPECT_EQ(service.projectHistory.size(), 0u);

    std::filesystem::create_directories(dir / "work");
    dialog.saveDialogAnswer = true;
    dialog.saveDialogPath = path("work/restored");
    EXPECT_TRUE(service.saveCurrentProject());
    EXPECT_EQ(dialog.saveDialogs, 1);
    // A name typed without extension gets the project's.
    EXPECT_EQ(service.project.path, path("work/restored.plp2"));
    EXPECT_TRUE(std::filesystem::exists(dir / "work" / "restored.plp2"));
}

TEST_F(Lifecycle, ARelativeProjectNameIsKeptAsAFullPath)
{
    const std::wstring file = writeProject("relative.plp2", L"相対", L"");
    resetProject();
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const bool loaded = service.loadProject(L"./sub/../relative.plp2", false, true, false);
    std::filesystem::current_path(previous);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(service.project.path, file);
    EXPECT_EQ(service.projectHistory.getPath(0), file);
}

TEST_F(Lifecycle, OpeningAMovedProjectAdoptsItsNewPlace)
{
    const std::wstring stored = path("before/moved.plp2");
    const std::wstring file = writeProject("moved.plp2", L"移動", stored);
    resetProject();
    ASSERT_TRUE(service.loadProject(file, false, true, false));
    EXPECT_EQ(service.project.path, file);
    EXPECT_EQ(service.projectHistory.getPath(0), file);

    // Without adopting, the stored path stays (start-up files).
    resetProject();
    ASSERT_TRUE(service.loadProject(file, false, false, false));
    EXPECT_EQ(service.project.path, stored);
}

// Ctrl+S of a file this editor wrote last compares the file system's entry
// with the stamp of what was written: the file is not read back after a
// save, nor before the next one while its size, time and identity stay.
// A file only touched is read once and saved without a question; one
// rewritten to the same size with other bytes is read and asked about.
TEST_F(Lifecycle, CtrlSReadsTheProjectFileOnlyWhenItsEntryChanged)
{
    addObject(0, 0, 9);
    const std::string name = "stamped.plp2";
    const std::filesystem::path file = dir / name;
    service.project.path = path(name);
    ASSERT_TRUE(service.saveProject(path(name), false));
    std::atomic<int> reads{0};
    Platform::File::setFaultHook([&reads, &name](Platform::File::Call call, const std::string& at) {
        if (call == Platform::File::Call::Read && at.find(name) != std::string::npos)
            reads.fetch_add(1);
        return Platform::File::Fault{};
    });
    struct HookReset {
        ~HookReset() { Platform::File::setFaultHook(nullptr); }
    } hookReset;

    EXPECT_TRUE(service.saveCurrentProject());
    EXPECT_TRUE(service.saveCurrentProject());
    EXPECT_EQ(reads.load(), 0) << "the project file was read around a save";

    // Touched: the same bytes at a new time.
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(5));
    EXPECT_TRUE(service.saveCurrentProject());
    EXPECT_GT(reads.load(), 0);
    EXPECT_TRUE(dialog.questions.empty());
    reads = 0;
    EXPECT_TRUE(service.saveCurrentProject());
    EXPECT_EQ(reads.load(), 0);

    // Another program's bytes of the same size, written in place.
    std::string theirs = ::Test::readFile(file);
    const size_t at = theirs.find("display.scene=0");
    ASSERT_NE(at, std::string::npos);
    theirs[at + 14] = '1';
    ::Test::writeFile(file, theirs);
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(10));
    dialog.confirmAnswer = false;
    EXPECT_FALSE(service.saveCurrentProject());
    EXPECT_EQ(dialog.questions.size(), 1u);
    EXPECT_EQ(::Test::readFile(file), theirs);
}

// Ways another program changes the project file between two saves, each
// leaving a different member of the file system's entry as the only sign
// before the bytes are read: Ctrl+S notices each, asks, and keeps their
// file when the answer is no.
struct ForeignEdit {
    const char* name;
    // Other bytes at the same size.
    bool sameSize;
    // Written to a new file put in its place, not over the old one.
    bool replaced;
    // The modification time put back to what it was (touch -r).
    bool timePutBack;
};

void PrintTo(const ForeignEdit& edit, std::ostream* out)
{
    *out << edit.name;
}

class ChangedOnDisk : public Lifecycle, public ::testing::WithParamInterface<ForeignEdit> {};

TEST_P(ChangedOnDisk, CtrlSAsksBeforeSavingOverAnotherProgramsEdit)
{
    const ForeignEdit& edit = GetParam();
    addObject(0, 0, 9);
    const std::string name = "stamped.plp2";
    const std::filesystem::path file = dir / name;
    service.project.path = path(name);
    ASSERT_TRUE(service.saveProject(path(name), false));
    struct stat saved {};
    ASSERT_EQ(::stat(file.c_str(), &saved), 0);

    std::string theirs = ::Test::readFile(file);
    const size_t at = theirs.find("display.scene=0");
    ASSERT_NE(at, std::string::npos);
    theirs[at + 14] = '1';
    if (!edit.sameSize)
        theirs += "\r\n";
    // The change time follows the system's clock tick: the edit is written
    // again until its change time is not the save's, as it is for any
    // program that writes after the save.
    struct stat now {};
    do {
        const std::filesystem::path written = edit.replaced ? dir / "theirs.tmp" : file;
        ::Test::writeFile(written, theirs);
        if (edit.replaced)
            std::filesystem::rename(written, file);
        if (edit.timePutBack) {
            const struct timespec times[2] = {saved.st_atim, saved.st_mtim};
            ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
        }
        ASSERT_EQ(::stat(file.c_str(), &now), 0);
    } while (now.st_ctim.tv_sec == saved.st_ctim.tv_sec && now.st_ctim.tv_nsec == saved.st_ctim.tv_nsec);
    if (edit.timePutBack) {
        ASSERT_EQ(now.st_mtim.tv_sec, saved.st_mtim.tv_sec);
        ASSERT_EQ(now.st_mtim.tv_nsec, saved.st_mtim.tv_nsec);
    }

    dialog.confirmAnswer = false;
    EXPECT_FALSE(service.saveCurrentProject());
    EXPECT_EQ(dialog.questions.size(), 1u);
    EXPECT_EQ(::Test::readFile(file), theirs);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, ChangedOnDisk,
    ::testing::Values(ForeignEdit{"OtherSize", false, false, false}, ForeignEdit{"SameSizeLater", true, false, false},
                      ForeignEdit{"SameSizeTimePutBack", true, false, true},
                      ForeignEdit{"OtherSizeTimePutBack", false, false, true},
                      ForeignEdit{"ReplacedTimePutBack", true, true, true}),
    [](const ::testing::TestParamInfo<ForeignEdit>& info) { return std::string(info.param.name); });

TEST_F(Lifecycle, AFailedSaveKeepsTheModifiedFlagAndReportsFalse)
{
    markModified();
    EXPECT_FALSE(service.saveProject(path("no/such/folder/p.plp2"), false));
    EXPECT_TRUE(undo.isModified());
    EXPECT_EQ(log.postedErrors(), std::vector<std::string>{savedFailureText(ENOENT)});

    // Quiet saves change neither the flag nor the status nor the history.
    status.texts.clear();
    const size_t history = service.projectHistory.size();
    EXPECT_TRUE(service.saveProject(path("quiet.plp2"), true));
    EXPECT_TRUE(undo.isModified());
    EXPECT_TRUE(status.texts.empty());
    EXPECT_EQ(service.projectHistory.size(), history);
}

TEST_F(Lifecycle, SaveAsUnderAnotherNameTellsTheSceneBeforeWriting)
{
    service.project.path = path("first.plp2");
    dialog.saveDialogAnswer = true;
    dialog.saveDialogPath = path("first.plp2");
    const uint64_t before = service.transactionCount();
    ASSERT_TRUE(service.saveProjectAs());
    EXPECT_EQ(service.transactionCount(), before);

    bool existedWhenTold = true;
    Event::EventInstance probe;
    eventScope.instance()->addListener<Event::EventList::CurrentScene>(
        &probe, [&](int) { existedWhenTold = std::filesystem::exists(dir / "second.plp2"); });
    dialog.saveDialogPath = path("second.plp2");
    ASSERT_TRUE(service.saveProjectAs());
    EXPECT_EQ(service.transactionCount(), before + 1);
    EXPECT_FALSE(existedWhenTold);
    EXPECT_EQ(service.project.path, path("second.plp2"));
    EXPECT_TRUE(std::filesystem::exists(dir / "second.plp2"));

    dialog.saveDialogAnswer = false;
    EXPECT_FALSE(service.saveProjectAs());
}

TEST_F(Lifecycle, SaveQuestionOnlyForChangedProjects)
{
    EXPECT_TRUE(service.confirmSaveProject());
    EXPECT_TRUE(dialog.questions.empty());

    markModified();
    dialog.saveAnswer = DialogLink::Answer::No;
    EXPECT_TRUE(service.confirmSaveProject());
    EXPECT_EQ(dialog.questions, std::vector<std::wstring>{saveQuestion});
    EXPECT_TRUE(undo.isModified());

    dialog.saveAnswer = DialogLink::Answer::Cancel;
    EXPECT_FALSE(service.confirmSaveProject());

    // Yes without a file name asks for one; refusing it stops the caller.
    dialog.saveAnswer = DialogLink::Answer::Yes;
    dialog.saveDialogAnswer = false;
    EXPECT_FALSE(service.confirmSaveProject());
    EXPECT_EQ(dialog.saveDialogs, 1);

    service.project.path = path("named.plp2");
    EXPECT_TRUE(service.confirmSaveProject());
    EXPECT_TRUE(std::filesystem::exists(dir / "named.plp2"));
    EXPECT_FALSE(undo.isModified());

    // A pending restart has saved already.
    undo.setModified(true);
    const size_t asked = dialog.questions.size();
    applicationFlags().restart = true;
    EXPECT_TRUE(service.confirmSaveProject());
    EXPECT_EQ(dialog.questions.size(), asked);

    // Opening with confirmation asks the same question first.
    applicationFlags().restart = false;
    dialog.saveAnswer = DialogLink::Answer::Cancel;
    const std::wstring other = writeProject("other.plp2", L"別", L"");
    EXPECT_FALSE(service.loadProject(other, true, true, false));
    EXPECT_TRUE(undo.isModified());
}

TEST(CommandLine, ProjectArgumentsAndTheRestartOption)
{
    CommandLineOptions options = EditService::parseCommandLine(
        {L"a.plp2", L"-restart", L"-Restart", L"notes.txt", L"%AppData%/b.PLP2", L"-x.plp2", L"c.plp2.bak"});
    EXPECT_EQ(options.size(), 2u);
    // The last project wins and is kept as written.
    EXPECT_EQ(options[CommandLineOption::ProjectFile], L"%AppData%/b.PLP2");
    EXPECT_TRUE(options.count(CommandLineOption::Restart));

    options = EditService::parseCommandLine({L"-RESTART", L"folder/"});
    EXPECT_TRUE(options.empty());
}

TEST_F(Lifecycle, RestoringAfterACrashWinsOverEverythingElse)
{
    writeDataProject(recoverFilePath, L"復元", path("crashed.plp2"));
    const std::wstring given = writeProject("given.plp2", L"指定", L"");
    writeDataProject(restartFilePath, L"再起動", L"");
    resetProject();

    service.applicationBegin({{CommandLineOption::ProjectFile, given}, {CommandLineOption::Restart, L""}});
    EXPECT_EQ(dialog.questions, std::vector<std::wstring>{recoverQuestion});
    EXPECT_EQ(rootName(), L"復元");
    // The project goes on under the path it had.
    EXPECT_EQ(service.project.path, path("crashed.plp2"));
    EXPECT_FALSE(std::filesystem::exists(dataPath(recoverFilePath)));
    // Neither the restart file nor the given project was touched.
    EXPECT_TRUE(std::filesystem::exists(dataPath(restartFilePath)));
    EXPECT_EQ(service.projectHistory.getPath(0), path("crashed.plp2"));
    EXPECT_TRUE(Platform::Process::isRecoveryRegistered());
}

TEST_F(Lifecycle, DecliningTheRestoreDeletesTheRecoverFileAndGoesOn)
{
    writeDataProject(recoverFilePath, L"復元", L"");
    const std::wstring given = writeProject("given.plp2", L"指定", L"");
    resetProject();
    dialog.confirmAnswer = false;

    service.applicationBegin({{CommandLineOption::ProjectFile, given}});
    EXPECT_FALSE(std::filesystem::exists(dataPath(recoverFilePath)));
    EXPECT_EQ(rootName(), L"指定");
    EXPECT_EQ(service.project.path, given);
}

TEST_F(Lifecycle, RestartFileWinsOverTheCommandLineAndGoesOnceRead)
{
    writeDataProject(restartFilePath, L"再起動", path("kept.plp2"));
    const std::wstring given = writeProject("given.plp2", L"指定", L"");
    resetProject();

    service.applicationBegin({{CommandLineOption::ProjectFile, given}, {CommandLineOption::Restart, L""}});
    EXPECT_TRUE(dialog.questions.empty());
    EXPECT_EQ(rootName(), L"再起動");
    EXPECT_EQ(service.project.path, path("kept.plp2"));
    EXPECT_FALSE(std::filesystem::exists(dataPath(restartFilePath)));
}

TEST_F(Lifecycle, AnUnreadableRestartFileStaysOnDisk)
{
    ::Test::writeFile(dataPath(restartFilePath), "[project]\r\n[scene.0]\r\nscene=0\r\n");
    service.applicationBegin({{CommandLineOption::Restart, L""}});
    EXPECT_EQ(log.postedErrors(), std::vector<std::string>{readErrorText});
    EXPECT_TRUE(std::filesystem::exists(dataPath(restartFilePath)));
}

TEST_F(Lifecycle, ResumeFileOnlyWithEditResume)
{
    writeDataProject(resumeFilePath, L"再開", L"");
    resetProject();

    service.settings.editResume = 0;
    service.applicationBegin(CommandLineOptions{});
    EXPECT_EQ(rootName(), L"Root");
    EXPECT_EQ(sceneEvents, std::vector<int>{0});
    EXPECT_EQ(loadedEvents, 0);

    service.settings.editResume = 1;
    service.applicationBegin(CommandLineOptions{});
    EXPECT_EQ(rootName(), L"再開");
    EXPECT_TRUE(std::filesystem::exists(dataPath(resumeFilePath)));
}

TEST_F(Lifecycle, StartUpAppliesTheHistoryLimits)
{
    for (int i = 0; i < 5; ++i)
        service.projectHistory.addPath(L"/p/" + std::to_wstring(i) + L".plp2");
    service.settings.historyFileMax = 2;
    service.settings.autoBackupInterval = 0;
    service.applicationBegin(CommandLineOptions{});
    EXPECT_EQ(service.projectHistory.size(), 2u);
    EXPECT_EQ(service.projectHistory.getPath(0), L"/p/4.plp2");
    EXPECT_FALSE(service.backupHistory.isTimerActive());
}

TEST_F(Lifecycle, StartUpAndExitRunFromTheMainLoopLists)
{
    service.settings.editResume = 1;
    eventScope.instance()->notify<Event::EventList::BeforeMainLoop>();
    EXPECT_TRUE(Platform::Process::isRecoveryRegistered());
    EXPECT_TRUE(service.backupHistory.isTimerActive());

    addObject(0, 0, 9);
    eventScope.instance()->notify<Event::EventList::AfterMainLoop>();
    EXPECT_FALSE(service.backupHistory.isTimerActive());
    // Written whether or not the project changed.
    ASSERT_TRUE(std::filesystem::exists(dataPath(resumeFilePath)));
    EXPECT_NE(::Test::readFile(dataPath(resumeFilePath)).find("[0.0]"), std::string::npos);

    std::filesystem::remove(dataPath(resumeFilePath));
    applicationFlags().crash = true;
    eventScope.instance()->notify<Event::EventList::AfterMainLoop>();
    EXPECT_FALSE(std::filesystem::exists(dataPath(resumeFilePath)));

    applicationFlags().crash = false;
    service.settings.editResume = 0;
    eventScope.instance()->notify<Event::EventList::AfterMainLoop>();
    EXPECT_FALSE(std::filesystem::exists(dataPath(resumeFilePath)));
}

TEST_F(Lifecycle, RecoveryWritesTheExceptionBackupAndTheRecoverFile)
{
    addObject(0, 0, 9);
    ::Test::writeFile(dataPath(resumeFilePath), "[project]\r\n");
    EXPECT_TRUE(service.applicationRecovery());
    EXPECT_TRUE(applicationFlags().crash.load());
    const std::vector<std::string> names = backupNames();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].rfind("ExceptionBackup_", 0), 0u);
    EXPECT_TRUE(BackupHistory::isBackupFileName(System::fromUtf8(names[0])));
    EXPECT_EQ(::Test::readFile(dataPath(recoverFilePath)), ::Test::readFile(dataPath(L"%Backup%") / names[0]));
    EXPECT_FALSE(std::filesystem::exists(dataPath(resumeFilePath)));
    // The project itself is untouched.
    EXPECT_TRUE(service.project.path.empty());
    EXPECT_EQ(service.projectHistory.size(), 0u);
}

TEST_F(Lifecycle, FailedRecoveryKeepsTheResumeFile)
{
    {
        UpdateSection edit(&service);
        // A name no project file can hold: the backup cannot be written.
        edit.scene->name = L"two\nlines";
    }
    ::Test::writeFile(dataPath(resumeFilePath), "[project]\r\n");
    EXPECT_FALSE(service.applicationRecovery());
    EXPECT_FALSE(std::filesystem::exists(dataPath(recoverFilePath)));
    EXPECT_TRUE(std::filesystem::exists(dataPath(resumeFilePath)));
    // Nobody is left to show the error while the process goes down.
    EXPECT_TRUE(log.postedErrors().empty());
}

TEST_F(Lifecycle, AFatalSignalLeavesAProjectThatTheNextStartRestores)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    addObject(3, 0, 29);
    service.project.path = path("unsaved.plp2");
    EXPECT_EXIT(
        {
            service.applicationBegin(CommandLineOptions{});
            std::raise(SIGSEGV);
        },
        testing::KilledBySignal(SIGSEGV), "exception code 0xC0000005");
    ASSERT_TRUE(std::filesystem::exists(dataPath(recoverFilePath)));
    ASSERT_EQ(backupNames().size(), 1u);

    resetProject();
    service.applicationBegin(CommandLineOptions{});
    EXPECT_EQ(dialog.questions, std::vector<std::wstring>{recoverQuestion});
    EXPECT_EQ(scene().getLayer(3).objects.size(), 1u);
    EXPECT_EQ(service.project.path, path("unsaved.plp2"));
    EXPECT_FALSE(std::filesystem::exists(dataPath(recoverFilePath)));
    // The exception backup stays in the backup list.
    service.backupHistory.load();
    EXPECT_EQ(service.backupHistory.size(), 1u);
}

// Every way a project enters the editor with an object of an effect it does
// not hold (a script moved out of the script folder): the error names the
// object, and a save over the file it came from asks first (cancelled
// here, the file stays byte for byte). A restored backup has no file name:
// its save asks for one. Scene files enter beside the project and guard
// their own file; aliases enter whole or not at all and name the effect.
TEST_F(Lifecycle, EveryWayAProjectEntersNamesTheObjectsLeftOutAndGuardsTheFile)
{
    const std::string text = writeUnknownEffectProject("work.plp2", path("work.plp2"));
    resetProject();
    struct Row {
        const char* way;
        std::function<void()> enter;
        std::wstring guarded; // the file a save asks about; empty: the save asks for a name
    };
    const auto toData = [&](const wchar_t* dataFile) {
        std::filesystem::copy_file(dir / "work.plp2", dataPath(dataFile),
                                   std::filesystem::copy_options::overwrite_existing);
    };
    const Row rows[] = {
        {"File menu", [&] { service.loadProject(path("work.plp2"), false, true, false); }, path("work.plp2")},
        {"recent list or drop", [&] { service.loadProject(path("work.plp2"), true, true, false); }, path("work.plp2")},
        {"command line",
         [&] { service.applicationBegin({{CommandLineOption::ProjectFile, path("work.plp2")}}); }, path("work.plp2")},
        {"crash recovery",
         [&] {
             toData(recoverFilePath);
             dialog.confirmAnswer = true;
             service.applicationBegin(CommandLineOptions{});
         },
         path("work.plp2")},
        {"resume",
         [&] {
             toData(resumeFilePath);
             service.settings.editResume = 1;
             service.applicationBegin(CommandLineOptions{});
             service.settings.editResume = 0;
         },
         path("work.plp2")},
        {"backup list",
         [&] {
             std::filesystem::copy_file(dir / "work.plp2", dir / "AutoBackup_2025-01-31_09-05-07-042.plp2",
                                        std::filesystem::copy_options::overwrite_existing);
             service.loadProject(path("AutoBackup_2025-01-31_09-05-07-042.plp2"), true, true, true);
         },
         L""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.way);
        resetProject();
        const size_t errorsBefore = log.postedErrors().size();
        row.enter();
        const std::vector<std::string> errors = log.postedErrors();
        ASSERT_EQ(errors.size(), errorsBefore + 1);
        EXPECT_EQ(errors.back(), unknownEffectText);
        EXPECT_EQ(scene().getLayer(0).objects.size(), 1u);
        EXPECT_TRUE(scene().getLayer(1).objects.empty());

        undo.setModified(true);
        const size_t asked = dialog.overwriteQuestions.size();
        const int saveDialogs = dialog.saveDialogs;
        dialog.overwriteAnswer = DialogLink::ChangedFileAnswer::Cancel;
        dialog.saveDialogAnswer = false;
        EXPECT_FALSE(service.saveCurrentProject());
        dialog.overwriteAnswer.reset();
        if (row.guarded.empty()) {
            EXPECT_EQ(dialog.overwriteQuestions.size(), asked);
            EXPECT_EQ(dialog.saveDialogs, saveDialogs + 1);
        } else {
            EXPECT_EQ(service.project.path, row.guarded);
            ASSERT_EQ(dialog.overwriteQuestions.size(), asked + 1);
            EXPECT_NE(dialog.overwriteQuestions.back().find(L"レイヤー2 フレーム 0-9: エフェクト「未登録の効果」が見つかりません"),
                      std::wstring::npos);
            EXPECT_EQ(dialog.saveDialogs, saveDialogs);
        }
        EXPECT_EQ(::Test::readFile(dir / "work.plp2"), text);
        undo.setModified(false);
        LifeTest::removeLifeFiles();
    }

    // A scene file: imported beside the project, its object named; saving
    // the scene over its file asks.
    resetProject();
    std::string sceneText = "[scene]\r\nscene=0\r\nvideo.width=64\r\nvideo.height=36\r\nvideo.rate=30\r\n"
                            "video.scale=1\r\n[0]\r\nlayer=4\r\nframe=10,20\r\n[0.0]\r\neffect.name=未登録の効果\r\n";
    ::Test::writeFile(dir / "part.scene", sceneText);
    ASSERT_TRUE(service.loadScene(path("part.scene"), -1));
    ASSERT_FALSE(log.postedErrors().empty());
    const std::wstring sceneName = service.currentScene()->name;
    EXPECT_EQ(System::fromUtf8(log.postedErrors().back()),
              L"一部のオブジェクトの読み込みに失敗しました\n\nシーン「" + sceneName +
                  L"」 レイヤー5 フレーム 10-20: エフェクト「未登録の効果」が見つかりません");
    dialog.saveDialogAnswer = true;
    dialog.saveDialogPath = path("part.scene");
    dialog.overwriteAnswer = DialogLink::ChangedFileAnswer::Cancel;
    const size_t asked = dialog.overwriteQuestions.size();
    EXPECT_FALSE(service.saveScene(service.currentScene()->id));
    EXPECT_EQ(dialog.overwriteQuestions.size(), asked + 1);
    EXPECT_EQ(::Test::readFile(dir / "part.scene"), sceneText);
    dialog.overwriteAnswer.reset();

    // Aliases: nothing is placed, and the error names the effect.
    const std::string aliasError =
        "エイリアスの読み込みに失敗しました\nエフェクト「未登録の効果」が見つかりません";
    ::Test::writeFile(dir / "lost.object", "[Object]\r\nframe=0,9\r\n[Object.0]\r\neffect.name=未登録の効果\r\n");
    ::Test::writeFile(dir / "lost.effect", "[Effect.0]\r\neffect.name=未登録の効果\r\n");
    resetProject();
    const ObjectPtr target = addObject(0, 0, 9);
    EXPECT_FALSE(command().loadObjectAlias(path("lost.object"), 2, 0));
    EXPECT_EQ(log.postedErrors().back(), aliasError);
    EXPECT_FALSE(command().loadObjectAlias(path("lost.effect"), 2, 0));
    EXPECT_EQ(log.postedErrors().back(), aliasError);
    EXPECT_TRUE(scene().getLayer(2).objects.empty());
    EXPECT_FALSE(command().loadEffectAlias(target, path("lost.effect"), nullptr, false));
    EXPECT_EQ(log.postedErrors().back(), aliasError);
    EXPECT_EQ(target->effects.size(), 2u);
}

// The save question over a partly read file: 上書き保存 writes it (and the
// next save asks nothing), 別名で保存 opens the save dialog and writes the
// other file only, キャンセル leaves it byte for byte. A whole project
// loads and saves without any question.
TEST_F(Lifecycle, TheQuestionBeforeASaveOverAPartlyReadFileIsAnsweredEachWay)
{
    using Choice = DialogLink::ChangedFileAnswer;
    const std::string text = writeUnknownEffectProject("work.plp2", path("work.plp2"));
    struct Row {
        Choice answer;
        bool saved;
        bool overWork; // work.plp2 was written
        bool other;    // other.plp2 was written
    };
    for (const Row row : {Row{Choice::Overwrite, true, true, false}, Row{Choice::SaveAs, true, false, true},
                          Row{Choice::Cancel, false, false, false}}) {
        SCOPED_TRACE(static_cast<int>(row.answer));
        ::Test::writeFile(dir / "work.plp2", text);
        std::filesystem::remove(dir / "other.plp2");
        resetProject();
        ASSERT_TRUE(service.loadProject(path("work.plp2"), false, true, false));
        dialog.overwriteQuestions.clear();
        dialog.saveDialogs = 0;
        dialog.saveDialogAnswer = true;
        dialog.saveDialogPath = path("other.plp2");
        dialog.overwriteAnswer = row.answer;
        EXPECT_EQ(service.saveCurrentProject(), row.saved);
        EXPECT_EQ(dialog.overwriteQuestions.size(), 1u);
        EXPECT_EQ(dialog.saveDialogs, row.answer == Choice::SaveAs ? 1 : 0);
        EXPECT_EQ(::Test::readFile(dir / "work.plp2") != text, row.overWork);
        EXPECT_EQ(std::filesystem::exists(dir / "other.plp2"), row.other);
        if (row.answer == Choice::Overwrite) {
            // The file holds the project now: nothing more to ask.
            EXPECT_TRUE(service.saveCurrentProject());
            EXPECT_EQ(dialog.overwriteQuestions.size(), 1u);
        }
        if (row.answer == Choice::SaveAs) {
            // The project is the other file now; the partly read one still
            // asks when chosen as a name.
            EXPECT_EQ(service.project.path, path("other.plp2"));
            EXPECT_TRUE(service.saveCurrentProject());
            EXPECT_EQ(dialog.overwriteQuestions.size(), 1u);
            dialog.saveDialogPath = path("work.plp2");
            dialog.overwriteAnswer = Choice::Cancel;
            EXPECT_FALSE(service.saveProjectAs());
            EXPECT_EQ(dialog.overwriteQuestions.size(), 2u);
            EXPECT_EQ(::Test::readFile(dir / "work.plp2"), text);
        }
        dialog.overwriteAnswer.reset();
    }

    // An ordinary project: no error, no question.
    resetProject();
    addObject(0, 0, 9);
    writeProject("plain.plp2", L"普通", path("plain.plp2"));
    resetProject();
    const size_t errors = log.postedErrors().size();
    ASSERT_TRUE(service.loadProject(path("plain.plp2"), false, true, false));
    EXPECT_EQ(log.postedErrors().size(), errors);
    dialog.overwriteQuestions.clear();
    dialog.saveDialogs = 0;
    undo.setModified(true);
    EXPECT_TRUE(service.saveCurrentProject());
    EXPECT_TRUE(dialog.overwriteQuestions.empty());
    EXPECT_EQ(dialog.saveDialogs, 0);
}
