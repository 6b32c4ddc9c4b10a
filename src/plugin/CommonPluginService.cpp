/*
 * Loads the general plug-ins at start-up, lets them register menus, windows, handlers and tables,
 * and later runs their callbacks in edit sections. The constructor fills the function tables,
 * scans the plug-in folder and calls each plug-in's RegisterPlugin with the host table; after the
 * scan that table is closed. Callbacks then come from menus or, through an edit handle and the
 * event service, from any thread. Edit callbacks end in runSection, which opens an update section,
 * lends it to the section functions through section_ and a thread-local pointer, and takes it back
 * when the callback is over.
 */
#include "plugin/CommonPluginService.h"

#include "edit/EditErrors.h"
#include "edit/EditService.h"
#include "edit/LayerObjectList.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "edit/ScriptTextGate.h"
#include "edit/UpdateSection.h"
#include "effect/EffectBase.h"
#include "event/EventService.h"
#include "plugin/CommonEditSection.h"
#include "plugin/FilterPluginService.h"
#include "plugin/PluginValues.h"
#include "plugin/InputService.h"
#include "plugin/ModuleService.h"
#include "plugin/OutputService.h"
#include "plugin/PluginCall.h"
#include "plugin/PluginMessages.h"
#include "plugin/ProjectData.h"
#include "plugin/ScriptModuleService.h"
#include "plugin/TimelinePointLink.h"
#include "platform/dll/FaultGuard.h"
#include "system/Exception.h"
#include "system/File.h"
#include "system/FileName.h"
#include "system/Log.h"
#include "system/Singleton.h"
#include "system/Strings.h"
#include "worker/WorkerThread.h"

#include <algorithm>
#include <cstring>

namespace Plugin {

namespace {

constexpr const char* registerPlace = "Plugin::CommonPluginService::registerPlugin";

// The service, also while its constructor runs the start-up scan (before
// the singleton holds it). Main thread only.
CommonPluginService* running = nullptr;
// The section this thread runs now. The edit lock is not re-entrant: a
// section, or a shared read, asked for from inside a section would wait for
// itself.
thread_local Edit::UpdateSection* sectionOnThisThread = nullptr;
// Installed by the window side at start-up. Main thread only.
CommonPluginService::WindowClientFactory windowClientFactory;
// Not owned. While it is null, the two point functions return false and write nothing.
TimelinePointLink* timelinePointLink = nullptr;

// For functions that a plug-in calls through a plain pointer and that have no object to start
// from. It raises instead of returning null, so they use the result unchecked.
CommonPluginService& service()
{
    CommonPluginService* self = running;
    if (!self)
        throw System::Exception::message("Plugin::CommonPluginService", "no plugin service.");
    return *self;
}


// The module file that holds `code`, for crash reports of sections.
std::wstring moduleOf(const void* code)
{
    // The name arrives as UTF-8 in a fixed buffer and is widened, because runSection also passes
    // it to the script gate as the source of the scripts.
    char module[256];
    Platform::Dll::findModuleName(code, module);
    return System::fromUtf8(module);
}

} // namespace

// The host table: open only while RegisterPlugin runs at start-up.
struct HostTableFunctions {
    // The host table functions pass through here first. It lets them on only while the scan runs
    // and a plug-in is current, so a plug-in that keeps the table and calls it later gets an
    // exception.
    static CommonPluginService& open(const char* place, const char* message = "not register except initialize")
    {
        CommonPluginService& self = service();
        if (self.closed_ || !self.current_)
            throw System::Exception::message(place, message);
        return self;
    }

    static void setPluginInformation(const wchar_t* information)
    {
        // Replaces the file name that the CommonPlugin constructor put there.
        open("Plugin::CommonPluginService::setPluginInformation").current_->information = PluginValues::textOf(information);
    }

    static void registerInputPlugin(INPUT_PLUGIN_TABLE* table)
    {
        // Called for its check alone. The table then goes to the service for its kind, or nowhere
        // when that service does not exist; output and filter tables are handled the same way.
        open("Plugin::CommonPluginService::registerInputPlugin");
        if (InputService* input = InputService::instance())
            input->registerPlugin(table);
    }

    static void registerOutputPlugin(OUTPUT_PLUGIN_TABLE* table)
    {
        open("Plugin::CommonPluginService::registerOutputPlugin");
        if (OutputService* output = OutputService::instance())
            output->registerPlugin(table);
    }

    static void registerFilterPlugin(FILTER_PLUGIN_TABLE* table)
    {
        open("Plugin::CommonPluginService::registerFilterPlugin");
        if (FilterPluginService* filters = FilterPluginService::instance())
            filters->registerPlugin(table);
    }

    static void registerScriptModule(SCRIPT_MODULE_TABLE* table)
    {
        // Here the service itself is needed as well, because a script module is registered
        // together with the path of the plug-in file being loaded.
        CommonPluginService& self = open("Plugin::CommonPluginService::registerScriptModule");
        if (ScriptModuleService* modules = ScriptModuleService::instance())
            modules->registerPlugin(table, self.currentPath_);
    }

    // The position in the list is the index by which the menu callbacks find the entry later, so
    // entries are only appended. The format must take exactly one wide string, the name.
    static void addMenu(std::vector<CommonPluginService::MenuEntry>& list, const char* place, const wchar_t* format,
                        const wchar_t* name, void (*func)(EDIT_SECTION*))
    {
        list.push_back({name, func});
        System::Log::info(place, format, name ? name : L"");
    }

    static void registerImportMenu(const wchar_t* name, void (*func)(EDIT_SECTION*))
    {
        constexpr const char* place = "Plugin::CommonPluginService::registerImportMenu";
        addMenu(open(place).importMenus_, place, L"register import menu [%ls]", name, func);
    }

    static void registerExportMenu(const wchar_t* name, void (*func)(EDIT_SECTION*))
    {
        constexpr const char* place = "Plugin::CommonPluginService::registerExportMenu";
        addMenu(open(place).exportMenus_, place, L"register export menu [%ls]", name, func);
    }

    static void registerLayerMenu(const wchar_t* name, void (*func)(EDIT_SECTION*))
    {
        constexpr const char* place = "Plugin::CommonPluginService::registerLayerMenu";
        addMenu(open(place).layerMenus_, place, L"register layer menu [%ls]", name, func);
    }

    static void registerObjectMenu(const wchar_t* name, void (*func)(EDIT_SECTION*))
    {
        constexpr const char* place = "Plugin::CommonPluginService::registerObjectMenu";
        addMenu(open(place).objectMenus_, place, L"register object menu [%ls]", name, func);
    }

    static void registerConfigMenu(const wchar_t* name, void (*func)(PLOMER2_WINDOW, PLOMER2_MODULE))
    {
        constexpr const char* place = "Plugin::CommonPluginService::registerConfigMenu";
        CommonPluginService& self = open(place);
        // The entry keeps a raw pointer to its plug-in, from which configMenuCallback gets the
        // module handle. Such entries must be gone before the plug-ins are, as the destructor sees
        // to.
        self.configMenus_.push_back({self.current_.get(), name, func});
        System::Log::info(place, L"register config menu [%ls]", name ? name : L"");
    }

    static void registerWindowClient(const wchar_t* name, PLOMER2_WINDOW window)
    {
        constexpr const char* place = "Plugin::CommonPluginService::registerWindowClient";
        CommonPluginService& self = open(place);
        const std::wstring title = PluginValues::textOf(name);
        // Entered before the panel is tried, so the client stays listed even when no panel comes
        // of it.
        self.windowClients_.push_back({self.current_.get(), title, window});
        // A panel that cannot be made is logged; the plug-in registers on.
        try {
            // Without an installed factory, or when it returns null, there is simply no panel to
            // keep.
            if (windowClientFactory)
                if (std::shared_ptr<void> panel = windowClientFactory(title, window))
                    self.windowPanels_.push_back(std::move(panel));
        } catch (const std::exception& e) {
            System::Log::error(place, "%s", e.what());
        }
        System::Log::info(place, L"register window client [%ls]", title.c_str());
    }

    // Defined further down, because it takes the addresses of functions in EditHandleFunctions,
    // which follows this struct.
    static PLUGIN_EDIT_HANDLE* createEditHandle();

    // Registers the function as an event listener owned by the current plug-in, so the plug-in's
    // destructor can remove it by its owner. Load and save differ only in the event and the texts.
    static void registerProjectHandler(void (*func)(PROJECT_FILE*), bool load)
    {
        const char* place = load ? "Plugin::CommonPluginService::registerProjectLoadHandler"
                                 : "Plugin::CommonPluginService::registerProjectSaveHandler";
        CommonPluginService& self = open(place);
        CommonPlugin* plugin = self.current_.get();
        Event::EventService* events = plugin->eventService();
        if (!events)
            return;
        const char* callText = load ? "funcProjectLoad" : "funcProjectSave";
        const char* handlerPlace = load ? "Plugin::CommonPlugin::registerProjectLoadHandler"
                                        : "Plugin::CommonPlugin::registerProjectSaveHandler";
        // The raw plug-in pointer stays good because the listener is removed in that plug-in's
        // destructor. The two text pointers refer to string literals, so copying the pointers is
        // enough.
        auto handler = [plugin, func, callText, handlerPlace] {
            CommonPluginService& owner = service();
            // The projectFile table is shared by the plug-ins, and this key says whose data is
            // meant. It is set before each call because another plug-in may have used the table
            // since.
            owner.dataKey_ = plugin->name;
            callPluginFunction([&] { func(&owner.projectFile); }, callText, handlerPlace, plugin->name);
        };
        if (load)
            events->addListener<Event::EventList::ProjectLoaded>(plugin, handler);
        else
            events->addListener<Event::EventList::ProjectSaved>(plugin, handler);
        System::Log::info(place, load ? L"register project load handler [%ls]" : L"register project save handler [%ls]",
                          plugin->name.c_str());
    }

    static void registerProjectLoadHandler(void (*func)(PROJECT_FILE*)) { registerProjectHandler(func, true); }
    static void registerProjectSaveHandler(void (*func)(PROJECT_FILE*)) { registerProjectHandler(func, false); }
};

// The edit handles: sections on the plug-in's request, from any thread.
struct EditHandleFunctions {
    // Whether this thread may wait for the main thread now: not during an
    // export, and never on a thread the main thread itself waits for.
    static bool maySend()
    {
        // A callback that asks for a section from inside its own gets false here instead of a wait
        // that could not end.
        if (sectionOnThisThread)
            return false;
        if (OutputService* output = OutputService::instance(); output && output->isExporting())
            return false;
        return !Worker::WorkerThread::currentRefusesMainThreadWaits();
    }

    // The function pointer travels as an integer to the target set in the service's constructor,
    // which runs it through runSection. True says that the command was sent; what the callback did
    // is not reported.
    static bool callEditSection(void (*func)(EDIT_SECTION* edit))
    {
        if (!func || !maySend())
            return false;
        Event::EventService* events = System::Singleton<Event::EventService>::instance();
        if (!events)
            return false;
        events->sendCommand(Event::EventCommandType::EditSection, reinterpret_cast<intptr_t>(func));
        return true;
    }

    // A command carries a single integer, so the two values travel as the address of this record.
    struct ParamRecord {
        void* param;
        void (*func)(void* param, EDIT_SECTION* edit);
    };

    static bool callEditSectionParam(void* param, void (*func)(void* param, EDIT_SECTION* edit))
    {
        if (!func || !maySend())
            return false;
        Event::EventService* events = System::Singleton<Event::EventService>::instance();
        if (!events)
            return false;
        // The record lives on this stack frame and only its address is sent, so the command must
        // be finished with it before sendCommand returns. A command that is posted without waiting
        // could not be used here.
        ParamRecord record{param, func};
        events->sendCommand(Event::EventCommandType::EditSectionParam, reinterpret_cast<intptr_t>(&record));
        return true;
    }

    static void fillInfo(const Edit::Scene& scene, EDIT_SECTION_INFO& info)
    {
        info.width = scene.width;
        info.height = scene.height;
        info.rate = scene.videoRate;
        info.scale = scene.videoScale;
        info.sample_rate = scene.audioRate;
        info.cursor_frame = scene.cursorFrame;
        info.cursor_layer = scene.cursorLayer;
        // The two maxima are taken separately and may come from different objects: one ending at
        // 129 on layer 0 and one ending at 80 on layer 3 give last_frame 129 and last_layer 3. A
        // scene without objects gives 0 for both.
        int lastFrame = 0;
        int lastLayer = 0;
        for (size_t layer = 0; layer < scene.layers.size(); ++layer) {
            if (!scene.layers[layer])
                continue;
            for (const auto& object : scene.layers[layer]->objects) {
                lastFrame = std::max(lastFrame, object->end);
                lastLayer = std::max(lastLayer, int(layer));
            }
        }
        info.last_frame = lastFrame;
        info.last_layer = lastLayer;
        info.display_frame = scene.displayFrame;
        info.display_layer = scene.displayLayer;
        info.display_frame_num = scene.displayFrameCount;
        info.display_layer_num = scene.displayLayerCount;
        info.select_start = scene.frameSelectionStart;
        info.select_end = scene.frameSelectionEnd;
        info.tempo_bpm = scene.tempoBpm;
        info.tempo_beat = scene.tempoBeat;
        info.tempo_offset = scene.tempoOffset;
    }

    // Unlike the section calls, this also answers from inside a section, where it reads that
    // section's scene directly instead of opening a read section.
    static void getEditInfo(EDIT_SECTION_INFO* info, int32_t size)
    {
        Edit::EditService* edit = Edit::EditService::instance();
        if (!info || !edit)
            return;
        // Zeroed first, so the plug-in gets zeros and not stray values when there is no scene.
        EDIT_SECTION_INFO copy{};
        if (sectionOnThisThread) {
            if (sectionOnThisThread->scene)
                fillInfo(*sectionOnThisThread->scene, copy);
        } else {
            Edit::ReadSection read(edit);
            if (read.scene)
                fillInfo(*read.scene, copy);
        }
        // The smaller size wins: a plug-in built with a shorter structure gets the fields that
        // fit, and with a longer one the bytes past the end stay as they were.
        const size_t bytes = std::min<size_t>(static_cast<uint32_t>(size), sizeof copy);
        std::memcpy(info, &copy, bytes);
    }
};

PLUGIN_EDIT_HANDLE* HostTableFunctions::createEditHandle()
{
    constexpr const char* place = "Plugin::CommonPluginService::createEditHandle";
    CommonPluginService& self = open(place, "not create except initialize");
    // The service owns the handle and the plug-in gets a bare pointer. The handles are held by
    // unique_ptr, so their addresses do not change when the vector grows.
    auto handle = std::make_unique<CommonPluginService::EditHandle>();
    handle->call_edit_section = &EditHandleFunctions::callEditSection;
    handle->call_edit_section_param = &EditHandleFunctions::callEditSectionParam;
    handle->get_edit_info = &EditHandleFunctions::getEditInfo;
    // getProjectData takes the data key from this plug-in when the handle is passed back.
    handle->owner = self.current_.get();
    self.editHandles_.push_back(std::move(handle));
    System::Log::info(place, L"create edit handle [%ls]", self.currentPath_.c_str());
    return self.editHandles_.back().get();
}

// The functions of a running section. Object handles are checked against
// the objects of the current scene before they are used.
struct EditSectionFunctions {
    // Null outside a running section; the functions below then give their empty answers.
    static Edit::Scene* scene()
    {
        CommonPluginService& self = service();
        return self.section_ && self.section_->scene ? self.section_->scene.get() : nullptr;
    }

    static Edit::ObjectPtr live(OBJECT_PTR handle) { return service().liveObject(handle); }

    // Returns the object at the frame or, if none covers it, the next one after it: with objects
    // at 10 to 20 and 50 to 60, frame 30 finds the second. This relies on the layer's list being
    // in frame order, which the editing functions restore after their changes.
    static OBJECT_PTR findObjectAt(int32_t layer, int32_t frame)
    {
        Edit::Scene* current = scene();
        if (!current || layer < 0 || size_t(layer) >= current->layers.size() || !current->layers[size_t(layer)])
            return nullptr;
        for (const auto& object : current->layers[size_t(layer)]->objects)
            if (object->end >= frame)
                return object.get();
        return nullptr;
    }

    // The name is compared whole, and a ":N" ending is not split off as parseEffectName does. A
    // dead handle or a null name counts as 0.
    static int32_t countEffectsByName(OBJECT_PTR handle, const wchar_t* effect)
    {
        Edit::ObjectPtr object = live(handle);
        if (!object || !effect)
            return 0;
        return int32_t(std::count_if(object->effects.begin(), object->effects.end(), [&](const auto& item) {
            return item && std::wcscmp(item->name, effect) == 0;
        }));
    }

    static OBJECT_LAYER_FRAME getObjectLayerFrame(OBJECT_PTR handle)
    {
        Edit::ObjectPtr object = live(handle);
        if (!object) {
            System::Log::warn("Plugin::CommonEditSection::get_object_layer_frame", "%s", "invalid object handle");
            // A layer of -1 cannot be mistaken for a real answer, since liveObject accepts only
            // objects on layers from 0 up.
            return {-1, -1, 0};
        }
        return {object->layer, object->start, object->end};
    }

    static OBJECT_PTR getFocusedObject()
    {
        Edit::Scene* current = scene();
        return current && current->focusObject ? current->focusObject.get() : nullptr;
    }

    static void setFocusedObject(OBJECT_PTR handle)
    {
        Edit::ObjectPtr object = live(handle);
        Edit::Scene* current = scene();
        // A dead handle leaves the focus where it is, so a null handle does not clear it. Focusing
        // the same object again raises no notification.
        if (!object || !current || current->focusObject == object)
            return;
        current->focusObject = object;
        service().section_->notifyFocusObject = true;
    }

    static PROJECT_FILE* getProjectData(PLUGIN_EDIT_HANDLE* handle)
    {
        CommonPluginService& self = service();
        // The handle is compared by address with the service's own, so an unknown pointer gives
        // null without being read.
        for (const auto& owned : self.editHandles_) {
            if (owned.get() == handle) {
                // The returned table works for this plug-in only until another handle or project
                // handler changes the key.
                self.dataKey_ = owned->owner->name;
                return &self.projectFile;
            }
        }
        return nullptr;
    }

    // Valid indexes run from 0 to getSelectionCount() - 1; others give null.
    static OBJECT_PTR getSelectionObject(int32_t index)
    {
        Edit::Scene* current = scene();
        if (!current || index < 0 || size_t(index) >= current->selection.objects.size())
            return nullptr;
        return current->selection.objects[size_t(index)].get();
    }

    static int32_t getSelectionCount()
    {
        Edit::Scene* current = scene();
        return current ? int32_t(current->selection.objects.size()) : 0;
    }

    static void setCursorPosition(int32_t layer, int32_t frame)
    {
        Edit::Scene* current = scene();
        if (!current)
            return;
        EDIT_SECTION_INFO info{};
        // Filled only for last_frame, which has to be worked out from the objects.
        EditHandleFunctions::fillInfo(*current, info);
        current->cursorLayer = std::clamp(layer, 0, std::max(int(current->layers.size()) - 1, 0));
        // The cursor cannot go past the end of the last object: when that is frame 129, a request
        // for 500 gives 129. In a scene without objects it stays at 0.
        current->cursorFrame = std::clamp(frame, 0, info.last_frame);
        service().section_->notifyCurrentFrame = true;
        service().section_->notifyCurrentLayer = true;
    }

    static void setFrameSelection(int32_t start, int32_t end)
    {
        if (Edit::Scene* current = scene()) {
            current->frameSelectionStart = start;
            current->frameSelectionEnd = end;
        }
    }

    // The text sits in one buffer that the next call for a named object overwrites, so a plug-in
    // must copy it before asking again. An unnamed object gives null, just as a dead handle does.
    static const wchar_t* getObjectName(OBJECT_PTR handle)
    {
        Edit::ObjectPtr object = live(handle);
        if (!object || object->name.empty())
            return nullptr;
        CommonPluginService& self = service();
        self.nameBuffer_ = object->name;
        return self.nameBuffer_.c_str();
    }

    static bool getMediaFileInfo(const wchar_t* file, MEDIA_FILE_INFO* info, int32_t size)
    {
        InputService* input = InputService::instance();
        if (!file || !info || !input)
            return false;
        // Audio is asked for only when the file does not open as video. A file opened as video can
        // still report its sound, which the hasAudio branch below covers.
        std::shared_ptr<InputFile> media = input->getInputFile(file, InputService::TypeVideo);
        if (!media)
            media = input->getInputFile(file, InputService::TypeAudio);
        if (!media)
            return false;
        MEDIA_FILE_INFO result{};
        if (media->hasVideo()) {
            // Media with video reports at least one track, even when its own count is 0.
            result.video_track_num = std::max(media->videoTrackCount, 1);
            result.width = media->width;
            result.height = media->height;
            // A frame lasts scale / rate seconds: 300 frames at rate 30000 and scale 1001 give
            // 1001 * 300 / 30000 = 10.01 seconds. A single frame has no running time, so the total
            // stays 0. The product is computed in double, so it cannot overflow an integer.
            if (media->frameCount >= 2 && media->rate > 0)
                result.total_time = double(media->scale) * media->frameCount / media->rate;
        }
        if (media->hasAudio()) {
            result.audio_track_num = std::max(media->audioTrackCount, 1);
            // The longer of picture and sound counts: 480000 samples at 48000 last 10 seconds, so
            // a video time of 10.01 stays.
            if (media->sampleRate > 0)
                result.total_time = std::max(result.total_time, double(media->audioSampleCount) / media->sampleRate);
        }
        // Limited by the caller's structure size in the same way as getEditInfo.
        std::memcpy(info, &result, std::min<size_t>(static_cast<uint32_t>(size), sizeof result));
        return true;
    }

    // The timeline's layer and frame under the pointer or a screen point:
    // none while no timeline window answers.
    static bool getMousePositionLayerFrame(int32_t* layer, int32_t* frame)
    {
        int32_t l = 0, f = 0;
        const bool inside = timelinePointLink && timelinePointLink->mousePositionLayerFrame(l, f);
        // With a link set, the values are passed on even when it answers false, so only the return
        // value tells whether the point was inside. Without a link the caller's variables keep
        // their old contents.
        storeLayerFrame(timelinePointLink != nullptr, l, f, layer, frame);
        return inside;
    }
    static bool screenPointToLayerFrame(int32_t x, int32_t y, int32_t* layer, int32_t* frame)
    {
        int32_t l = 0, f = 0;
        const bool inside = timelinePointLink && timelinePointLink->screenPointToLayerFrame(x, y, l, f);
        storeLayerFrame(timelinePointLink != nullptr, l, f, layer, frame);
        return inside;
    }
    // Null out-pointers are skipped.
    static void storeLayerFrame(bool answered, int32_t l, int32_t f, int32_t* layer, int32_t* frame)
    {
        if (!answered)
            return;
        if (layer)
            *layer = l;
        if (frame)
            *frame = f;
    }
};

// The order matters. The running pointer comes first, because plug-in code called during the scan
// reaches the service through it. The tables must be filled before a plug-in sees them, and the
// host table is closed only after the last file.
CommonPluginService::CommonPluginService()
{
    running = this;
    // The entries are matched by position, so their order must follow the table's declaration. The
    // import and export menu functions have the same type, and swapping them would compile without
    // a word.
    hostTable = HOST_APP_TABLE{
        &HostTableFunctions::setPluginInformation,  &HostTableFunctions::registerInputPlugin,
        &HostTableFunctions::registerOutputPlugin,  &HostTableFunctions::registerFilterPlugin,
        &HostTableFunctions::registerScriptModule,  &HostTableFunctions::registerImportMenu,
        &HostTableFunctions::registerExportMenu,    &HostTableFunctions::registerWindowClient,
        &HostTableFunctions::createEditHandle,      &HostTableFunctions::registerProjectLoadHandler,
        &HostTableFunctions::registerProjectSaveHandler, &HostTableFunctions::registerLayerMenu,
        &HostTableFunctions::registerObjectMenu,    &HostTableFunctions::registerConfigMenu,
    };
    using E = EditSectionFunctions;
    using C = CommonEditSection;
    // Matched by position as well; setCursorPosition, scrollTimelineTo and setFrameSelection share
    // one type, so the compiler would not notice a swap. The address of editInfo is stored once,
    // and runSection renews what it points to before a callback.
    editSection = EDIT_SECTION{
        &editInfo,
        &C::createObjectFromAlias,
        &E::findObjectAt,
        &E::countEffectsByName,
        &E::getObjectLayerFrame,
        &C::getObjectAliasText,
        &C::getItemValueText,
        &C::setItemValueText,
        &C::moveObjectTo,
        &C::removeObject,
        &E::getFocusedObject,
        &E::setFocusedObject,
        &E::getProjectData,
        &E::getSelectionObject,
        &E::getSelectionCount,
        &E::getMousePositionLayerFrame,
        &E::screenPointToLayerFrame,
        &C::canCreateObjectFromFile,
        &E::getMediaFileInfo,
        &C::createObjectFromMediaFile,
        &C::createObject,
        &E::setCursorPosition,
        &C::scrollTimelineTo,
        &E::setFrameSelection,
        &C::setTempoGrid,
        &E::getObjectName,
        &C::setObjectName,
    };
    projectFile = ProjectData::table();

    if (Event::EventService* events = System::Singleton<Event::EventService>::instance()) {
        // Captures nothing and asks for the service at the time of the call, so a command that
        // arrives when there is no service does nothing.
        events->targets().callEditSection = [](intptr_t func) {
            if (CommonPluginService* self = instance())
                self->callEditSection(reinterpret_cast<void (*)(EDIT_SECTION*)>(func));
        };
        events->targets().callEditSectionParam = [](intptr_t record) {
            auto* params = reinterpret_cast<EditHandleFunctions::ParamRecord*>(record);
            if (CommonPluginService* self = instance())
                self->callEditSectionParam(params->param, params->func);
        };
    }

    ModuleService* trust = ModuleService::instance();
    const std::wstring pattern = System::FileName::makeExpandedPath(L"%Plugin%/*.plx2");
    // Registration is handed to the module service as a callback, so it is up to that service
    // whether and when the plug-in is loaded. Without a module service no plug-in is.
    for (const auto& entry : System::File::findFilesByPattern(pattern))
        if (trust)
            trust->loadPluginFile(entry.path, nullptr, [&] { registerPlugin(entry.path); });
    // From here on open() raises for each host table call.
    closed_ = true;
}

CommonPluginService::~CommonPluginService()
{
    if (Event::EventService* events = System::Singleton<Event::EventService>::instance()) {
        // Taken away first, so that no command can start a section while the lists below are being
        // emptied.
        events->targets().callEditSection = nullptr;
        events->targets().callEditSectionParam = nullptr;
    }
    // The panels write their placements and let go of the plug-ins' windows
    // while the plug-ins are still loaded.
    windowPanels_.clear();
    // The window, handle and config entries hold raw pointers to plug-ins, so these lists are
    // emptied before plugins_.
    windowClients_.clear();
    editHandles_.clear();
    importMenus_.clear();
    exportMenus_.clear();
    layerMenus_.clear();
    objectMenus_.clear();
    configMenus_.clear();
    // Still shares ownership of the plug-in registered last. Without this reset, clearing plugins_
    // would not unload that one.
    current_.reset();
    plugins_.clear();
    // Cleared last, so that service() and instance() still answer while the plug-ins unload.
    running = nullptr;
}

CommonPluginService* CommonPluginService::instance() { return running; }

// Has to be called before the service is constructed, because registerWindowClient uses the
// factory during the scan and no panels are made up for later.
void CommonPluginService::setWindowClientFactory(WindowClientFactory factory)
{
    windowClientFactory = std::move(factory);
}

// The pointer is only borrowed, so the owner must pass null here before the link goes away.
void CommonPluginService::setTimelinePointLink(TimelinePointLink* link)
{
    timelinePointLink = link;
}

// The handle is only compared with the addresses of the scene's objects and never dereferenced, so
// a stale one gives an empty result. An object still in a list but with a negative layer is
// refused as well. The shared pointer returned keeps the object alive while the caller works on
// it, even through its removal.
Edit::ObjectPtr CommonPluginService::liveObject(const void* handle) const
{
    Edit::Scene* current = section_ && section_->scene ? section_->scene.get() : nullptr;
    if (!handle || !current)
        return {};
    for (const auto& layer : current->layers) {
        if (!layer)
            continue;
        for (const auto& object : layer->objects)
            if (object.get() == handle && object->layer >= 0)
                return object;
    }
    return {};
}

// A plug-in that fails to load or register is reported, and the scan goes on with the next file.
void CommonPluginService::registerPlugin(const std::wstring& path)
{
    try {
        auto plugin = std::make_shared<CommonPlugin>(path);
        System::Log::info(registerPlace, L"register common plugin [%ls]", path.c_str());
        // Listed and made current before its own code runs, since open() needs a current plug-in.
        // It stays listed if a later step raises, so the entries it has already made keep a living
        // owner.
        plugins_.push_back(plugin);
        current_ = plugin;
        currentPath_ = path;
        auto* proc = reinterpret_cast<void (*)(HOST_APP_TABLE*)>(plugin->requireProc("RegisterPlugin", registerPlace));
        callPluginFunction([&] { proc(&hostTable); }, "(void(*)(HOST_APP_TABLE*))proc", registerPlace, path);
    } catch (const std::exception& e) {
        Edit::postError(pluginFailure(CommonRegisterFailedText, {}, e));
    }
}

// Opens a section, lends it to the section functions, runs the call and closes the section again,
// then lets the script gate decide. The nested blocks fix this order. Both kinds of edit callback
// and the import and export menus come through here.
template <typename Call>
void CommonPluginService::runSection(const void* code, const char* callText, const char* place, Call&& call)
{
    Edit::EditService* edit = Edit::EditService::instance();
    if (!edit)
        throw System::Exception::message(place, "no edit service.");
    // A command brings nothing but a function address, so the plug-in's module is found from that.
    const std::wstring module = moduleOf(code);
    // Declared outside the block, so that it outlives the section and can decide after it.
    Edit::ScriptTextGate scripts(*edit, {Edit::ScriptTextSource::Plugin, System::FileName::getFileName(module)});
    {
        Edit::UpdateSection section(edit);
        section.beginUndo();
        section_ = &section;
        scriptGate_ = &scripts;
        // Tells maySend and getEditInfo, when the callback calls them on this thread, that the
        // edit lock is already held.
        sectionOnThisThread = &section;
        // Cleared however the call ends, before the section closes.
        struct Running {
            // Locals are destroyed in reverse order, and this one is declared after the section,
            // so the pointers are null before the section's destructor runs. An exception takes
            // the same way out.
            CommonPluginService& service;
            ~Running()
            {
                service.section_ = nullptr;
                service.scriptGate_ = nullptr;
                sectionOnThisThread = nullptr;
            }
        } running{*this};
        // The undo marks hold for one section. Left in place, they would make an object changed in
        // an earlier section look recorded already, and its new change would get no undo record.
        recorded_.clear();
        // A snapshot from the start of the section: what the callback changes does not show in it,
        // whereas getEditInfo reads the scene afresh.
        if (section.scene)
            EditHandleFunctions::fillInfo(*section.scene, editInfo);
        callPluginFunction(call, callText, place, module);
    }
    scripts.decide();
}

void CommonPluginService::callEditSection(void (*func)(EDIT_SECTION* edit))
{
    // The function's address serves twice: to find the module it belongs to and, in the lambda, to
    // be called with the shared section table.
    runSection(reinterpret_cast<const void*>(func), "callback", "Plugin::CommonPluginService::callEditSection",
               [&] { func(&editSection); });
}

void CommonPluginService::callEditSectionParam(void* param, void (*func)(void* param, EDIT_SECTION* edit))
{
    runSection(reinterpret_cast<const void*>(func), "params->callback",
               "Plugin::CommonPluginService::callEditSectionParam", [&] { func(param, &editSection); });
}

// The index follows the order of registration across the plug-ins: if the first registers two
// import menus and the second one, the last has index 2.
void CommonPluginService::importMenuCallback(size_t index)
{
    if (index >= importMenus_.size())
        throw System::Exception::message("Plugin::CommonPluginService::importMenuCallback", "not found import menu.");
    callEditSection(importMenus_[index].func);
}

void CommonPluginService::exportMenuCallback(size_t index)
{
    if (index >= exportMenus_.size())
        throw System::Exception::message("Plugin::CommonPluginService::exportMenuCallback", "not found export menu.");
    callEditSection(exportMenus_[index].func);
}

// Runs outside an edit section: the function gets the parent window and its own module handle, and
// the section functions find no scene meanwhile unless it asks for a section through an edit
// handle.
void CommonPluginService::configMenuCallback(size_t index, PLOMER2_WINDOW parent)
{
    constexpr const char* place = "Plugin::CommonPluginService::configMenuCallback";
    if (index >= configMenus_.size())
        throw System::Exception::message(place, "not found config menu.");
    const ConfigEntry& entry = configMenus_[index];
    // An entry registered without a function is shown no error; choosing it does nothing.
    if (!entry.func)
        return;
    PLOMER2_MODULE module = entry.plugin ? entry.plugin->moduleHandle() : nullptr;
    callPluginFunction([&] { entry.func(parent, module); }, "func", place,
                       entry.plugin ? entry.plugin->name : std::wstring());
}

} // namespace Plugin
