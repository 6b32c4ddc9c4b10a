#include "fuzz/FileHarnesses.h"
#include "fuzz/HarnessSupport.h"

#include "edit/ProjectEffects.h"

#include "edit/EditService.h"
#include "edit/LayerObjectManager.h"
#include "edit/ObjectList.h"
#include "edit/Project.h"
#include "edit/ProjectConvert.h"
#include "edit/Scene.h"
#include "effect/EffectService.h"
#include "effect/builtin/BuiltinCatalogue.h"
#include "effect/script/ScriptRegistry.h"
#include "media/Direct2DService.h"
#include "media/Direct3DService.h"
#include "media/ImageService.h"
#include "plugin/PluginValues.h"
#include "plugin/WindowsImageReader.h"
#include "plugin/lua/LuaLiteral.h"
#include "resource/ResourceService.h"
#include "setting/SettingService.h"
#include "system/File.h"
#include "system/FileName.h"
#include "system/GlobalSetting.h"
#include "system/IniFile.h"
#include "system/Singleton.h"
#include "system/Strings.h"
#include "translate/TranslateService.h"
#include "undo/UndoService.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Fuzz {

namespace {

// The services the editor's files are read against, made once per process
// and kept for every input: a registry of effects with every item kind, the
// undo and edit services, the global settings and the image service.
struct EditWorld {
    ProjectTest::Registry registry;
    System::Singleton<Undo::UndoService> undo;
    System::Singleton<Edit::EditService> edit;
    System::Singleton<System::GlobalSetting> settings;
    System::Singleton<Media::ImageService> images;
};

EditWorld& world()
{
    static EditWorld made;
    return made;
}

// The registry of the running program, registered as start-up registers
// it: the movements, every built-in effect (whose shaders are made on the
// software device, and whose fonts and figures come from the services that
// start-up makes first) and the scripts of the program folder; with the
// services a project is read against. Made
// once per process and never destroyed: at exit the software driver may go
// before the pipelines it made. Never in one process with the test registry
// of world(): the first registry made is the one every reader uses.
struct StartUpWorld {
    StartUpWorld()
    {
        Effect::EffectService::setBuiltinRegistration(&Effect::registerBuiltinEffects);
        Effect::installScriptRegistration();
        registry = std::make_unique<Effect::EffectService>();
        Effect::EffectService::setBuiltinRegistration(nullptr);
        undo = std::make_unique<System::Singleton<Undo::UndoService>>();
        edit = std::make_unique<System::Singleton<Edit::EditService>>();
    }
    // In the order of start-up.
    bool softwareDevice = setenv("PLOMER2_GPU_DEVICE", "software", 0) == 0;
    System::Singleton<Setting::SettingService> settings;
    System::Singleton<Media::ImageService> images;
    System::Singleton<Media::Direct2DService> direct2d;
    System::Singleton<Media::Direct3DService> direct3d;
    System::Singleton<Resource::ResourceService> resources;
    std::unique_ptr<Effect::EffectService> registry;
    std::unique_ptr<System::Singleton<Undo::UndoService>> undo;
    std::unique_ptr<System::Singleton<Edit::EditService>> edit;
};

std::string_view textOf(const uint8_t* data, size_t size)
{
    return {reinterpret_cast<const char*>(data), size};
}

} // namespace

void runProject(const uint8_t* data, size_t size)
{
    world();
    const std::wstring path = writeInput(data, size, "input.plp2");
    guarded([&] {
        Edit::Project project;
        project.loadProjectFile(path);
        // What was kept is written again and read back.
        const std::wstring again = (scratchFolder() / "again.plp2").wstring();
        project.saveProjectFile(again);
        Edit::Project reread;
        reread.loadProjectFile(again);
    });
}

void makeStartUpWorld()
{
    static StartUpWorld* made = new StartUpWorld();
    (void)made;
}

void runProjectRoundTrip(const uint8_t* data, size_t size)
{
    makeStartUpWorld();
    const std::wstring path = writeInput(data, size, "roundtrip.plp2");
    Edit::Project project;
    try {
        project.loadProjectFile(path);
    } catch (const std::exception&) {
        return; // refused: nothing to save
    }
    // Whatever was loaded is saved; that file reads back whole and, saved
    // again, gives the same bytes: a project reopens as itself.
    const std::filesystem::path first = scratchFolder() / "first.plp2";
    const std::filesystem::path second = scratchFolder() / "second.plp2";
    project.saveProjectFile(first.wstring());
    Edit::Project reread;
    bool whole = false;
    try {
        whole = reread.loadProjectFile(first.wstring());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    require(whole, "a saved project reads back whole");
    reread.saveProjectFile(second.wstring());
    std::string firstBytes;
    std::string secondBytes;
    System::File::loadBytes(first.wstring(), firstBytes);
    System::File::loadBytes(second.wstring(), secondBytes);
    if (firstBytes != secondBytes)
        std::fprintf(stderr, "first save:\n%s\nsecond save:\n%s\n", firstBytes.c_str(), secondBytes.c_str());
    require(firstBytes == secondBytes, "two successive saves of a loaded project are the same bytes");
}

void runScene(const uint8_t* data, size_t size)
{
    world();
    const std::wstring path = writeInput(data, size, "input.scene");
    guarded([&] {
        Edit::Project project;
        const Edit::ScenePtr scene = project.getScene(project.getFreeSceneId());
        project.loadSceneFile(path, scene);
        project.saveSceneFile((scratchFolder() / "again.scene").wstring(), scene);
    });
}

void runAlias(const uint8_t* data, size_t size)
{
    world();
    System::IniFile file;
    guarded([&] { file.loadMemory(textOf(data, size)); });
    constexpr int layer = 2;
    constexpr int start = 10;
    constexpr int defaultLast = 300;
    // A single-object alias placed past what is in its way, and where it
    // must not overlap; an effect alias; a multi-object alias.
    Edit::Project project;
    const Edit::ScenePtr scene = project.getScene(0);
    for (bool place : {true, false})
        guarded([&] { Edit::LayerObjectManager::loadObjectAliasFile(*scene, file, layer, start, defaultLast, place); });
    guarded([&] { Edit::LayerObjectManager::loadObjectAliasFileEffect(*scene, file, layer + 1, start, defaultLast); });
    guarded([&] {
        Edit::ObjectList list = Edit::ObjectList::loadObjectAliasFile(file);
        list.calcRange();
    });
}

void runLegacyObject(const uint8_t* data, size_t size)
{
    world();
    const std::wstring path = writeInput(data, size, "input.gvo");
    guarded([&] {
        Edit::Project project;
        const Edit::ScenePtr scene = project.getScene(project.getFreeSceneId());
        Edit::ProjectConvert::loadSceneFromGvo(scene, path);
        project.saveSceneFile((scratchFolder() / "legacy.scene").wstring(), scene);
    });
}

void runLanguage(const uint8_t* data, size_t size)
{
    world();
    const std::filesystem::path folder(System::toUtf8(System::FileName::makeExpandedPath(L"%Language%")));
    std::filesystem::create_directories(folder);
    writeInputFile(folder / "fuzz.pll2", data, size);
    guarded([&] {
        System::Singleton<Translate::TranslateService> scope;
        Translate::TranslateService& service = *System::Singleton<Translate::TranslateService>::instance();
        service.setLanguage(L"fuzz");
        service.loadLanguage();
        for (Translate::TranslateMap map : {Translate::TranslateMap::Effect, Translate::TranslateMap::Message,
                                            Translate::TranslateMap::Menu, Translate::TranslateMap::Dialog,
                                            Translate::TranslateMap::Name})
            for (const wchar_t* source : {L"図形", L"保存しますか？\nはい", L""})
                service.translateText(map, source);
        service.getLanguageList();
    });
}

void runPng(const uint8_t* data, size_t size)
{
    world();
    openAndRead<Plugin::WindowsImageReader>(data, size, "input.png");
}

void runJpeg(const uint8_t* data, size_t size)
{
    world();
    openAndRead<Plugin::WindowsImageReader>(data, size, "input.jpg");
}

void runScriptValues(const uint8_t* data, size_t size)
{
    const std::string_view text = textOf(data, size);
    // A quoted text reads back as one string literal, unchanged.
    const std::string quoted = Plugin::quoteLuaString(text);
    const std::optional<std::string> requoted = Plugin::canonicalLuaLiteral(quoted);
    require(requoted && *requoted == quoted, "a quoted text is its own canonical literal");
    // What is accepted is written in a form that reads back as itself.
    if (const std::optional<std::string> literal = Plugin::canonicalLuaLiteral(text)) {
        const std::optional<std::string> again = Plugin::canonicalLuaLiteral(*literal);
        require(again && *again == *literal, "a canonical literal reads back as itself");
    }
    const std::string numbers = Plugin::canonicalNumberList(text);
    require(Plugin::canonicalNumberList(numbers) == numbers, "a canonical number list reads back as itself");
}

void runPluginValues(const uint8_t* data, size_t size)
{
    // The bytes as the wide texts and lists of a plug-in's table, ended as
    // a plug-in must end them.
    std::vector<wchar_t> wide(size / sizeof(wchar_t) + 2, L'\0');
    std::memcpy(wide.data(), data, size / sizeof(wchar_t) * sizeof(wchar_t));
    Plugin::PluginValues::textOf(wide.data());
    const std::wstring list = Plugin::PluginValues::filterListOf(wide.data());
    require(list.size() <= wide.size(), "a filter list stays inside its table");
    uint32_t code = 0;
    std::memcpy(&code, data, std::min(size, sizeof(code)));
    Plugin::PluginValues::imageFormatOfFourCC(code);
}

} // namespace Fuzz
