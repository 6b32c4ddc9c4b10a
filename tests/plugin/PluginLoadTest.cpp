/*
 * Loads small test plug-ins through PluginModule and checks what the host sees: the log lines, the
 * exported functions and the exact wording of each error report. A test builds a module from a
 * path and a place name, looks up exports by name and calls them through callPluginFunction, which
 * turns a fault in the plug-in into an exception with text. errorText runs a failing step and
 * hands back that text for comparison. Tests that look at logger handles keep a LoggerScope alive
 * around the module.
 */
#include "plugin/PluginCall.h"
#include "plugin/PluginLogger.h"
#include "plugin/PluginModule.h"
#include "support/ErrorText.h"
#include "support/LogLines.h"
#include "system/Singleton.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

constexpr const char* place = "Plugin::FilterPlugin::FilterPlugin";

// Widens byte by byte, so the folder and name must be plain ASCII; "full" becomes the test folder,
// a slash and full.plf2.
std::wstring modulePath(const char* name)
{
    std::string path = std::string(TEST_PLUGIN_FOLDER) + "/" + name + ".plf2";
    return std::wstring(path.begin(), path.end());
}

std::string narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Declared before the module in each test, so it is destroyed after it and the service outlasts
// the unload.
struct LoggerScope {
    System::Singleton<Plugin::PluginLoggerService> loggers;
};

} // namespace

TEST(PluginModule, FullPluginGetsLoggerAndVersionThenUninitializes)
{
    LoggerScope scope;
    ::Test::LogLines log;
    {
        // The inner block ends the module's life before the log is read, so lines written while
        // unloading are there to be found.
        Plugin::PluginModule module(modulePath("full"), place);
        module.setUnloadPlace("Plugin::FilterPlugin::~FilterPlugin");
        auto* table = reinterpret_cast<int* (*)()>(module.requireProc("GetFilterPluginTable", place));
        EXPECT_EQ(Plugin::callPluginFunction([&] { return table(); }, "(FILTER_PLUGIN_TABLE* (*)())proc", place,
                                             module.path())[2],
                  3);
        EXPECT_EQ(module.fileName(), L"full.plf2");
    }
    EXPECT_TRUE(log.has("INFO|" + std::string(place) + "|LoadLibrary: " + narrow(modulePath("full"))));
    EXPECT_TRUE(log.has("INFO|Plugin::full.plf2|logger ready"));
    EXPECT_TRUE(log.has("PLUGIN|Plugin::full.plf2|version ok"));
    EXPECT_TRUE(log.has("VERBOSE|Plugin::full.plf2|bye"));
    // Still one handle after the module is gone: unloading does not take the logger away.
    EXPECT_EQ(Plugin::PluginLoggerService::instance()->handleCount(), 1u);
}

TEST(PluginModule, OnlyTheTableExportIsNeeded)
{
    LoggerScope scope;
    Plugin::PluginModule module(modulePath("minimal"), place);
    EXPECT_NE(module.requireProc("GetFilterPluginTable", place), nullptr);
    EXPECT_EQ(Plugin::PluginLoggerService::instance()->handleCount(), 0u);
}

TEST(PluginModule, MissingTableExportIsAGetProcAddressError)
{
    Plugin::PluginModule module(modulePath("notable"), place);
    // The module is built outside the lambda, so a throw while loading would fail the test instead
    // of passing for the missing export.
    const std::string text = ::Test::errorText([&] { module.requireProc("GetFilterPluginTable", place); });
    EXPECT_NE(text.find("GetProcAddress() failed."), std::string::npos) << text;
    EXPECT_NE(text.find("GetFilterPluginTable"), std::string::npos) << text;
    EXPECT_NE(text.find(place), std::string::npos) << text;
}

TEST(PluginModule, MissingFileIsALoadLibraryError)
{
    const std::string text = ::Test::errorText([] { Plugin::PluginModule module(modulePath("absent"), place); });
    EXPECT_NE(text.find("LoadLibrary() failed."), std::string::npos) << text;
    EXPECT_NE(text.find("absent.plf2"), std::string::npos) << text;
}

TEST(PluginModule, InitializeReturningFalseNamesThePath)
{
    const std::string text = ::Test::errorText([] { Plugin::PluginModule module(modulePath("initfalse"), place); });
    // Compared whole, so an extra paragraph such as [Plugin], which the crash reports carry, would
    // fail here.
    EXPECT_EQ(text, "initialize plugin failed\n\n[Note]\nPlugin: " + narrow(modulePath("initfalse")) +
                        "\n\n[Place]\n" + place + "()");
}

TEST(PluginModule, CrashInInitializeIsReportedAndTheHostGoesOn)
{
    LoggerScope scope;
    ::Test::LogLines log;
    const std::string text = ::Test::errorText([] { Plugin::PluginModule module(modulePath("initcrash"), place); });
    // rfind with position 0 matches only at the start, so this is a prefix test. 0xC0000005 is the
    // Windows access violation code.
    EXPECT_EQ(text.rfind("(bool (*)(DWORD))initializeProc() structured exception\n\n[Note]\nCode: 0xC0000005\n", 0), 0u)
        << text;
    EXPECT_NE(text.find("Module: initcrash.plf2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[Place]\n" + std::string(place) + "()"), std::string::npos) << text;
    EXPECT_NE(text.find("[Plugin]\n" + narrow(modulePath("initcrash"))), std::string::npos) << text;
    // The same DLL can be tried again: nothing was left half-registered.
    EXPECT_THROW(Plugin::PluginModule(modulePath("initcrash"), place), std::runtime_error);
}

TEST(PluginModule, FaultOutsideEveryModuleIsUnknown)
{
    const std::string text = ::Test::errorText([] { Plugin::PluginModule module(modulePath("initwild"), place); });
    EXPECT_NE(text.find("Module: unknown\n"), std::string::npos) << text;
}

TEST(PluginModule, CrashInUninitializeHasNoPluginParagraph)
{
    Plugin::PluginModule module(modulePath("uninitcrash"), place);
    module.setUnloadPlace("Plugin::FilterPlugin::~FilterPlugin");
    // Unloaded by hand because errorText can catch what unload throws; an exception leaving a
    // destructor would by default end the process.
    const std::string text = ::Test::errorText([&] { module.unload(); });
    EXPECT_EQ(text.rfind("(void (*)())uninitializeProc() structured exception\n\n[Note]\nCode: 0xC0000005\n", 0), 0u)
        << text;
    EXPECT_NE(text.find("[Place]\nPlugin::FilterPlugin::~FilterPlugin()"), std::string::npos) << text;
    EXPECT_EQ(text.find("[Plugin]"), std::string::npos) << text;
    // The handle is cleared even though uninitializing failed.
    EXPECT_EQ(module.handle(), nullptr);
}

TEST(PluginCall, HostExceptionThroughPluginFramesBecomesTheReport)
{
    Plugin::PluginModule module(modulePath("minimal"), place);
    auto* callBack = reinterpret_cast<int (*)(int (*)(int), int)>(module.findProc("CallBack"));
    ASSERT_NE(callBack, nullptr);
    // The host's lambda doubles 20 to 40 and the expected result is 41, so the value must pass
    // through the plug-in's own code on its way back.
    EXPECT_EQ(Plugin::callPluginFunction([&] { return callBack([](int v) { return v * 2; }, 20); }, "callback", place,
                                         L"minimal"),
              41);
    const std::string text = ::Test::errorText([&] {
        Plugin::callPluginFunction(
            [&] { return callBack([](int) -> int { throw std::runtime_error("host failed"); }, 1); }, "callback",
            place, L"minimal");
    });
    // 0xE06D7363 is the code Microsoft's C++ runtime raises for a thrown C++ exception, so the
    // host's runtime_error arrives as a structured exception.
    EXPECT_EQ(text.rfind("callback() structured exception\n\n[Note]\nCode: 0xE06D7363\n", 0), 0u) << text;
    EXPECT_NE(text.find("[Plugin]\nminimal"), std::string::npos) << text;
}
