#include "main/Application.h"

#include "cache/CacheService.h"
#include "control/ExplorerControl.h"
#include "component/ExplorerComponent.h"
#include "component/EditTimelinePoint.h"
#include "component/LayerSettingComponent.h"
#include "component/LogComponent.h"
#include "component/ObjectListComponent.h"
#include "component/PluginWindowClient.h"
#include "component/SceneListComponent.h"
#include "component/StatusComponent.h"
#include "cache/ServiceBindings.h"
#include "component/EditComponent.h"
#include "component/EffectColorSettingComponent.h"
#include "component/EffectTextSettingComponent.h"
#include "component/EffectTimeSettingComponent.h"
#include "component/MouseKeyWatch.h"
#include "component/PreviewEditComponent.h"
#include "component/SettingComponent.h"
#include "dialog/EffectPresetDialog.h"
#include "dialog/MessageBox.h"
#include "dialog/OutputWindowDialogs.h"
#include "dialog/WindowLinks.h"
#include "main/GuardedApplication.h"
#include "main/Restart.h"
#include "main/ScopeStack.h"
#include "menu/bar/MainMenus.h"
#include "edit/ApplicationState.h"
#include "edit/DialogText.h"
#include "edit/EditErrors.h"
#include "edit/EditService.h"
#include "effect/EffectService.h"
#include "effect/ScriptRegistrationLink.h"
#include "effect/builtin/BuiltinCatalogue.h"
#include "event/EventService.h"
#include "media/Direct2DService.h"
#include "media/Direct3DService.h"
#include "media/ImageBuffer.h"
#include "media/ImageService.h"
#include "media/XAudio2Service.h"
#include "platform/process/Memory.h"
#include "platform/process/Recovery.h"
#include "platform/sync/ShutdownDeadline.h"
#include "plugin/CommonPluginService.h"
#include "plugin/FilterPluginService.h"
#include "plugin/InputService.h"
#include "plugin/ModuleService.h"
#include "plugin/OutputService.h"
#include "plugin/PluginLogger.h"
#include "plugin/ScriptModuleService.h"
#include "plugin/ScriptService.h"
#include "plugin/lua/ScriptStartUp.h"
#include "render/RenderService.h"
#include "resource/ResourceService.h"
#include "setting/SettingService.h"
#include "system/Clipboard.h"
#include "system/DataFolders.h"
#include "system/GlobalSetting.h"
#include "system/Log.h"
#include "system/LogService.h"
#include "setting/ThreadPriority.h"
#include "translate/TranslateService.h"
#include "undo/UndoService.h"
#include "window/EventLoopLockWaiter.h"
#include "window/ListBox.h"
#include "window/ProgramIcon.h"
#include "window/SystemTextLanguage.h"
#include "window/ToolTips.h"
#include "window/WindowLinks.h"
#include "window/WindowMouseService.h"
#include "worker/WorkerThread.h"
#include "window/WindowService.h"
#include "window/Shortcut.h"
#include "window/WindowMenu.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace Main {

namespace {

// Media explorers made when style.conf does not say, and at most.
constexpr int defaultExplorerCount = 1;
constexpr int maximumExplorerCount = 16;

struct WindowLinks {
    Dialog::EditDialogs editDialogs;
};

// Keys no control takes run the shortcuts; presses and moves hide the
// tooltip and close the popup list; a shortcut that runs during a press
// ends the press.
void linkDispatchToWindows(ScopeStack& scopes, Window::ShortcutManager* shortcuts)
{
    Window::WindowLinks& links = Window::windowLinks();
    links.dispatchShortcut = [shortcuts](Window::WindowHandle, int32_t key) { return shortcuts->dispatch(key); };
    links.hideTooltipOnMove = [] { Window::ToolTips::hide(); };
    links.hideTooltip = [] { Window::ToolTips::hide(); };
    links.hideTrackingTooltip = [] { Window::ToolTips::hide(); };
    links.showTooltip = [](const std::wstring& text, int32_t x, int32_t y) {
        QPoint at(x, y);
        Window::ToolTips::show(at, text, -1);
    };
    links.popupListOpen = [] { return Window::ListBox::isOpen(); };
    links.closePopupList = [] { Window::ListBox::close(); };
    shortcuts->setPressCanceller([] {
        if (auto* mouse = Window::WindowMouseService::instance()) {
            mouse->cancelPress();
            mouse->currentCursor = mouse->defaultCursor;
            mouse->updateWindowCursor();
        }
    });
    scopes.push([shortcuts] {
        Window::windowLinks() = Window::WindowLinks{};
        shortcuts->setPressCanceller(nullptr);
    });
}

// The panels, each bound to the services that exist by now. The explorers
// are no singletons: start-up owns them, freed in index order.
void openPanels(ScopeStack& scopes)
{
    // The key watch lets a selection made with Ctrl held survive the click
    // that made it.
    static Component::MouseKeyWatch keyWatch;
    auto* edit = Edit::EditService::instance();
    edit->setKeyWatchLink(&keyWatch);
    scopes.push([edit] { edit->setKeyWatchLink(nullptr); });
    scopes.open<Component::EditComponent>();
    scopes.open<Component::StatusComponent>()->updateAll();
    scopes.open<Component::SettingComponent>();
    scopes.open<Component::PreviewEditComponent>();
    scopes.open<Component::EffectColorSettingComponent>();
    scopes.open<Component::EffectTimeSettingComponent>();
    scopes.open<Component::EffectTextSettingComponent>();
    scopes.open<Component::LayerSettingComponent>();
    // The timeline's "レイヤーを設定" shows or reloads the layer settings.
    Component::EditComponent::showLayerSettings = [] { Component::LayerSettingComponent::showForCurrentLayer(); };
    scopes.push([] { Component::EditComponent::showLayerSettings = nullptr; });
    // The general plug-ins read the layer and frame under a point from the
    // timeline.
    static Component::EditTimelinePoint timelinePoint;
    Plugin::CommonPluginService::setTimelinePointLink(&timelinePoint);
    scopes.push([] { Plugin::CommonPluginService::setTimelinePointLink(nullptr); });
    scopes.open<Component::SceneListComponent>();
    scopes.open<Component::ObjectListComponent>();
    auto* settings = System::Singleton<Setting::SettingService>::instance();
    System::IniFile::VALUE& count = settings->layout.value("ExplorerWindowNum");
    if (count.text.empty())
        count.text = std::to_string(defaultExplorerCount);
    const int explorers = std::clamp(count.toInt(defaultExplorerCount), 0, maximumExplorerCount);
    auto panels = std::make_shared<std::vector<std::unique_ptr<Component::ExplorerComponent>>>();
    for (int i = 0; i < explorers; ++i)
        panels->push_back(std::make_unique<Component::ExplorerComponent>(i));
    scopes.push([panels] { panels->clear(); });
    scopes.open<Component::LogComponent>();
}

// Data folders that could not be made (a read-only folder, a full disk):
// the program runs on with the defaults, and the user learns which folder
// keeps nothing.
void tellUnwritableDataFolders()
{
    const std::vector<std::wstring> folders = System::FileName::unwritableDataFolders();
    if (folders.empty())
        return;
    std::wstring text = Edit::translateMessageText(L"次のデータフォルダに書き込めません") + L"\n\n";
    for (const std::wstring& folder : folders)
        text += folder + L"\n";
    text += L"\n" + Edit::translateMessageText(L"既定の設定で続けます。設定やファイルはこのフォルダに保存されません");
    Edit::postError(text);
}

void startUp(ScopeStack& scopes)
{
    scopes.open<Setting::SettingService>();
    Setting::setThreadPriority("MainThreadPriority");
    scopes.open<System::LogService>();
    scopes.open<Translate::TranslateService>();
    // Qt's own dialog texts speak the interface language from the first box on.
    Window::applySystemTextLanguage();
    scopes.push([] { Window::clearSystemTextLanguage(); });
    auto* modules = scopes.open<Plugin::ModuleService>();
    static Dialog::ModuleDialogs moduleDialog;
    modules->setDialogLink(&moduleDialog);
    Plugin::startModules(*modules);
    // Runs after every plug-in and script run time has gone (they are opened
    // later, so closed earlier): dropped files replace no file in use.
    scopes.push([modules] {
        modules->executeInstallPluginScriptFile();
        modules->setDialogLink(nullptr);
    });
    scopes.open<Media::ImageService>();
    scopes.open<Media::Direct2DService>();
    scopes.open<Media::Direct3DService>();
    scopes.open<Media::XAudio2Service>();
    scopes.open<Resource::ResourceService>();
    auto* events = scopes.open<Event::EventService>();
    events->targets().showException = [](const std::exception& e) { Dialog::showExceptionBox(e); };
    events->targets().showError = [](const std::wstring& text) { Dialog::showErrorText(text); };
    tellUnwritableDataFolders();
    // The image is the command's payload, alive while the command runs.
    events->targets().setClipboardImage = [](intptr_t image) {
        const auto& buffer = *reinterpret_cast<const Media::ImageBuffer*>(image);
        System::Clipboard::setImage(
            {buffer.format, buffer.width, buffer.height, buffer.pitch, buffer.pixels.data()});
    };
    System::Clipboard::setFailureDisplay([](const std::exception& e) { Dialog::showExceptionBox(e); });

    // The main window opens at its saved placement; after a crash or for a
    // restart the window service leaves it to the process exit.
    scopes.open<Window::WindowMouseService>();
    auto* window = scopes.open<Window::WindowService>();
    window->footer().setStatus(L"起動中...");
    events->targets().updateLayout = [] {
        if (auto* service = Window::WindowService::instance())
            service->updateLayout();
    };
    scopes.push([events] { events->targets().updateLayout = nullptr; });
    auto* shortcuts = scopes.open<Window::ShortcutManager>();
    linkDispatchToWindows(scopes, shortcuts);
    auto* menuBar = scopes.open<Window::WindowMenuManager>();
    menuBar->setWindowMenu(window->mainFrame());
    // A rebuilt bar (a language change) may change the texts the panels and
    // the bar show: the windows are laid out again after it.
    menuBar->setRelayout([] {
        if (auto* service = Window::WindowService::instance())
            service->updateLayout();
    });
    if (auto* translate = System::Singleton<Translate::TranslateService>::instance()) {
        translate->targets().rebuildInterface = [menuBar] {
            Window::applySystemTextLanguage();
            menuBar->rebuild();
        };
        // The confirmation of a language file registered (dropped on the
        // preview) opens over the main window.
        translate->targets().showInformation = [](const std::wstring& text, const std::wstring& caption) {
            Dialog::showInformation(text, caption);
        };
        scopes.push([translate] {
            translate->targets().rebuildInterface = nullptr;
            translate->targets().showInformation = nullptr;
        });
    }

    scopes.open<Plugin::PluginLoggerService>();
    scopes.open<Plugin::InputService>();
    auto* output = scopes.open<Plugin::OutputService>();
    static Dialog::OutputWindowDialogs outputDialogs;
    output->setWindowLink(&outputDialogs);
    scopes.push([output] { output->setWindowLink(nullptr); });
    events->targets().outputFileEnd = [] {
        if (auto* output = Plugin::OutputService::instance())
            output->outputFileEnd();
    };
    Plugin::startScripts(*scopes.open<Plugin::ScriptService>());
    scopes.open<Plugin::FilterPluginService>();
    scopes.open<Plugin::ScriptModuleService>();
    // Last of the plug-ins: general plug-ins may register any other kind,
    // and windows shown as panels.
    Plugin::CommonPluginService::setWindowClientFactory([](const std::wstring& name, PLOMER2_WINDOW handle) {
        return std::static_pointer_cast<void>(std::make_shared<Component::PluginWindowClient>(name, handle));
    });
    scopes.push([] { Plugin::CommonPluginService::setWindowClientFactory(nullptr); });
    scopes.open<Plugin::CommonPluginService>();
    scopes.open<Cache::CacheService>();
    Effect::EffectService::setBuiltinRegistration(&Effect::registerBuiltinEffects);
    Effect::EffectService::setFilterPluginRegistration(&Plugin::FilterPluginService::registerEffects);
    scopes.open<Effect::EffectService>();
    scopes.open<Undo::UndoService>();
    auto* edit = scopes.open<Edit::EditService>();
    edit->setStatusLink(&window->statusLink);
    scopes.push([edit] { edit->setStatusLink(nullptr); });
    Plugin::linkProjectScripts(*edit);
    scopes.push([edit] { Plugin::unlinkProjectScripts(*edit); });
    // The questions and dialogs of the commands and of the trust list; from
    // here on the engine's headless answers no longer apply.
    auto links = std::make_shared<WindowLinks>();
    edit->setDialogLink(&links->editDialogs);
    edit->commandLinks.dialog = &links->editDialogs;
    scopes.push([edit, links] {
        edit->setDialogLink(nullptr);
        edit->commandLinks.dialog = nullptr;
    });
    // The cache clearing command reads the script files again.
    static Effect::ScriptReloadLink scriptReload;
    edit->commandLinks.scriptEffects = &scriptReload;
    scopes.push([edit] { edit->commandLinks.scriptEffects = nullptr; });
    static Dialog::EffectPresetWindows presetWindows;
    Effect::setEffectPresetLink(&presetWindows);
    scopes.push([] { Effect::setEffectPresetLink(nullptr); });
    auto* render = scopes.open<Render::RenderService>();
    render->player.setWindowLink(&window->statusLink);
    scopes.push([render] { render->player.setWindowLink(nullptr); });
    // The caches and the input service answer the edit commands, the video
    // worker's frame start and the waveform builder's idle check from here
    // on; unbound again before the render service goes.
    auto bindings = std::make_shared<Cache::ServiceBindings>(*Cache::CacheService::instance(),
                                                             Plugin::InputService::instance(), edit, render,
                                                             Plugin::OutputService::instance());
    scopes.push([bindings]() mutable { bindings.reset(); });

    openPanels(scopes);
    scopes.open<Menu::MainMenus>();

    // The entries of files no longer found are dropped now, and the new
    // confirmations kept.
    modules->saveTrustList();

    window->updateLayout();
    window->footer().setStatus(L"");
    System::Singleton<Event::EventService>::instance()->notify<Event::EventList::BeforeMainLoop>();
}

// Ends the process at once, without the destructors of the application and
// of static objects: the close has written its files, and what it still had
// to do waits on a thread that does not let go (a long frame's device work,
// a task stuck in a system call), which may still wake inside the objects
// those destructors free. The end is the program's own choice: the next
// start counts it as a normal end, not as one that went unexplained.
[[noreturn]] void endWithoutWaiting(const char* reason)
{
    System::Log::warn("Main::run", "%s; the process ends without waiting for it.", reason);
    if (Edit::applicationFlags().restart)
        restartSelf();
    std::fflush(nullptr);
    Platform::Process::endProcessByChoice(EXIT_SUCCESS);
}

// The close waits at most the stop limit, all its waits together: a wait on
// what another thread holds (the device, the edit lock, the Lua lock, the 2D
// drawing lock, a worker's end) that reaches it ends the process at once.
// So the files are written first, before anything that can wait; then the
// threads stop, each frame at its next filter; then every scope closes in
// reverse order.
// The close's deadline begins and the settings are written, once a run:
// from the close itself, or earlier from a transaction that still waits for
// a long frame when the main loop is asked to end.
void beginClose()
{
    if (Platform::Sync::ShutdownDeadline::forCurrentThread())
        return;
    Platform::Sync::ShutdownDeadline::begin(Worker::WorkerThread::processStopWaitLimit(), [](const char* what) {
        const std::string reason = std::string("the close ran out of time waiting for ") + what;
        endWithoutWaiting(reason.c_str());
    });
    System::GlobalSetting::saveNow();
}

void shutDown(ScopeStack& scopes)
{
    beginClose();
    // The listeners after the main loop write the project kept for the next
    // start.
    if (auto* events = System::Singleton<Event::EventService>::instance())
        events->notify<Event::EventList::AfterMainLoop>();
    // A long frame, an export's too, winds down (at its next filter) while
    // the preloading threads stop.
    auto* render = System::Singleton<Render::RenderService>::instance();
    auto* output = Plugin::OutputService::instance();
    if (render)
        render->requestStop();
    if (output)
        output->abortForClose();
    // The preloading threads stop before the render threads they feed, and
    // those before the export that waits for them; all of them before any
    // panel or service they call goes.
    if (auto* cache = Cache::CacheService::instance())
        cache->stop();
    if (render)
        render->stop();
    if (output)
        output->worker().stop();
    scopes.closeAll();
}

} // namespace

int run(int argc, char** argv)
{
    // The settings carry their own interface scale; Qt's must not apply too.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    Control::ExplorerControl::watchListedFiles();
    Platform::Process::returnLargeBlocksToSystem();
    GuardedApplication app(argc, argv);
    // Dialogs and message boxes show the program's icon as its windows do.
    QApplication::setWindowIcon(Window::programIcon());
    // Qt sets the C locale from the environment; numbers in files and
    // scripts are always written with a point. Scripts compare strings by
    // their bytes, as the run times' own programs do: Lua 5.1 compares
    // with the C library's collation, under which a language's order
    // differs ("a" < "B") and long strings take a hundred times as long.
    std::setlocale(LC_NUMERIC, "C");
    std::setlocale(LC_COLLATE, "C");

    // A transaction of the main thread that meets a frame holding the
    // project waits for it with the windows still painting and answering.
    Window::EventLoopLockWaiter lockWaiter([] { beginClose(); });
    Edit::EditService::setLockWaiter(&lockWaiter);
    ScopeStack scopes;
    try {
        startUp(scopes);
        try {
            Window::WindowService::instance()->processMessage();
        } catch (const std::exception& e) {
            Edit::applicationFlags().crash = true;
            Edit::EditService* edit = Edit::EditService::instance();
            if (edit)
                edit->backupHistory.clearTimer();
            Dialog::showException(e);
            // The exception backup and the recover file, offered at the next
            // start.
            if (edit)
                edit->applicationRecovery();
        }
        shutDown(scopes);
    } catch (const std::exception& e) {
        scopes.closeAll();
        System::Log::error("Dialog::showException", "show exception dialog.\n%s", e.what());
        Dialog::showErrorBox(e.what(), Dialog::applicationExceptionCaption());
    }
    // The close is over: the main thread waits as always again (a test runs
    // the program again in the same process).
    Platform::Sync::ShutdownDeadline::end();
    Edit::EditService::setLockWaiter(nullptr);
    // A worker thread abandoned before the close (stuck in a system call)
    // may still wake inside objects that are gone, and the destructors of
    // the application and of static objects would meet it: with the
    // settings and the project already saved, the process ends here at once.
    if (Worker::WorkerThread::abandonedCount() > 0) {
        const std::string reason =
            std::to_string(Worker::WorkerThread::abandonedCount()) + " worker threads did not stop";
        endWithoutWaiting(reason.c_str());
    }
    if (Edit::applicationFlags().restart)
        restartSelf();
    return 0;
}

} // namespace Main
