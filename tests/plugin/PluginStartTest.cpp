// The plug-in services' start-up, run in a child process as the program
// runs it (the trust list, then the filter plug-ins of the data folder),
// with a plug-in that ends the process while it is loaded or by a fault in
// its code later, or a plug-in file the loader would wait at or fault in:
// the start that meets it may end, the next one comes up without it and
// names it to the user in the interface's language, and the one after
// asks about it again, saying that it ended a start, instead of loading it.
#include "PluginHostFixture.h"

#include "platform/process/Recovery.h"
#include "plugin/FilterPluginService.h"
#include "system/GlobalSetting.h"
#include "translate/TranslateService.h"
#include "support/SanitizerBuild.h"
#include "support/TempDir.h"
#include "system/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace PluginTest;

// A start still running after this long waits for good; the guard ends it
// so that a hung start fails the test instead of holding it.
constexpr unsigned hungStartSeconds = 60;
// Exit codes of the child running one start.
constexpr int cameUp = 0;
constexpr int notAsExpected = 1;
// The status the test plug-ins' exits end the process with.
constexpr int endStatus = 3;
// The bytes an interrupted copy leaves of a plug-in.
constexpr size_t cutLength = 3000;

// Plug-ins the test puts in the way: each start looks for a message that
// names it and holds `told`.
struct BadPlugin {
    const char* fileName;
    // Puts the bad file into the plug-in folder.
    std::function<void(const fs::path& target)> make;
    // Whether the start that first meets it ends; a file that is refused
    // before loading lets that start come up already.
    bool endsFirstStart;
    // A piece of the message that names it.
    const char* told;
    // What ends the first start after the plug-ins came up, for a plug-in
    // that loads cleanly and faults later; null for the others.
    std::function<void(const fs::path& target)> faultLater;
    // The status the first start exits with, for a plug-in that ends it
    // with exit(); -1: it dies of a fault or an abort.
    int exitStatus = -1;
};

enum class Start {
    First, // meets the bad plug-in, trusted
    Next,  // after the start it ended, with a language of its own
    Later, // the one after: asks about it again
};

// The message of a plug-in that ended a start, and what the language file
// of the next start makes of it.
constexpr const char* crashedSkipText = "プラグイン[%ls]は前回の起動を異常終了させたため読み込みませんでした";
constexpr const char* crashedSkipTranslated = "The plug-in [%ls] ended the last start and was not loaded";

// What the starts answer when they say that the last runs ended without a
// cause; set before a start, which inherits it.
Plugin::ModuleDialogLink::UnexplainedEndAnswer unexplainedAnswer =
    Plugin::ModuleDialogLink::UnexplainedEndAnswer::OffThisStart;

// When a start's `then` runs: while it starts (its plug-ins loaded, the
// trust list not yet saved), or once it has come up. No clock tells the two
// apart in what the next start does: an end long after the start is no
// different from one in its first seconds.
enum class At { Starting, CameUp };

// One start of the plug-in services: `then` may end the process at `at`,
// and `check` decides from the plug-ins registered, the messages posted and
// the questions asked whether the start came up as expected (exit code
// cameUp).
using Plugins = std::vector<std::shared_ptr<Plugin::FilterPlugin>>;
using StartCheck = std::function<bool(const Plugins& plugins, const std::vector<std::string>& posted,
                                      const TrustAnswers& trust)>;
[[noreturn]] void startWith(At at, const std::function<void()>& then, const StartCheck& check)
{
    ::alarm(hungStartSeconds);
    std::vector<std::string> posted;
    std::mutex mutex;
    System::Log::setSink([&](const System::Log::Type&, const char* place, const char* text) {
        std::lock_guard lock(mutex);
        if (std::string(place) == "Edit::postError")
            posted.emplace_back(text);
    });
    System::Singleton<System::GlobalSetting> settings;
    TrustAnswers trust;
    trust.answer = false;
    trust.unexplainedAnswer = unexplainedAnswer;
    bool expected = false;
    {
        System::Singleton<Plugin::ModuleService> modules;
        modules.instance()->setDialogLink(&trust);
        modules.instance()->loadTrustList();
        System::Singleton<Plugin::PluginLoggerService> loggers;
        System::Singleton<Plugin::FilterPluginService> filters;
        if (at == At::Starting && then)
            then();
        modules.instance()->saveTrustList();
        if (at == At::CameUp && then)
            then();
        const Plugins& plugins = filters.instance()->plugins();
        modules.instance()->setDialogLink(nullptr);
        expected = check(plugins, posted, trust);
        if (!expected) {
            std::fprintf(stderr, "plug-ins %zu, questions %zu, unexplained ends told %zu\n", plugins.size(),
                         trust.questions.size(), trust.unexplainedEnds.size());
            for (const std::string& text : posted)
                std::fprintf(stderr, "posted: %s\n", text.c_str());
        }
    }
    // The services are gone, as at the program's own exit.
    std::_Exit(expected ? cameUp : notAsExpected);
}

// One start of the plug-in services in this process; it ends the process
// with cameUp when the good filter plug-in was registered, the bad one was
// not, and a message to the user named it (or, later, the trust question
// asked about it again and said that it had ended a start).
[[noreturn]] void startServices(const BadPlugin& bad, Start start)
{
    const std::wstring badName = System::fromUtf8(bad.fileName);
    System::Singleton<System::GlobalSetting> settings;
    std::optional<System::Singleton<Translate::TranslateService>> translate;
    if (start == Start::Next) {
        ::Test::writeFile(expanded(L"%Language%") / "Start.pll2",
                          std::string("[Message]\n") + crashedSkipText + "=" + crashedSkipTranslated + "\n");
        System::GlobalSetting::get().getOrCreateValue("Translate", "Language").text = "Start";
        translate.emplace();
    }
    std::function<void()> faultLater;
    if (start == Start::First && bad.faultLater)
        faultLater = [&] { bad.faultLater(expanded(L"%Plugin%") / bad.fileName); };
    // The later starts run for a while; the first ends before.
    startWith(start == Start::First ? At::Starting : At::CameUp, faultLater,
              [&](const Plugins& plugins, const std::vector<std::string>& posted, const TrustAnswers& trust) {
                  const bool onlyGood = plugins.size() == 1 && plugins[0]->name == L"Test Filter";
                  bool named = false;
                  const std::string narrowName = System::toUtf8(badName);
                  for (const std::string& text : posted)
                      named = named ||
                              (text.find(narrowName) != std::string::npos && text.find(bad.told) != std::string::npos);
                  bool asked = false;
                  for (const Plugin::TrustQuestion& question : trust.questions)
                      asked = asked || (question.key == badName && !question.crashed.empty());
                  if (onlyGood && (start == Start::Later ? asked && !named : named))
                      return true;
                  std::fprintf(stderr, "named %d, asked %d\n", int(named), int(asked));
                  return false;
              });
}

// Calls an export of the loaded plug-in without a guard, as plug-in code
// runs on its own threads or in a call the host does not guard; with
// `recovery`, after the crash recovery took the fault signals over, as it
// does once the program has come up.
void faultThrough(const fs::path& target, const char* exportName, bool recovery)
{
    if (recovery)
        Platform::Process::registerRecoveryCallback([](void*) {}, nullptr, 0, 0);
    void* library = ::dlopen(target.c_str(), RTLD_NOW | RTLD_NOLOAD);
    auto* fault = library ? reinterpret_cast<void (*)()>(::dlsym(library, exportName)) : nullptr;
    if (!fault) {
        std::fprintf(stderr, "%s not found in %s\n", exportName, target.c_str());
        std::_Exit(notAsExpected);
    }
    fault();
    std::_Exit(notAsExpected);
}

// The start ended by a fault: killed by its signal, or reported and ended
// by AddressSanitizer in a build with it.
bool endedByAFault(int status)
{
    if (WIFSIGNALED(status))
        return WTERMSIG(status) != SIGALRM;
    return ::Test::addressSanitizerBuild && WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

void copyPrefix(const fs::path& source, const fs::path& target, size_t length)
{
    std::string bytes = ::Test::readFile(source);
    ASSERT_GT(bytes.size(), length);
    bytes.resize(length);
    ::Test::writeFile(target, bytes);
}

// The records the starts of earlier tests left, each process's own:
// their processes have ended.
void removeRunFiles()
{
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(expanded(L"%AppData%"), error))
        for (const char* kind : {"module.loading", "module.faulted", "module.starting", "module.running"})
            if (entry.path().filename().string().rfind(kind, 0) == 0)
                fs::remove(entry.path(), error);
}

// The plug-in folder holds the test filter, the trust list and the records
// of earlier starts are gone.
class StartFolders : public ::testing::Test {
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "fast");
        std::error_code error;
        fs::remove_all(expanded(L"%Plugin%"), error);
        fs::create_directories(expanded(L"%Plugin%"));
        removeRunFiles();
        unexplainedAnswer = Plugin::ModuleDialogLink::UnexplainedEndAnswer::OffThisStart;
        fs::copy_file(built("testfilter.plf2"), expanded(L"%Plugin%") / "testfilter.plf2");
    }
    void TearDown() override
    {
        std::error_code error;
        fs::remove_all(expanded(L"%Plugin%"), error);
        fs::remove(expanded(L"%AppData%/module.ini"), error);
        removeRunFiles();
    }
};

class PluginStart : public StartFolders, public ::testing::WithParamInterface<BadPlugin> {};

TEST_P(PluginStart, TheNextStartComesUpWithoutTheBadPluginNamesItAndAsksAgainLater)
{
    const BadPlugin& bad = GetParam();
    const fs::path target = expanded(L"%Plugin%") / bad.fileName;
    bad.make(target);
    // Both plug-ins were trusted in an earlier run.
    fs::create_directories(expanded(L"%AppData%"));
    ::Test::writeFile(expanded(L"%AppData%") / "module.ini",
                      std::string("[testfilter.plf2]\r\ntrust=1\r\n[") + bad.fileName + "]\r\ntrust=1\r\n");

    if (bad.endsFirstStart && bad.exitStatus >= 0) {
        EXPECT_EXIT(startServices(bad, Start::First), ::testing::ExitedWithCode(bad.exitStatus), "");
    } else if (bad.endsFirstStart) {
        EXPECT_EXIT(startServices(bad, Start::First), endedByAFault, "");
    }
    EXPECT_EXIT(startServices(bad, Start::Next), ::testing::ExitedWithCode(cameUp), "");
    EXPECT_TRUE(fs::exists(fs::symlink_status(target)));
    if (!bad.endsFirstStart)
        return;
    // Untrusted again: the next start asks about it (declined here) and
    // does not load it.
    const std::string trust = ::Test::readFile(expanded(L"%AppData%") / "module.ini");
    EXPECT_NE(trust.find(std::string("[") + bad.fileName + "]\r\ntrust=0\r\n"), std::string::npos) << trust;
    EXPECT_NE(trust.find("[testfilter.plf2]\r\ntrust=1\r\n"), std::string::npos) << trust;
    EXPECT_EXIT(startServices(bad, Start::Later), ::testing::ExitedWithCode(cameUp), "");
}

// Ends the process from the plug-in's own thread with _exit(): no handler
// of this process runs, nothing can tell which plug-in it was.
void quitThrough(const fs::path& target) { faultThrough(target, "TestEndInThread", false); }

bool names(const std::vector<std::string>& posted, const std::string& key, const char* told)
{
    return std::any_of(posted.begin(), posted.end(), [&](const std::string& text) {
        return text.find("[" + key + "]") != std::string::npos && text.find(told) != std::string::npos;
    });
}

class PluginStartRecord : public StartFolders {};

TEST_F(PluginStartRecord, APluginNamedByItsAbortIsTheOnlyOneSkipped)
{
    const fs::path aborting = expanded(L"%Plugin%") / "abort.plf2";
    fs::copy_file(built("abortthread.plf2"), aborting);
    fs::create_directories(expanded(L"%AppData%"));
    ::Test::writeFile(expanded(L"%AppData%") / "module.ini",
                      "[abort.plf2]\r\ntrust=1\r\n[testfilter.plf2]\r\ntrust=1\r\n");
    // While starting: the abort is traced to its plug-in, and the other
    // plug-in of that start is not blamed.
    EXPECT_EXIT(startWith(At::Starting, [&] { faultThrough(aborting, "TestEndInThread", false); }, nullptr),
                endedByAFault, "");
    EXPECT_EXIT(startWith(At::CameUp, nullptr,
                          [](const Plugins& plugins, const std::vector<std::string>& posted, const TrustAnswers& trust) {
                              return plugins.size() == 1 && trust.questions.empty() && posted.size() == 1 &&
                                     names(posted, "abort.plf2", "異常終了させたため");
                          }),
                ::testing::ExitedWithCode(cameUp), "");
}

// How one run of the history ends, once start-up has come up.
enum class RunEnd {
    Clean,      // the program's own exit
    QuitThread, // _exit() from a plug-in's thread: no handler runs
    KillThread, // raise(SIGKILL) from a plug-in's thread: none can
    AbortThread, // abort() from a plug-in's thread: named by its handler
    HostAbort,   // abort() outside any plug-in: seen by the crash handlers
};

// The plug-ins every run of a history loads: the test filter and three that
// can end the process from a thread of their own.
const std::vector<std::string> historyPlugins{"testfilter.plf2", "quit.plf2", "kill.plf2", "abort.plf2"};

void placeHistoryPlugins()
{
    fs::copy_file(built("quitthread.plf2"), expanded(L"%Plugin%") / "quit.plf2");
    fs::copy_file(built("killthread.plf2"), expanded(L"%Plugin%") / "kill.plf2");
    fs::copy_file(built("abortthread.plf2"), expanded(L"%Plugin%") / "abort.plf2");
    fs::create_directories(expanded(L"%AppData%"));
    std::string trusted;
    for (const std::string& name : historyPlugins)
        trusted += "[" + name + "]\r\ntrust=1\r\n";
    ::Test::writeFile(expanded(L"%AppData%") / "module.ini", trusted);
}

// Runs one start that ends as `end` says.
void runUntil(RunEnd end)
{
    const auto endThrough = [](const char* file) {
        return [file] { faultThrough(expanded(L"%Plugin%") / file, "TestEndInThread", true); };
    };
    const auto anyway = [](const Plugins&, const std::vector<std::string>&, const TrustAnswers&) { return true; };
    switch (end) {
    case RunEnd::Clean:
        EXPECT_EXIT(startWith(At::CameUp, nullptr, anyway), ::testing::ExitedWithCode(cameUp), "");
        break;
    case RunEnd::QuitThread:
        EXPECT_EXIT(startWith(At::CameUp, endThrough("quit.plf2"), anyway), ::testing::ExitedWithCode(endStatus), "");
        break;
    case RunEnd::KillThread:
        EXPECT_EXIT(startWith(At::CameUp, endThrough("kill.plf2"), anyway), ::testing::KilledBySignal(SIGKILL), "");
        break;
    case RunEnd::AbortThread:
        EXPECT_EXIT(startWith(At::CameUp, endThrough("abort.plf2"), anyway), endedByAFault, "");
        break;
    case RunEnd::HostAbort:
        EXPECT_EXIT(startWith(At::CameUp,
                              [] {
                                  Platform::Process::registerRecoveryCallback([](void*) {}, nullptr, 0, 0);
                                  std::abort();
                              },
                              anyway),
                    endedByAFault, "");
        break;
    }
}

bool listsEveryPlugin(const std::wstring& text)
{
    return std::all_of(historyPlugins.begin(), historyPlugins.end(), [&](const std::string& name) {
        return text.find(System::fromUtf8(name)) != std::wstring::npos;
    });
}

struct RunHistory {
    const char* name;
    std::vector<RunEnd> runs;
    // Whether the start after them says that the runs ended unexplained
    // and offers to start without the plug-ins (kept off here).
    bool asks;
    // The plug-ins that start loads.
    size_t loaded;
};

void PrintTo(const RunHistory& history, std::ostream* out)
{
    *out << history.name;
}

class UnexplainedEnds : public StartFolders, public ::testing::WithParamInterface<RunHistory> {};

TEST_P(UnexplainedEnds, OnlyTwoRunsInARowThatEndedWithoutACauseBringTheOffer)
{
    const RunHistory& history = GetParam();
    placeHistoryPlugins();
    for (const RunEnd end : history.runs)
        runUntil(end);
    const bool asks = history.asks;
    const size_t loaded = history.loaded;
    EXPECT_EXIT(startWith(At::CameUp, nullptr,
                          [asks, loaded](const Plugins& plugins, const std::vector<std::string>&,
                                         const TrustAnswers& trust) {
                              if (!asks)
                                  return trust.unexplainedEnds.empty() && plugins.size() == loaded;
                              return trust.unexplainedEnds.size() == 1 && trust.unexplainedWithPlugins[0] &&
                                     listsEveryPlugin(trust.unexplainedEnds[0]) && plugins.empty() &&
                                     trust.questions.empty();
                          }),
                ::testing::ExitedWithCode(cameUp), "");
    // Kept off for that start only: the trust list still has them on.
    const std::string trust = ::Test::readFile(expanded(L"%AppData%") / "module.ini");
    for (const char* name : {"testfilter.plf2", "quit.plf2", "kill.plf2"})
        EXPECT_NE(trust.find("[" + std::string(name) + "]\r\ntrust=1\r\n"), std::string::npos) << trust;
}

INSTANTIATE_TEST_SUITE_P(
    Histories, UnexplainedEnds,
    ::testing::Values(
        RunHistory{"OneQuit", {RunEnd::QuitThread}, false, 4},
        RunHistory{"OneKill", {RunEnd::KillThread}, false, 4},
        RunHistory{"TwoQuits", {RunEnd::QuitThread, RunEnd::QuitThread}, true, 0},
        RunHistory{"TwoKills", {RunEnd::KillThread, RunEnd::KillThread}, true, 0},
        RunHistory{"QuitThenKill", {RunEnd::QuitThread, RunEnd::KillThread}, true, 0},
        RunHistory{"CleanExitBetween", {RunEnd::QuitThread, RunEnd::Clean, RunEnd::KillThread}, false, 4},
        RunHistory{"CleanExitLast", {RunEnd::QuitThread, RunEnd::KillThread, RunEnd::Clean}, false, 4},
        // A plug-in named by its abort is left out by name (the next start
        // skips it): that end is no unexplained one.
        RunHistory{"AbortNamedLast", {RunEnd::QuitThread, RunEnd::AbortThread}, false, 3},
        RunHistory{"AbortNamedBetween", {RunEnd::KillThread, RunEnd::AbortThread, RunEnd::QuitThread}, false, 3},
        // A crash the handlers saw is reported at the next start (the
        // recovery of the project): no unexplained end either.
        RunHistory{"SeenCrashLast", {RunEnd::QuitThread, RunEnd::HostAbort}, false, 4},
        RunHistory{"SeenCrashBetween", {RunEnd::QuitThread, RunEnd::HostAbort, RunEnd::KillThread}, false, 4}),
    [](const ::testing::TestParamInfo<RunHistory>& info) { return std::string(info.param.name); });

// The user's answer to the offer: off from now on (until trusted again the
// way any plug-in is), loaded, or off for that start only; the start after
// it ended normally, so it asks nothing of the kind.
TEST_F(PluginStartRecord, TheAnswerToTheOfferDecidesThisStartAndTheTrustList)
{
    using Answer = Plugin::ModuleDialogLink::UnexplainedEndAnswer;
    const struct {
        const char* what;
        Answer answer;
        size_t loadedNow;
        const char* trustAfter;
        // Trust questions the start after asks (declined there).
        size_t questionsAfter;
        size_t loadedAfter;
    } cases[] = {
        {"turned off", Answer::TurnOff, 0, "trust=0", 4, 0},
        {"loaded", Answer::Load, 4, "trust=1", 0, 4},
        {"off this start", Answer::OffThisStart, 0, "trust=1", 0, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code error;
        for (const std::string& name : historyPlugins)
            fs::remove(expanded(L"%Plugin%") / name, error);
        fs::copy_file(built("testfilter.plf2"), expanded(L"%Plugin%") / "testfilter.plf2");
        placeHistoryPlugins();
        runUntil(RunEnd::QuitThread);
        runUntil(RunEnd::KillThread);
        unexplainedAnswer = c.answer;
        const size_t loadedNow = c.loadedNow;
        EXPECT_EXIT(startWith(At::CameUp, nullptr,
                              [loadedNow](const Plugins& plugins, const std::vector<std::string>& posted,
                                          const TrustAnswers& trust) {
                                  return trust.unexplainedEnds.size() == 1 && plugins.size() == loadedNow &&
                                         trust.questions.empty() && posted.empty();
                              }),
                    ::testing::ExitedWithCode(cameUp), "");
        const std::string trust = ::Test::readFile(expanded(L"%AppData%") / "module.ini");
        for (const std::string& name : historyPlugins)
            EXPECT_NE(trust.find("[" + name + "]\r\n" + c.trustAfter + "\r\n"), std::string::npos) << trust;
        // Nothing says any of them ended a start.
        EXPECT_EQ(trust.find("crashed"), std::string::npos) << trust;
        const size_t questionsAfter = c.questionsAfter, loadedAfter = c.loadedAfter;
        EXPECT_EXIT(startWith(At::CameUp, nullptr,
                              [questionsAfter, loadedAfter](const Plugins& plugins, const std::vector<std::string>&,
                                                            const TrustAnswers& trust) {
                                  bool blamed = false;
                                  for (const Plugin::TrustQuestion& question : trust.questions)
                                      blamed = blamed || !question.crashed.empty();
                                  return trust.unexplainedEnds.empty() && trust.questions.size() == questionsAfter &&
                                         !blamed && plugins.size() == loadedAfter;
                              }),
                    ::testing::ExitedWithCode(cameUp), "");
    }
}

// An editor of the history that runs beside the others: started in a
// child of its own, it tells the test once it has come up and then waits
// until the test lets it quit (its normal end) or kills it.
class SideEditor {
public:
    SideEditor()
    {
        EXPECT_EQ(::pipe(up_), 0);
        EXPECT_EQ(::pipe(hold_), 0);
        id_ = ::fork();
        if (id_ == 0) {
            ::close(up_[0]);
            ::close(hold_[1]);
            const int up = up_[1], hold = hold_[0];
            startWith(At::CameUp,
                      [up, hold] {
                          const char byte = 1;
                          (void)!::write(up, &byte, 1);
                          char answer = 0;
                          (void)!::read(hold, &answer, 1);
                      },
                      [](const Plugins&, const std::vector<std::string>&, const TrustAnswers&) { return true; });
        }
        ::close(up_[1]);
        ::close(hold_[0]);
        char byte = 0;
        EXPECT_EQ(::read(up_[0], &byte, 1), 1) << "the editor beside did not come up";
    }
    ~SideEditor()
    {
        if (id_ > 0)
            kill();
        ::close(up_[0]);
    }
    SideEditor(const SideEditor&) = delete;
    SideEditor& operator=(const SideEditor&) = delete;
    // Its normal end.
    void quit() { finish(false); }
    // Killed from outside, as by the user.
    void kill() { finish(true); }

private:
    void finish(bool killed)
    {
        if (killed)
            ::kill(id_, SIGKILL);
        ::close(hold_[1]);
        int status = 0;
        ASSERT_EQ(::waitpid(id_, &status, 0), id_);
        id_ = -1;
        if (killed)
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        else
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == cameUp) << status;
    }
    pid_t id_ = -1;
    int up_[2] = {-1, -1};
    int hold_[2] = {-1, -1};
};

// One step of a history that may have editors running beside each other.
enum class Step {
    KillEarly, // a start killed from outside while starting, before 20 s
    KillLate,  // the same once it has run for a while
    PluginExitEarly, // _exit() from a plug-in's thread while starting: no handler runs
    AbortInPlugin,      // abort() from a plug-in's thread: its handler names it
    Quit,               // a start that ends normally
    SideStart,          // an editor that keeps running beside the next steps
    SideQuit,           // that editor quits normally
    SideKill,           // that editor is killed
};

struct EndCase {
    const char* name;
    std::vector<Step> steps;
    // The start after them (while an editor beside still runs, when one
    // does): whether it says that the runs ended unexplained and offers to
    // start without the plug-ins (kept off for that start), and the
    // plug-ins it loads.
    bool offers;
    size_t loaded;
    // Plug-ins untrusted in "module.ini" after that start, each marked as
    // one that ended a start; every other stays trusted.
    std::vector<std::string> untrusted;
};

void PrintTo(const EndCase& c, std::ostream* out)
{
    *out << c.name;
}

// The lines of a section of "module.ini".
std::string sectionOf(const std::string& text, const std::string& key)
{
    const std::string head = "[" + key + "]\r\n";
    const size_t at = text.find(head);
    if (at == std::string::npos)
        return "(none)";
    const size_t begin = at + head.size();
    return text.substr(begin, std::min(text.find('[', begin), text.size()) - begin);
}

class EndsNoHandlerSaw : public StartFolders, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndsNoHandlerSaw, CountTowardTheOfferAndNameNoPlugin)
{
    const EndCase& c = GetParam();
    placeHistoryPlugins();
    const auto killSelf = [] { ::kill(::getpid(), SIGKILL); };
    const auto anyway = [](const Plugins&, const std::vector<std::string>&, const TrustAnswers&) { return true; };
    std::optional<SideEditor> side;
    for (const Step step : c.steps) {
        switch (step) {
        case Step::KillEarly:
        case Step::KillLate:
            EXPECT_EXIT(startWith(step == Step::KillEarly ? At::Starting : At::CameUp, killSelf, anyway),
                        ::testing::KilledBySignal(SIGKILL), "");
            break;
        case Step::PluginExitEarly:
            EXPECT_EXIT(startWith(At::Starting, [] { quitThrough(expanded(L"%Plugin%") / "quit.plf2"); }, anyway),
                        ::testing::ExitedWithCode(endStatus), "");
            break;
        case Step::AbortInPlugin:
            runUntil(RunEnd::AbortThread);
            break;
        case Step::Quit:
            runUntil(RunEnd::Clean);
            break;
        case Step::SideStart:
            side.emplace();
            break;
        case Step::SideQuit:
            side->quit();
            side.reset();
            break;
        case Step::SideKill:
            side->kill();
            side.reset();
            break;
        }
    }
    const bool offers = c.offers;
    const size_t loaded = c.loaded;
    const size_t named = c.untrusted.size();
    EXPECT_EXIT(startWith(At::CameUp, nullptr,
                          [offers, loaded, named](const Plugins& plugins, const std::vector<std::string>& posted,
                                                  const TrustAnswers& trust) {
                              const bool offered = trust.unexplainedEnds.size() == 1 &&
                                                   trust.unexplainedWithPlugins[0] &&
                                                   listsEveryPlugin(trust.unexplainedEnds[0]);
                              const bool told = offers ? offered : trust.unexplainedEnds.empty();
                              // An error box for each plug-in that ended a start, and
                              // no other.
                              return told && plugins.size() == loaded && trust.questions.empty() &&
                                     posted.size() == named;
                          }),
                ::testing::ExitedWithCode(cameUp), "");
    // Every plug-in keeps its section; only those named lose their trust.
    const std::string trust = ::Test::readFile(expanded(L"%AppData%") / "module.ini");
    EXPECT_EQ(std::count(trust.begin(), trust.end(), '['), std::ptrdiff_t(historyPlugins.size())) << trust;
    for (const std::string& name : historyPlugins) {
        SCOPED_TRACE(name);
        const bool off = std::find(c.untrusted.begin(), c.untrusted.end(), name) != c.untrusted.end();
        EXPECT_EQ(sectionOf(trust, name), off ? "trust=0\r\ncrashed=1\r\n" : "trust=1\r\n") << trust;
    }
    if (side)
        side->quit();
}

INSTANTIATE_TEST_SUITE_P(
    Ends, EndsNoHandlerSaw,
    ::testing::Values(
        EndCase{"KilledEarly", {Step::KillEarly}, false, 4, {}},
        EndCase{"KilledLate", {Step::KillLate}, false, 4, {}},
        EndCase{"KilledEarlyTwice", {Step::KillEarly, Step::KillEarly}, true, 0, {}},
        EndCase{"KilledEarlyThenLate", {Step::KillEarly, Step::KillLate}, true, 0, {}},
        EndCase{"KilledLateThenEarly", {Step::KillLate, Step::KillEarly}, true, 0, {}},
        EndCase{"PluginExitEarly", {Step::PluginExitEarly}, false, 4, {}},
        EndCase{"PluginExitEarlyThenKilled", {Step::PluginExitEarly, Step::KillLate}, true, 0, {}},
        // A live editor's record is no end: after one end, the start beside
        // it counts that end once (the editor beside took it), not two.
        EndCase{"SecondEditorRunning", {Step::KillLate, Step::SideStart}, false, 4, {}},
        // One editor's quit removes only its own record: the editor that
        // ran beside it and was killed later is the second end.
        EndCase{"SecondEditorQuitting", {Step::KillLate, Step::SideStart, Step::Quit, Step::SideKill}, true, 0,
                {}},
        EndCase{"SecondEditorKilled", {Step::SideStart, Step::KillEarly, Step::SideKill}, true, 0, {}},
        // A normal end still ends the row.
        EndCase{"EditorBesideQuitsLast", {Step::KillLate, Step::SideStart, Step::SideQuit}, false, 4, {}},
        // Only a fault seen in a plug-in's own code names a plug-in, and it
        // is no unexplained end.
        EndCase{"PluginFaultSeen", {Step::AbortInPlugin}, false, 3, {"abort.plf2"}},
        EndCase{"PluginFaultSeenAfterAKill", {Step::KillEarly, Step::AbortInPlugin}, false, 3,
                {"abort.plf2"}}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

// A folder of many plug-ins: the offer names the first of them and counts
// the others.
TEST_F(PluginStartRecord, TheOfferNamesTwentyPluginsAndCountsTheRest)
{
    std::string record = "unexplained=1\n";
    for (int i = 0; i < 25; ++i)
        record += "loaded=p" + std::to_string(i) + ".plf2\n";
    fs::create_directories(expanded(L"%AppData%"));
    ::Test::writeFile(expanded(L"%AppData%") / "module.running", record);
    EXPECT_EXIT(startWith(At::CameUp, nullptr,
                          [](const Plugins&, const std::vector<std::string>&, const TrustAnswers& trust) {
                              if (trust.unexplainedEnds.size() != 1)
                                  return false;
                              const std::wstring& text = trust.unexplainedEnds[0];
                              return text.find(L"p19.plf2") != std::wstring::npos &&
                                     text.find(L"p20.plf2") == std::wstring::npos &&
                                     text.find(L"ほか 5 個") != std::wstring::npos;
                          }),
                ::testing::ExitedWithCode(cameUp), "");
}

// Runs that loaded no plug-in and ended unexplained: the start says so,
// and nothing of plug-ins.
TEST_F(PluginStartRecord, UnexplainedEndsWithoutPluginsAreToldWithoutNamingAny)
{
    fs::remove(expanded(L"%Plugin%") / "testfilter.plf2");
    const auto quit = [] { std::_Exit(endStatus); };
    EXPECT_EXIT(startWith(At::CameUp, quit, nullptr), ::testing::ExitedWithCode(endStatus), "");
    EXPECT_EXIT(startWith(At::CameUp, quit, nullptr), ::testing::ExitedWithCode(endStatus), "");
    EXPECT_EXIT(startWith(At::CameUp, nullptr,
                          [](const Plugins&, const std::vector<std::string>&, const TrustAnswers& trust) {
                              return trust.unexplainedEnds.size() == 1 && !trust.unexplainedWithPlugins[0] &&
                                     trust.unexplainedEnds[0].find(L"プラグイン") == std::wstring::npos &&
                                     trust.unexplainedEnds[0].find(L"正常に終了しませんでした") != std::wstring::npos;
                          }),
                ::testing::ExitedWithCode(cameUp), "");
}

INSTANTIATE_TEST_SUITE_P(
    BadPlugins, PluginStart,
    ::testing::Values(
        // An interrupted copy: the loader would map pages the file does not
        // hold and fault inside itself; it is refused unloaded.
        BadPlugin{"cut.plf2", [](const fs::path& target) { copyPrefix(built("testfilter.plf2"), target, cutLength); },
                  false, "cut short", nullptr},
        BadPlugin{"crashload.plf2", [](const fs::path& target) { fs::copy_file(built("crashload.plf2"), target); },
                  true, "ended the last start", nullptr},
        BadPlugin{"aborttable.plf2", [](const fs::path& target) { fs::copy_file(built("aborttable.plf2"), target); },
                  true, "ended the last start", nullptr},
        BadPlugin{"pipe.plf2", [](const fs::path& target) { ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0); }, false,
                  "通常のファイルではない", nullptr},
        BadPlugin{"faultthread.plf2", [](const fs::path& target) { fs::copy_file(built("faultlater.plf2"), target); },
                  true, "ended the last start",
                  [](const fs::path& target) { faultThrough(target, "TestFaultInThread", false); }},
        BadPlugin{"faultcall.plf2", [](const fs::path& target) { fs::copy_file(built("faultlater.plf2"), target); },
                  true, "ended the last start",
                  [](const fs::path& target) { faultThrough(target, "TestFaultInCall", true); }},
        // Plug-ins whose own thread ends the process after loading, before
        // the crash recovery is in place and after.
        BadPlugin{"abortthread.plf2", [](const fs::path& target) { fs::copy_file(built("abortthread.plf2"), target); },
                  true, "ended the last start",
                  [](const fs::path& target) { faultThrough(target, "TestEndInThread", false); }},
        BadPlugin{"abortlater.plf2", [](const fs::path& target) { fs::copy_file(built("abortthread.plf2"), target); },
                  true, "ended the last start",
                  [](const fs::path& target) { faultThrough(target, "TestEndInThread", true); }},
        BadPlugin{"exitthread.plf2", [](const fs::path& target) { fs::copy_file(built("exitthread.plf2"), target); },
                  true, "ended the last start",
                  [](const fs::path& target) { faultThrough(target, "TestEndInThread", false); }, endStatus},
        BadPlugin{"exitlater.plf2", [](const fs::path& target) { fs::copy_file(built("exitthread.plf2"), target); },
                  true, "ended the last start",
                  [](const fs::path& target) { faultThrough(target, "TestEndInThread", true); }, endStatus}),
    [](const ::testing::TestParamInfo<BadPlugin>& info) {
        const std::string name = info.param.fileName;
        return name.substr(0, name.find('.'));
    });

} // namespace
