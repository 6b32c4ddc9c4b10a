#pragma once

// What the export benchmarks share: the services an export uses, made in
// start-up order; an output that renders and reads back every frame and
// frame sound and drops them; the windows of an export, answering the save
// dialog with a chosen path.
#include "cache/CacheService.h"
#include "cache/ServiceBindings.h"
#include "edit/EditService.h"
#include "effect/EffectService.h"
#include "effect/builtin/BuiltinCatalogue.h"
#include "event/EventService.h"
#include "media/Direct2DService.h"
#include "media/Direct3DService.h"
#include "media/ImageService.h"
#include "plugin/AviFileSave.h"
#include "plugin/InputService.h"
#include "plugin/ModuleService.h"
#include "plugin/OutputService.h"
#include "plugin/ScriptService.h"
#include "plugin/lua/ScriptStartUp.h"
#include "render/RenderService.h"
#include "resource/ResourceService.h"
#include "setting/SettingService.h"
#include "system/Singleton.h"
#include "system/Strings.h"
#include "undo/UndoService.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace Bench {

struct ExportServices {
    // The built-in effects a project names, registered by the effect
    // service made below.
    struct BuiltinEffects {
        BuiltinEffects() { Effect::EffectService::setBuiltinRegistration(&Effect::registerBuiltinEffects); }
    } builtinEffects;
    System::Singleton<Setting::SettingService> settings;
    System::Singleton<Plugin::ModuleService> modules;
    // The trust list and the data folders, as the editor starts them: the
    // script files and plug-ins the user trusted load.
    struct ModuleStart {
        explicit ModuleStart(Plugin::ModuleService& service) { Plugin::startModules(service); }
    } moduleStart{*modules.instance()};
    System::Singleton<Media::ImageService> images;
    // The fonts of text objects.
    System::Singleton<Media::Direct2DService> direct2d;
    System::Singleton<Media::Direct3DService> direct3d;
    // The shader lists the GPU images draw with, and the figures.
    System::Singleton<Resource::ResourceService> resources;
    System::Singleton<Event::EventService> events;
    System::Singleton<Plugin::InputService> input;
    System::Singleton<Plugin::OutputService> output;
    // The engine of inline scripts in texts, script objects and script
    // control, started as the editor starts it.
    System::Singleton<Plugin::ScriptService> scripts;
    struct ScriptStart {
        explicit ScriptStart(Plugin::ScriptService& service) { Plugin::startScripts(service); }
    } scriptStart{*scripts.instance()};
    System::Singleton<Cache::CacheService> caches;
    System::Singleton<Effect::EffectService> effects;
    System::Singleton<Undo::UndoService> undo;
    System::Singleton<Edit::EditService> edit;
    System::Singleton<Render::RenderService> render;
    // As in the program: the caches answer the edit commands, the video
    // worker's frame start (the GPU image cache's per-frame budget check)
    // and the exports' start and end (the image cache held small).
    Cache::ServiceBindings bindings{*caches.instance(), input.instance(), edit.instance(), render.instance(),
                                    output.instance()};
};

// The benchmark-only output: every frame and frame sound is rendered, read
// back and dropped. `afterFrame`, when set, is called with the count of
// frames done after each one.
class DiscardFile : public Plugin::OutputFile {
public:
    DiscardFile(Plugin::OutputService& service, std::function<void(int)> afterFrame)
        : OutputFile(L"(discard)", true, service.videoCache(), service.audioCache()), afterFrame_(std::move(afterFrame))
    {
        setVideoPrefetch(Plugin::AviFileSaveFile::VideoPrefetch);
        setAudioPrefetch(Plugin::AviFileSaveFile::AudioPrefetch);
    }
    bool save() override
    {
        for (int i = 0; i < frameCount && !abort.load(std::memory_order_relaxed); ++i) {
            progress.done.store(uint32_t(i), std::memory_order_relaxed);
            progress.total.store(uint32_t(frameCount), std::memory_order_relaxed);
            if (!getVideoFrame(firstFrame + i, 88, 1) || !getFrameAudio(firstFrame + i, 1))
                return false;
            if (afterFrame_)
                afterFrame_(i + 1);
        }
        return true;
    }

private:
    std::function<void(int)> afterFrame_;
};

class DiscardOutput : public Plugin::OutputPlugin {
public:
    explicit DiscardOutput(std::function<void(int)> afterFrame = {}) : afterFrame_(std::move(afterFrame))
    {
        name = L"ベンチ破棄出力";
        flags = FlagVideo | FlagAudio;
    }
    std::shared_ptr<Plugin::OutputFile> createOutputFile(Plugin::OutputService& service) override
    {
        return std::make_shared<DiscardFile>(service, afterFrame_);
    }

private:
    std::function<void(int)> afterFrame_;
};

// The windows of an export: the save dialog answers with the chosen path.
// No person answers, so a refused name ends the export instead of bringing
// the dialog back with the same name.
class BenchWindow : public Plugin::OutputWindowLink {
public:
    explicit BenchWindow(std::wstring path) : path_(std::move(path)) {}
    void setStatus(const std::wstring&, const std::wstring&, float) override {}
    void setInputEnabled(bool) override {}
    void addWaitObject(Sync::Timer&, std::function<void()>) override {}
    void removeWaitObject(Sync::Timer&) override {}
    // What the editor would show in a box (frames whose scripts failed, so
    // that objects are missing from them) goes to the standard error.
    bool showWarning(const std::wstring& text, bool, bool) override
    {
        std::fprintf(stderr, "%s\n", System::toUtf8(text).c_str());
        return true;
    }
    void showError(const std::wstring& text) override { error = text; }
    bool showSaveFileDialog(std::wstring& path, const std::wstring&, const std::wstring&, bool, bool,
                            Plugin::OutputPlugin*) override
    {
        path = path_;
        return true;
    }
    int choosePopupItem(const std::vector<std::wstring>&, int) override { return -1; }
    bool inputInteger(const std::wstring&, const std::wstring&, int&, int, int) override { return false; }
    bool imageSaveSetting(const std::wstring&, int&, int&) override { return false; }
    void showOutputCompleted() override { completed = true; }
    void showOutputFailed(const std::wstring& text) override { error = text; }
    bool playSound(const std::wstring&) override { return true; }

    std::wstring error;
    bool completed = false;

private:
    std::wstring path_;
};

} // namespace Bench
