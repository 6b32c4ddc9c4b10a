// Plug-ins of every kind, built by this suite from the plug-in interface
// headers alone, found in the data folder's plug-in and script folders:
// trusted before they are loaded, loaded and used through the host's
// services, and caught when they crash.
#include "edit/EditService.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "event/EventService.h"
#include "media/AudioBlockBuffer.h"
#include "media/ImageBuffer.h"
#include "platform/dll/DynamicLibrary.h"
#include "plugin/CommonPluginService.h"
#include "plugin/FilterPluginService.h"
#include "plugin/InputService.h"
#include "plugin/ModuleService.h"
#include "plugin/OutputService.h"
#include "plugin/PluginCall.h"
#include "plugin/PluginLogger.h"
#include "plugin/ScriptModuleService.h"
#include "setting/SettingService.h"
#include "system/FileName.h"
#include "system/Singleton.h"
#include "system/Strings.h"
#include "undo/UndoService.h"
#include "worker/WorkerThread.h"

#include "LuaTestSupport.h"
#include "PluginHostFixture.h"
#include "support/ErrorText.h"
#include "support/LogLines.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace PluginTest;

bool hasReader(const Plugin::InputService& service, const std::wstring& name)
{
    for (const auto& reader : service.readers())
        if (reader->name == name)
            return true;
    return false;
}

TEST_F(PluginHost, TrustIsAskedBeforeLoadingAndADeclinedPluginIsNeverLoaded)
{
    for (const bool answer : {false, true}) {
        const std::string name = answer ? "trusted.pli2" : "declined.pli2";
        const fs::path path = place("testinput.pli2", expanded(L"%Plugin%"), name);
        trust.answer = answer;
        trust.asked.clear();
        {
            System::Singleton<Plugin::InputService> input;
            EXPECT_EQ(trust.asked, std::vector<std::wstring>{System::fromUtf8(name)});
            EXPECT_EQ(hasReader(*input.instance(), L"Test Input"), answer) << name;
            EXPECT_EQ(Platform::Dll::isLibraryLoaded(wide(path)), answer) << name;
        }
        EXPECT_FALSE(Platform::Dll::isLibraryLoaded(wide(path))) << name;
        fs::remove(path);
    }
}

TEST_F(PluginHost, InputPluginOpensAndReadsAMediaFile)
{
    const fs::path path = place("testinput.pli2", expanded(L"%Plugin%"), "testinput.pli2");
    ::Test::TempDir dir;
    ::Test::writeFile(dir / "clip.tin2", "");
    System::Singleton<Plugin::InputService> input;
    auto openFiles = exported<int (*)()>(path, "TestOpenFileCount");
    ASSERT_NE(openFiles, nullptr);
    {
        auto file = input.instance()->getInputFile(wide(dir / "clip.tin2"), Plugin::InputService::TypeVideo);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->width, 4);
        EXPECT_EQ(file->height, 2);
        EXPECT_EQ(file->frameCount, 5);
        EXPECT_EQ(file->rate, 10u);
        EXPECT_EQ(file->imageFormat, 88);
        EXPECT_EQ(file->audioSampleCount, 250);
        EXPECT_EQ(file->sampleRate, 100);
        EXPECT_EQ(file->channels, 2);
        EXPECT_EQ(openFiles(), 1);

        // Bottom-up rows of blue, green, red become top-down rows.
        auto image = file->readVideo(3);
        ASSERT_NE(image, nullptr);
        for (uint32_t y = 0; y < 2; ++y) {
            for (uint32_t x = 0; x < 4; ++x) {
                const uint8_t* pixel = image->row(y) + x * 4;
                EXPECT_EQ(pixel[0], 30) << x << "," << y;
                EXPECT_EQ(pixel[1], y == 0 ? 100 : 200) << x << "," << y;
                EXPECT_EQ(pixel[2], x * 50) << x << "," << y;
            }
        }
        // One second from block 1: samples 100 to 199 (the file ends at 250).
        auto sound = file->readAudio(1);
        ASSERT_NE(sound, nullptr);
        ASSERT_EQ(sound->samples, 100u);
        EXPECT_FLOAT_EQ(sound->getChannel(false)[0] * 32768.0f, 100.0f);
        EXPECT_FLOAT_EQ(sound->getChannel(true)[49] * 32768.0f, -149.0f);
        EXPECT_EQ(input.instance()->getInputFile(wide(dir / "clip.other"), Plugin::InputService::TypeVideo), nullptr);
        input.instance()->closeAllFiles();
    }
    EXPECT_EQ(openFiles(), 0);
}

TEST_F(PluginHost, InputPluginFilesWithoutAUsablePictureAreDeclinedAndClosed)
{
    const fs::path path = place("testinput.pli2", expanded(L"%Plugin%"), "testinput.pli2");
    ::Test::TempDir dir;
    System::Singleton<Plugin::InputService> input;
    auto openFiles = exported<int (*)()>(path, "TestOpenFileCount");
    ASSERT_NE(openFiles, nullptr);
    // No video format, a picture wider than 16384 pixels, one 0 pixels high.
    for (const char* name : {"nullformat.tin2", "wide.tin2", "flat.tin2"}) {
        ::Test::writeFile(dir / name, "");
        EXPECT_EQ(input.instance()->getInputFile(wide(dir / name), Plugin::InputService::TypeVideo), nullptr) << name;
        EXPECT_EQ(openFiles(), 0) << name;
    }
    ::Test::writeFile(dir / "clip.tin2", "");
    EXPECT_NE(input.instance()->getInputFile(wide(dir / "clip.tin2"), Plugin::InputService::TypeVideo), nullptr);
    input.instance()->closeAllFiles();
}

TEST_F(PluginHost, InputPluginCrashingInAReadIsReportedAndLaterReadsRun)
{
    place("testinput.pli2", expanded(L"%Plugin%"), "testinput.pli2");
    ::Test::TempDir dir;
    ::Test::writeFile(dir / "crashread.tin2", "");
    ::Test::writeFile(dir / "clip.tin2", "");
    System::Singleton<Plugin::InputService> input;
    auto crashing = input.instance()->getInputFile(wide(dir / "crashread.tin2"), Plugin::InputService::TypeVideo);
    ASSERT_NE(crashing, nullptr);
    const std::string video = ::Test::errorText([&] { crashing->readVideo(0); });
    EXPECT_EQ(video.rfind("table.func_read_video() structured exception", 0), 0u) << video;
    const std::string audio = ::Test::errorText([&] { crashing->readAudio(0); });
    EXPECT_EQ(audio.rfind("table.func_read_audio() structured exception", 0), 0u) << audio;
    // The shared buffers and the plug-in are free again for the next reads.
    auto file = input.instance()->getInputFile(wide(dir / "clip.tin2"), Plugin::InputService::TypeVideo);
    ASSERT_NE(file, nullptr);
    EXPECT_NE(file->readVideo(1), nullptr);
    EXPECT_NE(file->readAudio(0), nullptr);
    input.instance()->closeAllFiles();
}

TEST_F(PluginHost, InputPluginCrashingInOpenIsReportedAndTheServiceGoesOn)
{
    place("crashinput.pli2", expanded(L"%Plugin%"), "crashinput.pli2");
    ::Test::TempDir dir;
    ::Test::writeFile(dir / "clip.tin2", "");
    ::Test::LogLines log;
    System::Singleton<Plugin::InputService> input;
    EXPECT_EQ(input.instance()->getInputFile(wide(dir / "clip.tin2"), Plugin::InputService::TypeVideo), nullptr);
    EXPECT_TRUE(log.contains("table.func_open() structured exception in "
                             "Plugin::ExternalInputPlugin::ExternalInputFile::open() [Code: 0xC0000005"))
        << log.text();
    EXPECT_TRUE(log.contains("Plugin: Test Input 1.0]")) << log.text();
    // Still there for the next file.
    EXPECT_TRUE(hasReader(*input.instance(), L"Test Input"));
}

TEST_F(PluginHost, FilterPluginsAreTrustedFirstAndACrashingTableIsReported)
{
    place("crashtable.plf2", expanded(L"%Plugin%"), "crashtable.plf2");
    place("testfilter.plf2", expanded(L"%Plugin%"), "testfilter.plf2");
    const fs::path declined = place("testobject.plf2", expanded(L"%Plugin%"), "declined.plf2");
    trust.declined = {L"declined.plf2"};
    ::Test::LogLines log;
    System::Singleton<Plugin::FilterPluginService> filters;
    EXPECT_EQ(std::set<std::wstring>(trust.asked.begin(), trust.asked.end()),
              (std::set<std::wstring>{L"crashtable.plf2", L"testfilter.plf2", L"declined.plf2"}));
    EXPECT_FALSE(Platform::Dll::isLibraryLoaded(wide(declined)));
    // The crashing one is reported and left out; the scan goes on.
    ASSERT_EQ(filters.instance()->plugins().size(), 1u);
    const Plugin::FilterPlugin& plugin = *filters.instance()->plugins()[0];
    EXPECT_EQ(plugin.name, L"Test Filter");
    EXPECT_EQ(plugin.information, L"Test Filter 1.0");
    EXPECT_EQ(plugin.role, Plugin::FilterPlugin::RoleFilter);
    EXPECT_EQ(plugin.media, 3);
    EXPECT_NE(plugin.moduleHandle(), nullptr);
    EXPECT_TRUE(log.contains("フィルタプラグインの登録に失敗しました")) << log.text();
    EXPECT_TRUE(log.contains("(FILTER_PLUGIN_TABLE* (*)())proc() structured exception in "
                             "Plugin::FilterPlugin::FilterPlugin() [Code: 0xC0000005"))
        << log.text();
    EXPECT_TRUE(log.contains("register filter plugin [Test Filter]")) << log.text();
}

TEST_F(PluginHost, OutputPluginsAreLoadedOnlyWhenTrustedAndJoinTheWriters)
{
    const fs::path trusted = place("testoutput.plo2", expanded(L"%Plugin%"), "trusted.plo2");
    const fs::path declined = place("testoutput.plo2", expanded(L"%Plugin%"), "declined.plo2");
    trust.declined = {L"declined.plo2"};
    {
        System::Singleton<Setting::SettingService> settings;
        System::Singleton<Plugin::OutputService> output;
        EXPECT_EQ(std::set<std::wstring>(trust.asked.begin(), trust.asked.end()),
                  (std::set<std::wstring>{L"trusted.plo2", L"declined.plo2"}));
        EXPECT_TRUE(Platform::Dll::isLibraryLoaded(wide(trusted)));
        EXPECT_FALSE(Platform::Dll::isLibraryLoaded(wide(declined)));
        // After the four built-in writers.
        const auto& writers = output.instance()->plugins();
        ASSERT_EQ(writers.size(), 5u);
        EXPECT_EQ(writers.back()->name, L"Test Output");
    }
    EXPECT_FALSE(Platform::Dll::isLibraryLoaded(wide(trusted)));
}

class ScriptModules : public PluginHost {
protected:
    void SetUp() override
    {
        PluginHost::SetUp();
        place("testmodule.mod2", expanded(L"%Script%"), "testmodule.mod2");
        place("testmodule.mod2", expanded(L"%Script%") / "sub", "testmodule.mod2");
        modulesService.emplace();
        engine = &scripts.engine(engineName);
        L = engine->createLuaState();
    }
    void TearDown() override
    {
        engine->releaseLuaState();
        modulesService.reset();
        PluginHost::TearDown();
        fs::remove_all(expanded(L"%Script%") / "sub");
    }
    std::string run(const std::string& text) { return ::Test::runChunk(*engine, L, text); }
    double number(const std::string& expression) { return ::Test::numberOf(*engine, L, expression); }

    // The calls a script makes into the test module, on the engine under
    // test.
    void expectModuleCalls();

    const char* engineName = "lua";
    ::Test::ScriptServiceScope scripts;
    std::optional<System::Singleton<Plugin::ScriptModuleService>> modulesService;
    Plugin::LuaBase* engine = nullptr;
    lua_State* L = nullptr;
};

void ScriptModules::expectModuleCalls()
{
    EXPECT_EQ(number("obj.module('testmodule').sum(1, 2, 39)"), 42);
    EXPECT_EQ(number("(function() local t, n = obj.module('testmodule').shapes(4) "
                     "return #t * 100 + t[1] + t[3] + n end)()"),
              300 + 7 + 9 + 8);
    EXPECT_EQ(number("(function() local s, f, ok = obj.module('testmodule').describe({name = 'box', size = 5}, "
                     "{1, 2, 3}) return (s == 'box' and f.name == 5 and f.size == 3 and ok) and 1 or 0 end)()"),
              1);
    // A module reads a table's fields as the script sees them and its
    // elements raw; an argument that is no table reads as an empty one.
    EXPECT_EQ(number("(function() local s, f = obj.module('testmodule').describe("
                     "setmetatable({}, {__index = {name = 'viaindex', size = 42}}), "
                     "setmetatable({}, {__index = {1, 2, 3}})) "
                     "return (s == 'viaindex' and f.name == 42 and f.size == 0) and 1 or 0 end)()"),
              1);
    for (const char* arguments : {"5, 'text'", "nil, true"}) {
        SCOPED_TRACE(arguments);
        EXPECT_EQ(number(std::string("(function() local s, f = obj.module('testmodule').describe(") + arguments +
                         ") return (s == '(none)' and f.name == 0 and f.size == 0) and 1 or 0 end)()"),
                  1);
    }
    // The error of a metamethod is the script's, raised once the module's
    // function has returned, with none of its frames jumped over.
    EXPECT_NE(run("obj.module('testmodule').describe(setmetatable({}, {__index = function() error('boom') end}))")
                  .find(":1: boom"),
              std::string::npos);
    EXPECT_NE(run("obj.module('testmodule').fail()").find("module says no"), std::string::npos);
    // A module's error text reaches the script as it is, never as a format.
    EXPECT_NE(run("obj.module('testmodule').complain('100%s %d%%')").find("100%s %d%%"), std::string::npos);
    EXPECT_NE(run("obj.module('nothing')").find("module not found"), std::string::npos);
    // A crash inside the module ends the run with the guard's report.
    const std::string crash = ::Test::errorText([&] { run("obj.module('testmodule').crash()"); });
    EXPECT_NE(crash.find("structured exception"), std::string::npos) << crash;
}

TEST_F(ScriptModules, ModuleFunctionsAreCalledFromScripts)
{
    // Asked for both, the one in the sub-folder under its folder's key; the
    // second of one name is refused.
    EXPECT_EQ(std::set<std::wstring>(trust.asked.begin(), trust.asked.end()),
              (std::set<std::wstring>{L"testmodule.mod2", L"sub\\testmodule.mod2"}));
    EXPECT_EQ(Plugin::ScriptModuleService::instance()->size(), 1u);
    expectModuleCalls();
}

class ScriptModulesOnLuaJit : public ScriptModules {
protected:
    ScriptModulesOnLuaJit() { engineName = "luaJIT"; }
};

TEST_F(ScriptModulesOnLuaJit, ModuleFunctionsAreCalledFromScripts) { expectModuleCalls(); }

TEST_F(GeneralPlugins, MenusProjectDataAndModulesSurviveSaveAndLoad)
{
    const fs::path path = place("testgeneral.plx2", expanded(L"%Plugin%"), "testgeneral.plx2");
    System::Singleton<Plugin::CommonPluginService> general;
    Plugin::CommonPluginService& service = *general.instance();
    ASSERT_EQ(service.plugins().size(), 1u);
    EXPECT_EQ(service.plugins()[0]->information, L"General Test 1.0");
    EXPECT_EQ(service.plugins()[0]->name, L"testgeneral");
    ASSERT_EQ(service.importMenus().size(), 1u);
    EXPECT_EQ(std::wstring(service.importMenus()[0].name), L"Test import");
    ASSERT_EQ(service.exportMenus().size(), 1u);
    EXPECT_NE(Plugin::ScriptModuleService::instance()->find(L"testgeneral"), nullptr);

    // The host table closes with the start-up scan.
    // The host's error crosses the plug-in's frames and comes back as the
    // guard's report; its own text is in the log.
    auto late = exported<void (*)()>(path, "TestRegisterLate");
    {
        ::Test::LogLines log;
        const std::string lateError = ::Test::errorText(
            [&] { Plugin::callPluginFunction([&] { late(); }, "late", "Test", L"testgeneral"); });
        EXPECT_NE(lateError.find("late() structured exception"), std::string::npos) << lateError;
        EXPECT_TRUE(log.contains("not register except initialize")) << log.text();
    }
    EXPECT_EQ(service.importMenus().size(), 1u);

    // The menu entry runs in an edit section and keeps data in the project;
    // keys and values that would damage the project file are refused.
    service.importMenuCallback(0);
    EXPECT_EQ(exported<int (*)()>(path, "TestMenuRuns")(), 1);
    EXPECT_EQ(exported<int (*)()>(path, "TestSectionWidth")(), 320);
    EXPECT_FALSE(exported<bool (*)()>(path, "TestRefusedKeyStored")());
    EXPECT_THROW(service.importMenuCallback(1), std::runtime_error);

    // The settings entry gets the owner window and the plug-in's module.
    ASSERT_EQ(service.configMenus().size(), 1u);
    EXPECT_EQ(std::wstring(service.configMenus()[0].name), L"Test settings");
    constexpr PLOMER2_WINDOW owner = 0x5a5a;
    service.configMenuCallback(0, owner);
    EXPECT_EQ(exported<PLOMER2_WINDOW (*)()>(path, "TestConfigParent")(), owner);
    EXPECT_EQ(exported<PLOMER2_MODULE (*)()>(path, "TestConfigModule")(), service.plugins()[0]->moduleHandle());
    EXPECT_THROW(service.configMenuCallback(1, owner), std::runtime_error);

    ::Test::TempDir dir;
    const fs::path project = dir / "with-data.plp2";
    ASSERT_TRUE(edit.instance()->saveProject(wide(project), true));
    const std::string text = ::Test::readFile(project);
    EXPECT_NE(text.find("[plugin.0]\r\nplugin.name=testgeneral\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("saves=1\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("blob=00ab\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("menu=ran\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("a=b"), std::string::npos) << text;

    auto loads = exported<int (*)()>(path, "TestLoads");
    const int loadsBefore = loads();
    edit.instance()->project.pluginData.clear();
    ASSERT_TRUE(edit.instance()->loadProject(wide(project), false, true, false));
    // Once with the emptied store, once with the data read back.
    EXPECT_EQ(loads() - loadsBefore, 2);
    EXPECT_EQ(std::string(exported<const char* (*)()>(path, "TestLastLoaded")()), "1");
    EXPECT_EQ(edit.instance()->project.pluginData[L"testgeneral"][L"menu"], L"ran");
}

TEST_F(GeneralPlugins, ProjectHandlersThatCrashLeaveSavingAndLoadingWhole)
{
    place("crashproject.plx2", expanded(L"%Plugin%"), "crashproject.plx2");
    System::Singleton<Plugin::CommonPluginService> general;
    ASSERT_EQ(general.instance()->plugins().size(), 1u);
    ::Test::TempDir dir;
    const fs::path project = dir / "crashed-handlers.plp2";
    {
        ::Test::LogLines log;
        ASSERT_TRUE(edit.instance()->saveProject(wide(project), true));
        EXPECT_TRUE(log.contains("funcProjectSave() structured exception")) << log.text();
    }
    EXPECT_NE(::Test::readFile(project).find("[scene.0]"), std::string::npos);
    ::Test::LogLines log;
    ASSERT_TRUE(edit.instance()->loadProject(wide(project), false, true, false));
    EXPECT_TRUE(log.contains("funcProjectLoad() structured exception")) << log.text();
    EXPECT_EQ(edit.instance()->currentScene()->width, 320);
}

// The plug-in stores a 4096-byte blob, the texts "41g0" and "7g", and then
// a 4097-byte blob. The oversized blob raises "invalid binary size" out of
// the save handler: nothing of it and nothing after it is kept, and the
// file is written all the same. Opened again, the plug-in reads its 4096
// bytes back exactly; "41g0" read as two bytes fails at the "g" with the
// first byte decoded, and "7g" gives the byte 7.
TEST_F(GeneralPlugins, ProjectDataAtTheBlobLimitAndBadHexTextReadBackAsStored)
{
    constexpr int largest = 4096;
    const fs::path path = place("projectdata.plx2", expanded(L"%Plugin%"), "projectdata.plx2");
    System::Singleton<Plugin::CommonPluginService> general;
    ASSERT_EQ(general.instance()->plugins().size(), 1u);
    ::Test::TempDir dir;
    const fs::path project = dir / "edges.plp2";
    {
        ::Test::LogLines log;
        ASSERT_TRUE(edit.instance()->saveProject(wide(project), true));
        EXPECT_TRUE(log.contains("invalid binary size")) << log.text();
    }
    EXPECT_EQ(exported<int (*)()>(path, "TestAfterRefusal")(), 0);

    std::string hex;
    for (int i = 0; i < largest; ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", unsigned((i * 7 + i / 256) & 0xFF));
        hex += pair;
    }
    const std::string text = ::Test::readFile(project);
    const size_t section = text.find("[plugin.0]\r\nplugin.name=projectdata\r\n");
    ASSERT_NE(section, std::string::npos) << text.substr(0, 2000);
    EXPECT_GT(section, text.find("[scene.0]"));
    EXPECT_NE(text.find("\r\nlargest=" + hex + "\r\n", section), std::string::npos);
    EXPECT_NE(text.find("\r\nbadhex=41g0\r\n", section), std::string::npos);
    EXPECT_NE(text.find("\r\nbadsecond=7g\r\n", section), std::string::npos);
    EXPECT_EQ(text.find("over="), std::string::npos);
    EXPECT_EQ(text.find("after="), std::string::npos);

    edit.instance()->project.pluginData.clear();
    const int loadsBefore = exported<int (*)()>(path, "TestLoads")();
    ::Test::LogLines log;
    ASSERT_TRUE(edit.instance()->loadProject(wide(project), false, true, false));
    EXPECT_EQ(exported<int (*)()>(path, "TestLoads")() - loadsBefore, 2);
    EXPECT_TRUE(exported<bool (*)()>(path, "TestLargestRestored")());
    EXPECT_FALSE(exported<bool (*)()>(path, "TestOverStored")());
    EXPECT_EQ(exported<int (*)()>(path, "TestBadHexResult")(), 0);
    const unsigned char* badHex = exported<const unsigned char* (*)()>(path, "TestBadHexBytes")();
    EXPECT_EQ(badHex[0], 0x41);
    EXPECT_EQ(badHex[1], 0x5a) << "the byte after the bad digit is left alone";
    EXPECT_TRUE(log.contains("Plugin::CommonPlugin::getParamBinary|invalid hex format")) << log.text();
    EXPECT_EQ(exported<int (*)()>(path, "TestBadSecondDigitResult")(), 1);
    EXPECT_EQ(exported<unsigned char (*)()>(path, "TestBadSecondDigitByte")(), 7);
}

TEST_F(GeneralPlugins, FilterTablesOfGeneralPluginsJoinTheFilterPlugins)
{
    place("testgeneral.plx2", expanded(L"%Plugin%"), "testgeneral.plx2");
    System::Singleton<Plugin::FilterPluginService> filters;
    System::Singleton<Plugin::CommonPluginService> general;
    ASSERT_EQ(filters.instance()->plugins().size(), 1u);
    const Plugin::FilterPlugin& plugin = *filters.instance()->plugins()[0];
    EXPECT_EQ(plugin.name, L"General Filter");
    EXPECT_EQ(plugin.information, L"General Filter 1.0");
    EXPECT_EQ(plugin.media, 2);
    EXPECT_EQ(plugin.moduleHandle(), nullptr);
}

TEST_F(GeneralPlugins, EditSectionsAreRefusedOnRenderThreads)
{
    const fs::path path = place("testgeneral.plx2", expanded(L"%Plugin%"), "testgeneral.plx2");
    System::Singleton<Plugin::CommonPluginService> general;
    auto callSection = exported<bool (*)()>(path, "TestCallSection");
    // The main thread waits for this worker: a section sent from it would
    // never run.
    Worker::WorkerThread worker("RenderObjectWorkerVideo");
    worker.refuseMainThreadWaits();
    bool result = true;
    worker.addTask(0, [&] { result = callSection(); });
    worker.waitAllTasks();
    EXPECT_FALSE(result);
    EXPECT_EQ(exported<int (*)()>(path, "TestMenuRuns")(), 0);
}

TEST_F(GeneralPlugins, CrashesInRegistrationAndInSectionsAreCaughtAndTheProgramGoesOn)
{
    place("crashregister.plx2", expanded(L"%Plugin%"), "crashregister.plx2");
    place("crashmenu.plx2", expanded(L"%Plugin%"), "crashmenu.plx2");
    ::Test::LogLines log;
    System::Singleton<Plugin::CommonPluginService> general;
    Plugin::CommonPluginService& service = *general.instance();
    // Both stay listed; only the one that came through registered its menu.
    EXPECT_EQ(service.plugins().size(), 2u);
    ASSERT_EQ(service.importMenus().size(), 1u);
    EXPECT_TRUE(log.contains("(void(*)(HOST_APP_TABLE*))proc() structured exception in "
                             "Plugin::CommonPluginService::registerPlugin() [Code: 0xC0000005"))
        << log.text();

    const std::string error = ::Test::errorText([&] { service.importMenuCallback(0); });
    EXPECT_NE(error.find("callback() structured exception"), std::string::npos) << error;
    EXPECT_NE(error.find("Plugin::CommonPluginService::callEditSection()"), std::string::npos) << error;
    EXPECT_NE(error.find("crashmenu.plx2"), std::string::npos) << error;
    // The section was closed: the next transaction opens.
    EXPECT_NO_THROW(Edit::UpdateSection section(edit.instance()));
    // A crash in a settings entry is caught the same way.
    const std::string configError = ::Test::errorText([&] { service.configMenuCallback(0, 0); });
    EXPECT_NE(configError.find("func() structured exception"), std::string::npos) << configError;
    EXPECT_NE(configError.find("Plugin::CommonPluginService::configMenuCallback()"), std::string::npos)
        << configError;
}

} // namespace
