// The plug-in services' start-up, run in a child process as the program
// runs it (the trust list, then the filter plug-ins of the data folder),
// with a plug-in that ends the process while it is loaded or a plug-in file
// the loader would wait at for good: the start that meets it may end, the
// next one comes up without it and names it to the user, and the one after
// asks about it again instead of loading it.
#include "PluginHostFixture.h"

#include "plugin/FilterPluginService.h"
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
#include <string>
#include <vector>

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
// The bytes an interrupted copy leaves of a plug-in.
constexpr size_t cutLength = 3000;

// One start of the plug-in services in this process; it ends the process
// with cameUp when the good filter plug-in was registered, the bad one was
// not, and a message to the user named it (or, with `askedAgain`, the trust
// question asked about it).
[[noreturn]] void startServices(const std::wstring& badName, bool askedAgain)
{
    ::alarm(hungStartSeconds);
    std::vector<std::string> posted;
    std::mutex mutex;
    System::Log::setSink([&](const System::Log::Type&, const char* place, const char* text) {
        std::lock_guard lock(mutex);
        if (std::string(place) == "Edit::postError")
            posted.emplace_back(text);
    });
    TrustAnswers trust;
    trust.answer = false;
    {
        System::Singleton<Plugin::ModuleService> modules;
        modules.instance()->setDialogLink(&trust);
        modules.instance()->loadTrustList();
        System::Singleton<Plugin::PluginLoggerService> loggers;
        System::Singleton<Plugin::FilterPluginService> filters;
        const auto& plugins = filters.instance()->plugins();
        const bool onlyGood = plugins.size() == 1 && plugins[0]->name == L"Test Filter";
        bool named = false;
        const std::string narrowName = System::toUtf8(badName);
        for (const std::string& text : posted)
            named = named || text.find(narrowName) != std::string::npos;
        const bool asked = std::find(trust.asked.begin(), trust.asked.end(), badName) != trust.asked.end();
        modules.instance()->saveTrustList();
        modules.instance()->setDialogLink(nullptr);
        if (onlyGood && (askedAgain ? asked && !named : named))
            std::_Exit(cameUp);
        std::fprintf(stderr, "plug-ins %zu, named %d, asked %d\n", plugins.size(), int(named), int(asked));
        for (const std::string& text : posted)
            std::fprintf(stderr, "posted: %s\n", text.c_str());
    }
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

struct BadPlugin {
    const char* fileName;
    // Puts the bad file into the plug-in folder.
    std::function<void(const fs::path& target)> make;
    // Whether the start that first meets it ends; a file that is refused
    // before loading lets that start come up already.
    bool endsFirstStart;
};

void copyPrefix(const fs::path& source, const fs::path& target, size_t length)
{
    std::string bytes = ::Test::readFile(source);
    ASSERT_GT(bytes.size(), length);
    bytes.resize(length);
    ::Test::writeFile(target, bytes);
}

class PluginStart : public ::testing::TestWithParam<BadPlugin> {
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "fast");
        std::error_code error;
        fs::remove_all(expanded(L"%Plugin%"), error);
        fs::create_directories(expanded(L"%Plugin%"));
        fs::remove(expanded(L"%AppData%/module.loading"), error);
        fs::copy_file(built("testfilter.plf2"), expanded(L"%Plugin%") / "testfilter.plf2");
    }
    void TearDown() override
    {
        std::error_code error;
        fs::remove_all(expanded(L"%Plugin%"), error);
        fs::remove(expanded(L"%AppData%/module.ini"), error);
    }
};

TEST_P(PluginStart, TheNextStartComesUpWithoutTheBadPluginNamesItAndAsksAgainLater)
{
    const BadPlugin& bad = GetParam();
    const fs::path target = expanded(L"%Plugin%") / bad.fileName;
    bad.make(target);
    // Both plug-ins were trusted in an earlier run.
    fs::create_directories(expanded(L"%AppData%"));
    ::Test::writeFile(expanded(L"%AppData%") / "module.ini",
                      std::string("[testfilter.plf2]\r\ntrust=1\r\n[") + bad.fileName + "]\r\ntrust=1\r\n");
    const std::wstring name = System::fromUtf8(bad.fileName);

    if (bad.endsFirstStart) {
        EXPECT_EXIT(startServices(name, false), endedByAFault, "");
    }
    EXPECT_EXIT(startServices(name, false), ::testing::ExitedWithCode(cameUp), "");
    EXPECT_TRUE(fs::exists(fs::symlink_status(target)));
    if (!bad.endsFirstStart)
        return;
    // Untrusted again: the next start asks about it (declined here) and
    // does not load it.
    const std::string trust = ::Test::readFile(expanded(L"%AppData%") / "module.ini");
    EXPECT_NE(trust.find(std::string("[") + bad.fileName + "]\r\ntrust=0\r\n"), std::string::npos) << trust;
    EXPECT_NE(trust.find("[testfilter.plf2]\r\ntrust=1\r\n"), std::string::npos) << trust;
    EXPECT_EXIT(startServices(name, true), ::testing::ExitedWithCode(cameUp), "");
}

INSTANTIATE_TEST_SUITE_P(
    BadPlugins, PluginStart,
    ::testing::Values(
        // An interrupted copy: the loader maps pages the file does not hold.
        BadPlugin{"cut.plf2", [](const fs::path& target) { copyPrefix(built("testfilter.plf2"), target, cutLength); },
                  true},
        BadPlugin{"crashload.plf2", [](const fs::path& target) { fs::copy_file(built("crashload.plf2"), target); },
                  true},
        BadPlugin{"aborttable.plf2", [](const fs::path& target) { fs::copy_file(built("aborttable.plf2"), target); },
                  true},
        BadPlugin{"pipe.plf2", [](const fs::path& target) { ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0); },
                  false}),
    [](const ::testing::TestParamInfo<BadPlugin>& info) {
        const std::string name = info.param.fileName;
        return name.substr(0, name.find('.'));
    });

} // namespace
