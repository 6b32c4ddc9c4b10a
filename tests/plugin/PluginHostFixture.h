#pragma once

// The trust list and the plug-in folders of one test, with answers to the
// trust question given by the test: plug-ins put there are removed again,
// and the trust list starts empty.
#include "edit/EditService.h"
#include "edit/Scene.h"
#include "event/EventService.h"
#include "platform/dll/DynamicLibrary.h"
#include "plugin/InputService.h"
#include "plugin/ScriptModuleService.h"
#include "setting/SettingService.h"
#include "undo/UndoService.h"
#include "plugin/ModuleService.h"
#include "plugin/PluginLogger.h"
#include "system/FileName.h"
#include "system/Singleton.h"
#include "system/Strings.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace PluginTest {

namespace fs = std::filesystem;

inline fs::path built(const std::string& file) { return fs::path(TEST_PLUGIN_FOLDER) / file; }
inline fs::path expanded(const wchar_t* path) { return fs::path(System::toUtf8(System::FileName::makeExpandedPath(path))); }
inline std::wstring wide(const fs::path& path) { return System::fromUtf8(path.string()); }

// Answers every trust question the same way and records the keys.
struct TrustAnswers : Plugin::ModuleDialogLink {
    bool answer = true;
    // Keys answered no whatever `answer` says.
    std::set<std::wstring> declined;
    std::vector<std::wstring> asked;
    std::vector<Plugin::TrustQuestion> questions;
    bool confirmTrust(const Plugin::TrustQuestion& question) override
    {
        asked.push_back(question.key);
        questions.push_back(question);
        return answer && !declined.contains(question.key);
    }
    void showExceptionBox(const std::exception&) override {}
    bool saveRestartProject(const std::wstring&) override { return false; }
    void postQuit() override {}
    UnexplainedEndAnswer askAfterUnexplainedEnds(const std::wstring& text, bool plugins) override
    {
        unexplainedEnds.push_back(text);
        unexplainedWithPlugins.push_back(plugins);
        return unexplainedAnswer;
    }
    UnexplainedEndAnswer unexplainedAnswer = UnexplainedEndAnswer::OffThisStart;
    std::vector<std::wstring> unexplainedEnds;
    std::vector<bool> unexplainedWithPlugins;
};

// The trust list and the plug-in folders while the object lives, for any
// fixture: plug-ins put there are removed again, and the trust list starts
// empty.
class TrustedPluginFolders {
protected:
    TrustedPluginFolders()
    {
        fs::remove(expanded(L"%AppData%/module.ini"));
        fs::create_directories(expanded(L"%Plugin%"));
        fs::create_directories(expanded(L"%Script%"));
        modules.instance()->setDialogLink(&trust);
        modules.instance()->loadTrustList();
    }
    ~TrustedPluginFolders()
    {
        modules.instance()->setDialogLink(nullptr);
        std::error_code ignored;
        for (const fs::path& file : placed)
            fs::remove(file, ignored);
        fs::remove(expanded(L"%AppData%/module.ini"), ignored);
    }
    TrustedPluginFolders(const TrustedPluginFolders&) = delete;
    TrustedPluginFolders& operator=(const TrustedPluginFolders&) = delete;

    // Copies a built plug-in into a folder under a name of its own.
    fs::path place(const std::string& file, const fs::path& folder, const std::string& name)
    {
        fs::create_directories(folder);
        const fs::path target = folder / name;
        fs::copy_file(built(file), target, fs::copy_options::overwrite_existing);
        placed.push_back(target);
        return target;
    }
    // An export of a loaded plug-in, looked up without loading anything.
    template <typename T>
    static T exported(const fs::path& path, const char* name)
    {
        EXPECT_TRUE(Platform::Dll::isLibraryLoaded(wide(path))) << path;
        std::string error;
        void* library = Platform::Dll::loadLibrary(wide(path), error);
        T proc = reinterpret_cast<T>(Platform::Dll::getProcAddress(library, name));
        Platform::Dll::freeLibrary(library, error);
        return proc;
    }

    System::Singleton<Plugin::ModuleService> modules;
    System::Singleton<Plugin::PluginLoggerService> loggers;
    TrustAnswers trust;
    std::vector<fs::path> placed;
};

// A test of plug-ins in the data folder's plug-in and script folders.
class PluginHost : public ::testing::Test, protected TrustedPluginFolders {};

// The services general plug-ins reach, with the data folder's plug-ins.
class GeneralPlugins : public PluginHost {
protected:
    void SetUp() override
    {
        PluginHost::SetUp();
        edit.instance()->currentScene()->width = 320;
    }
    // The event service carries the project handlers.
    int argc = 1;
    char name[8] = "test";
    char* argv[1] = {name};
    QCoreApplication app{argc, argv};
    System::Singleton<Event::EventService> events;
    System::Singleton<Setting::SettingService> settings;
    System::Singleton<Undo::UndoService> undo;
    System::Singleton<Edit::EditService> edit;
    System::Singleton<Plugin::InputService> input;
    System::Singleton<Plugin::ScriptModuleService> scriptModules;
};

} // namespace PluginTest
