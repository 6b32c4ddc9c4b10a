// The whole editor, killed or crashed in the middle of editing, leaves what
// the next start needs: the automatic backup of the edits made before the
// backup tick, and after a fatal signal the recovery project, offered at
// the next start with every edit. Every way the editor ends is followed by
// a start that counts only the ends nothing in the process saw against the
// plug-ins.
#include "dialog/MessageBox.h"
#include "edit/ApplicationState.h"
#include "edit/EditService.h"
#include "edit/FileHistory.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "main/Application.h"
#include "main/Restart.h"
#include "platform/process/Recovery.h"
#include "plugin/ModuleService.h"
#include "plugin/PluginRunRecord.h"
#include "render/RenderService.h"
#include "system/GlobalSetting.h"
#include "system/Singleton.h"
#include "system/FileName.h"
#include "system/Strings.h"
#include "window/WindowService.h"
#include "worker/WorkerThread.h"

#include "support/TempDir.h"
#include "support/WaitUntil.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr const wchar_t* figureEffect = L"図形";
constexpr const wchar_t* recoverQuestion = L"前回アプリケーションが正常に終了しませんでした\n\nプロジェクトを復元しますか？";

// The frames of the edits; each goes on a layer of its own.
constexpr int savedLayer = 4;
constexpr int unsavedLayer = 6;
constexpr int editStart = 10;
constexpr int editEnd = 49;
// The child's exit code when the editor was not in the state the test needs
// (so that it cannot die by the expected signal).
constexpr int notReady = 3;

fs::path dataPath(const wchar_t* path)
{
    return fs::path(System::toUtf8(System::FileName::makeExpandedPath(path)));
}

std::vector<std::string> backupNames()
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dataPath(L"%Backup%"), error))
        names.push_back(entry.path().filename().string());
    return names;
}

void removeLifeFiles()
{
    std::error_code error;
    fs::remove(dataPath(Edit::recoverFilePath), error);
    fs::remove(dataPath(Edit::resumeFilePath), error);
    for (const auto& entry : fs::directory_iterator(dataPath(L"%Backup%"), error))
        fs::remove(entry.path(), error);
}

// A step run once the editor's main window is up (after start-up and its
// questions); it is given the edit service.
std::function<void(Edit::EditService&)> onceRunning;
// The texts of the message boxes shown before the step ran, each answered
// with OK (Cancel where there is no OK); later boxes (the save question at
// exit) are answered with No.
std::vector<std::wstring> questionsSeen;

void closeAllWindows()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible())
            widget->close();
}

// Watches the running editor from its own event loops: answers message
// boxes, and runs the step once start-up is over.
void watchEditor()
{
    auto* timer = new QTimer(qApp);
    timer->setInterval(0);
    auto ran = std::make_shared<bool>(false);
    QObject::connect(timer, &QTimer::timeout, timer, [ran] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            QAbstractButton* ok = box->button(QMessageBox::Ok);
            QAbstractButton* cancel = box->button(QMessageBox::Cancel);
            if (!*ran && (ok || cancel)) {
                // Start-up's questions: OK where there is one, else Cancel,
                // the safe answer of a Yes, No and Cancel question.
                questionsSeen.push_back(box->text().toStdWString());
                (ok ? ok : cancel)->click();
            } else if (QAbstractButton* no = box->button(QMessageBox::No)) {
                no->click();
            } else {
                box->reject();
            }
            return;
        }
        if (*ran)
            return;
        Window::WindowService* windows = Window::WindowService::instance();
        Edit::EditService* edit = Edit::EditService::instance();
        // Start-up ends with crash recovery registered; the step waits for
        // it, so that it runs in the main loop, not in a start-up question's.
        if (!windows || !edit || !windows->mainFrame() || !windows->mainFrame()->isVisible() ||
            !Platform::Process::isRecoveryRegistered())
            return;
        *ran = true;
        onceRunning(*edit);
    });
    timer->start();
}

int runEditor()
{
    qAddPreRoutine(watchEditor);
    char name[] = "plomer2";
    char* argv[] = {name, nullptr};
    int argc = 1;
    return Main::run(argc, argv);
}

void addFigure(Edit::EditService& edit, int layer)
{
    Edit::UpdateSection section(&edit);
    section.updateLayer = true;
    if (!section.scene->createObjectWithEffect(figureEffect, layer, editStart, editEnd))
        std::_Exit(notReady);
}

struct Found {
    size_t saved = 0;
    size_t unsaved = 0;
    int savedStart = -1;
};

Found objectsOf(const Edit::Scene& scene)
{
    Found found;
    found.saved = scene.getLayer(savedLayer).objects.size();
    found.unsaved = scene.getLayer(unsavedLayer).objects.size();
    if (found.saved == 1)
        found.savedStart = scene.getLayer(savedLayer).objects.front()->start;
    return found;
}

class CrashSafety : public ::testing::Test {
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "fast");
        // Message boxes open for real, to be seen and answered.
        Dialog::setShowBoxesWithoutScreen(true);
        fs::create_directories(dataPath(L"%Backup%"));
        removeLifeFiles();
    }
    void TearDown() override
    {
        Dialog::setShowBoxesWithoutScreen(false);
        removeLifeFiles();
    }
};

TEST_F(CrashSafety, AKilledEditorLeavesTheAutomaticBackupOfItsEdits)
{
    EXPECT_EXIT(
        {
            onceRunning = [](Edit::EditService& edit) {
                if (!edit.backupHistory.isTimerActive())
                    std::_Exit(notReady);
                addFigure(edit, savedLayer);
                // The backup timer's tick, then an edit it has not seen.
                edit.backupHistory.autoBackupProject();
                addFigure(edit, unsavedLayer);
                ::kill(::getpid(), SIGKILL);
            };
            runEditor();
            std::_Exit(notReady);
        },
        ::testing::KilledBySignal(SIGKILL), "");

    // Nothing ran at the kill: no recovery project, only the backup.
    EXPECT_FALSE(fs::exists(dataPath(Edit::recoverFilePath)));
    const std::vector<std::string> names = backupNames();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].rfind("AutoBackup", 0), 0u) << names[0];

    // The next start lists the backup, and opening it gives back the edit
    // made before the tick.
    std::vector<std::wstring> listed;
    Found found;
    bool opened = false;
    onceRunning = [&](Edit::EditService& edit) {
        for (size_t i = 0; i < edit.backupHistory.size(); ++i)
            listed.push_back(edit.backupHistory.getPath(static_cast<int>(i)));
        if (!listed.empty())
            opened = edit.loadProject(listed.front(), false, false, false);
        found = objectsOf(*edit.currentScene());
        closeAllWindows();
    };
    EXPECT_EQ(runEditor(), 0);
    EXPECT_TRUE(questionsSeen.empty());
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(fs::path(System::toUtf8(listed[0])).filename().string(), names[0]);
    EXPECT_TRUE(opened);
    EXPECT_EQ(found.saved, 1u);
    EXPECT_EQ(found.savedStart, editStart);
    EXPECT_EQ(found.unsaved, 0u);
}

TEST_F(CrashSafety, ACrashedEditorIsOfferedBackWithAllItsEditsAtTheNextStart)
{
    EXPECT_EXIT(
        {
            onceRunning = [](Edit::EditService& edit) {
                addFigure(edit, savedLayer);
                addFigure(edit, unsavedLayer);
                std::raise(SIGSEGV);
            };
            runEditor();
            std::_Exit(notReady);
        },
        ::testing::KilledBySignal(SIGSEGV), "exception code 0xC0000005");

    ASSERT_TRUE(fs::exists(dataPath(Edit::recoverFilePath)));

    Found found;
    onceRunning = [&](Edit::EditService& edit) {
        found = objectsOf(*edit.currentScene());
        closeAllWindows();
    };
    EXPECT_EQ(runEditor(), 0);
    // The question comes once, and the answer brings every edit back.
    EXPECT_EQ(questionsSeen, std::vector<std::wstring>{recoverQuestion});
    EXPECT_EQ(found.saved, 1u);
    EXPECT_EQ(found.savedStart, editStart);
    EXPECT_EQ(found.unsaved, 1u);
    // Asked once: the recovery project is gone, its exception backup stays.
    EXPECT_FALSE(fs::exists(dataPath(Edit::recoverFilePath)));
    const std::vector<std::string> names = backupNames();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].rfind("ExceptionBackup", 0), 0u) << names[0];
}

// A plug-in whose own thread calls exit() while the editor runs: the editor's
// own handling of an unexpected end saves the project before the process
// ends, and the next start offers it back and does not load that plug-in.
TEST_F(CrashSafety, APluginThreadThatCallsExitLeavesTheEditsAndIsSkippedNextStart)
{
    constexpr int pluginStatus = 3;
    const fs::path plugins = dataPath(L"%Plugin%");
    fs::create_directories(plugins);
    const fs::path plugin = plugins / "exitthread.plf2";
    fs::copy_file(TEST_EXIT_PLUGIN, plugin, fs::copy_options::overwrite_existing);
    const fs::path trust = dataPath(L"%AppData%") / "module.ini";
    ::Test::writeFile(trust, "[exitthread.plf2]\r\ntrust=1\r\n[testfilter.plf2]\r\ntrust=1\r\n");
    questionsSeen.clear();
    static std::string pluginPath;
    pluginPath = plugin.string();

    EXPECT_EXIT(
        {
            onceRunning = [](Edit::EditService& edit) {
                addFigure(edit, savedLayer);
                addFigure(edit, unsavedLayer);
                void* library = ::dlopen(pluginPath.c_str(), RTLD_NOW | RTLD_NOLOAD);
                auto* end = library ? reinterpret_cast<void (*)()>(::dlsym(library, "TestEndInThread")) : nullptr;
                if (!end)
                    std::_Exit(notReady);
                end();
            };
            runEditor();
            std::_Exit(notReady);
        },
        ::testing::ExitedWithCode(pluginStatus), "exit called");
    ASSERT_TRUE(fs::exists(dataPath(Edit::recoverFilePath)));

    Found found;
    bool loaded = true;
    onceRunning = [&](Edit::EditService& edit) {
        found = objectsOf(*edit.currentScene());
        loaded = ::dlopen(pluginPath.c_str(), RTLD_NOW | RTLD_NOLOAD) != nullptr;
        closeAllWindows();
    };
    EXPECT_EQ(runEditor(), 0);
    EXPECT_NE(std::find(questionsSeen.begin(), questionsSeen.end(), recoverQuestion), questionsSeen.end());
    EXPECT_EQ(found.saved, 1u);
    EXPECT_EQ(found.unsaved, 1u);
    EXPECT_FALSE(loaded);
    // Untrusted until the user trusts it again.
    const std::string list = ::Test::readFile(trust);
    EXPECT_NE(list.find("[exitthread.plf2]\r\ntrust=0\r\n"), std::string::npos) << list;

    questionsSeen.clear();
    std::error_code error;
    fs::remove(plugin, error);
    fs::remove(trust, error);
}

// Removes the run records in the data folder, each process's own; true
// when there was one.
bool removeRunRecords()
{
    bool found = false;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(dataPath(L"%AppData%"), error)) {
        if (entry.path().filename().string().rfind("module.running", 0) != 0)
            continue;
        found = true;
        fs::remove(entry.path(), error);
    }
    return found;
}

// A plug-in whose own thread ends the process with _exit() long after
// start-up, where no handler runs and nothing names it: the first such end
// is not told, the second brings, before any plug-in loads, the offer to
// start without the plug-ins loaded then (Cancel: off for that start only).
TEST_F(CrashSafety, APluginThatQuitsUnseenTwiceIsOfferedOffAtTheNextStart)
{
    constexpr int pluginStatus = 3;
    constexpr const wchar_t* offerStart = L"前回と前々回の起動は正常に終了しませんでした";
    const fs::path plugins = dataPath(L"%Plugin%");
    fs::create_directories(plugins);
    const fs::path plugin = plugins / "quitthread.plf2";
    fs::copy_file(TEST_QUIT_PLUGIN, plugin, fs::copy_options::overwrite_existing);
    const fs::path trust = dataPath(L"%AppData%") / "module.ini";
    ::Test::writeFile(trust, "[quitthread.plf2]\r\ntrust=1\r\n");
    std::error_code error;
    removeRunRecords();
    static std::string pluginPath;
    pluginPath = plugin.string();

    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        questionsSeen.clear();
        EXPECT_EXIT(
            {
                onceRunning = [](Edit::EditService&) {
                    // Told of nothing so far.
                    if (!questionsSeen.empty())
                        std::_Exit(notReady);
                    void* library = ::dlopen(pluginPath.c_str(), RTLD_NOW | RTLD_NOLOAD);
                    auto* end =
                        library ? reinterpret_cast<void (*)()>(::dlsym(library, "TestEndInThread")) : nullptr;
                    if (!end)
                        std::_Exit(notReady);
                    end();
                };
                runEditor();
                std::_Exit(notReady);
            },
            ::testing::ExitedWithCode(pluginStatus), "");
    }

    questionsSeen.clear();
    bool loaded = true;
    onceRunning = [&](Edit::EditService&) {
        loaded = ::dlopen(pluginPath.c_str(), RTLD_NOW | RTLD_NOLOAD) != nullptr;
        closeAllWindows();
    };
    EXPECT_EQ(runEditor(), 0);
    ASSERT_EQ(questionsSeen.size(), 1u);
    EXPECT_EQ(questionsSeen[0].rfind(offerStart, 0), 0u) << System::toUtf8(questionsSeen[0]);
    EXPECT_NE(questionsSeen[0].find(L"quitthread.plf2"), std::wstring::npos) << System::toUtf8(questionsSeen[0]);
    EXPECT_FALSE(loaded);
    // Off for that start only: still trusted, and that start ended normally.
    EXPECT_NE(::Test::readFile(trust).find("[quitthread.plf2]\r\ntrust=1\r\n"), std::string::npos);
    EXPECT_FALSE(removeRunRecords());

    questionsSeen.clear();
    fs::remove(plugin, error);
    fs::remove(trust, error);
}

// How one run of the editor ends, once it has come up.
enum class EditorEnd {
    Closed,          // the main window closed
    StopLimit,       // closed while a worker's task never returns: the close's stop limit ends it
    StopLimitRestart, // the same with a restart asked for
    AbandonedWorker, // closed after a worker thread was given up earlier
    Restart,         // closed for a restart (as after an installation)
    ExceptionInLoop, // an exception ended the main loop: the exception dialog, then the close
    FatalSignal,     // a fault: the recovery routine, then the signal's end
    Killed,          // SIGKILL from outside
    Terminated,      // SIGTERM from outside, which the editor leaves to its default
};

struct EndRow {
    const char* name;
    EditorEnd end;
    // How the process ended: an exit status, or the signal that ended it.
    int exitStatus;
    int signal;
    // Whether the start after it counts it as an end without a cause, so
    // that with the end before it (a kill) it offers to start without the
    // plug-ins those runs loaded.
    bool counted;
    // Whether that start offers the recovery project.
    bool recovery;
};

void PrintTo(const EndRow& row, std::ostream* out)
{
    *out << row.name;
}

// The stop limit of the rows that run into it: far past a close that waits
// for nothing, far short of the frame that never ends.
constexpr std::chrono::milliseconds shortStopLimit{500};
// A worker's wait the rows give up early.
constexpr std::chrono::milliseconds shortWorkerWait{50};
// Stands in for the editor a restart starts: the test program is no editor.
constexpr const char* restartStandIn = "/bin/true";

// A task that never returns: it waits on a pipe nobody writes to. The
// process ends with it still waiting.
std::atomic<bool> stuckTaskRuns{false};
std::function<void()> stuckTask()
{
    static int ends[2] = {-1, -1};
    if (ends[0] < 0 && ::pipe(ends) != 0)
        std::_Exit(notReady);
    return [] {
        stuckTaskRuns.store(true);
        char byte = 0;
        while (::read(ends[0], &byte, 1) < 0) {
        }
    };
}

// Puts the stuck task on `worker` and waits until it runs.
void startStuckTask(Worker::WorkerThread& worker)
{
    worker.addTask(0, stuckTask());
    if (!::Test::waitUntil([] { return stuckTaskRuns.load(); }))
        std::_Exit(notReady);
}

// Runs in the child's editor once it has come up: ends it as the row says.
void endEditor(EditorEnd end)
{
    switch (end) {
    case EditorEnd::Closed:
        closeAllWindows();
        break;
    case EditorEnd::StopLimitRestart:
        Main::setRestartProgram(QString::fromUtf8(restartStandIn));
        Edit::applicationFlags().restart = true;
        [[fallthrough]];
    case EditorEnd::StopLimit: {
        auto* render = System::Singleton<Render::RenderService>::instance();
        if (!render)
            std::_Exit(notReady);
        startStuckTask(render->video.sectionThread());
        closeAllWindows();
        break;
    }
    case EditorEnd::AbandonedWorker: {
        // Given up by its stop, as a worker whose task hangs in a system
        // call; the object may go while its thread still runs.
        auto worker = std::make_unique<Worker::WorkerThread>("StuckTask");
        worker->setStopWaitLimit(shortWorkerWait);
        startStuckTask(*worker);
        worker->stop();
        if (!worker->isAbandoned())
            std::_Exit(notReady);
        worker.reset();
        closeAllWindows();
        break;
    }
    case EditorEnd::Restart:
        Main::setRestartProgram(QString::fromUtf8(restartStandIn));
        Edit::applicationFlags().restart = true;
        closeAllWindows();
        break;
    case EditorEnd::ExceptionInLoop:
        throw std::runtime_error("an exception the main loop does not handle");
    case EditorEnd::FatalSignal:
        std::raise(SIGSEGV);
        break;
    case EditorEnd::Killed:
        ::kill(::getpid(), SIGKILL);
        break;
    case EditorEnd::Terminated:
        ::kill(::getpid(), SIGTERM);
        break;
    }
}

// The child: the whole editor, ended as the row says.
[[noreturn]] void runAndEnd(const EndRow& row)
{
    if (row.end == EditorEnd::StopLimit || row.end == EditorEnd::StopLimitRestart)
        Worker::WorkerThread::setProcessStopWaitLimit(shortStopLimit);
    static EditorEnd end;
    end = row.end;
    onceRunning = [](Edit::EditService&) { endEditor(end); };
    const int status = runEditor();
    std::fflush(nullptr);
    std::_Exit(status);
}

// A run killed from outside before the row's: nothing but its trust list
// and its run record, as an editor killed while it starts.
[[noreturn]] void startAndBeKilled()
{
    System::Singleton<System::GlobalSetting> settings;
    System::Singleton<Plugin::ModuleService> modules;
    modules.instance()->loadTrustList();
    ::kill(::getpid(), SIGKILL);
    std::_Exit(notReady);
}

// The number of ends without a cause, in a row, that this process's run
// record counts before it; -1 when it has none.
int unexplainedBeforeThisRun()
{
    const std::string text = ::Test::readFile(
        System::toUtf8(Plugin::PluginRunRecord::runFilePath(System::FileName::makeExpandedPath(L"%AppData%/module.running"))));
    constexpr std::string_view item = "unexplained=";
    if (text.rfind(item, 0) != 0)
        return -1;
    return std::atoi(text.c_str() + item.size());
}

class EditorEnds : public CrashSafety, public ::testing::WithParamInterface<EndRow> {
protected:
    void SetUp() override
    {
        CrashSafety::SetUp();
        questionsSeen.clear();
        stuckTaskRuns.store(false);
        removeRunRecords();
        fs::create_directories(dataPath(L"%Plugin%"));
        fs::copy_file(TEST_FILTER_PLUGIN, dataPath(L"%Plugin%") / "testfilter.plf2",
                      fs::copy_options::overwrite_existing);
        ::Test::writeFile(dataPath(L"%AppData%") / "module.ini", "[testfilter.plf2]\r\ntrust=1\r\n");
    }
    void TearDown() override
    {
        questionsSeen.clear();
        removeRunRecords();
        std::error_code error;
        fs::remove(dataPath(L"%Plugin%") / "testfilter.plf2", error);
        fs::remove(dataPath(L"%AppData%") / "module.ini", error);
        CrashSafety::TearDown();
    }
};

TEST_P(EditorEnds, OnlyEndsNothingInTheProcessSawCountAgainstThePlugins)
{
    constexpr const wchar_t* offerStart = L"前回と前々回の起動は正常に終了しませんでした";
    const EndRow& row = GetParam();
    EXPECT_EXIT(startAndBeKilled(), ::testing::KilledBySignal(SIGKILL), "");
    if (row.signal != 0) {
        EXPECT_EXIT(runAndEnd(row), ::testing::KilledBySignal(row.signal), "");
    } else {
        EXPECT_EXIT(runAndEnd(row), ::testing::ExitedWithCode(row.exitStatus), "");
    }

    questionsSeen.clear();
    int counted = -2;
    bool loaded = false;
    onceRunning = [&](Edit::EditService&) {
        counted = unexplainedBeforeThisRun();
        loaded = ::dlopen((dataPath(L"%Plugin%") / "testfilter.plf2").c_str(), RTLD_NOW | RTLD_NOLOAD) != nullptr;
        closeAllWindows();
    };
    EXPECT_EQ(runEditor(), 0);
    const auto offer = std::find_if(questionsSeen.begin(), questionsSeen.end(), [&](const std::wstring& text) {
        return text.rfind(offerStart, 0) == 0;
    });
    const bool offered = offer != questionsSeen.end();
    // The kill and the row's end, or the row's end alone, which starts the
    // count anew as a normal end does.
    EXPECT_EQ(counted, row.counted ? 2 : 0);
    EXPECT_EQ(offered, row.counted);
    if (offered) {
        EXPECT_NE(offer->find(L"testfilter.plf2"), std::wstring::npos) << System::toUtf8(*offer);
    }
    // Off for that start only after the offer; loaded as always without it.
    EXPECT_EQ(loaded, !row.counted);
    EXPECT_EQ(std::count(questionsSeen.begin(), questionsSeen.end(), std::wstring(recoverQuestion)),
              row.recovery ? 1 : 0);
    // Nothing is held against the plug-in in the trust list.
    EXPECT_NE(::Test::readFile(dataPath(L"%AppData%") / "module.ini").find("[testfilter.plf2]\r\ntrust=1\r\n"),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, EditorEnds,
    ::testing::Values(EndRow{"Closed", EditorEnd::Closed, 0, 0, false, false},
                      EndRow{"StopLimit", EditorEnd::StopLimit, 0, 0, false, false},
                      EndRow{"StopLimitWithRestart", EditorEnd::StopLimitRestart, 0, 0, false, false},
                      EndRow{"AbandonedWorker", EditorEnd::AbandonedWorker, 0, 0, false, false},
                      EndRow{"Restart", EditorEnd::Restart, 0, 0, false, false},
                      EndRow{"ExceptionInTheMainLoop", EditorEnd::ExceptionInLoop, 0, 0, false, true},
                      EndRow{"FatalSignal", EditorEnd::FatalSignal, 0, SIGSEGV, false, true},
                      EndRow{"Killed", EditorEnd::Killed, 0, SIGKILL, true, false},
                      EndRow{"Terminated", EditorEnd::Terminated, 0, SIGTERM, true, false}),
    [](const ::testing::TestParamInfo<EndRow>& info) { return std::string(info.param.name); });

} // namespace
