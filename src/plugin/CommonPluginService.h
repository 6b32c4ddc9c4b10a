#pragma once

#include "plomer2/host.h"
#include "plugin/CommonPlugin.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Edit {
class Object;
class ScriptTextGate;
class UpdateSection;
}

namespace Plugin {

class TimelinePointLink;

// The general plug-ins: loads the trusted "%Plugin%/*.plx2" DLLs, hands
// each the host table during its RegisterPlugin, and keeps what they
// registered (menu entries, project handlers, edit handles) until
// shutdown. Registration is open only during the start-up scan. Runs the
// plug-ins' edit sections on the main thread. A counted singleton
// (System::Singleton<Plugin::CommonPluginService>) made after the script
// modules.
class CommonPluginService {
public:
    struct MenuEntry {
        const wchar_t* name;
        void (*func)(EDIT_SECTION* edit);
    };
    struct ConfigEntry {
        CommonPlugin* plugin;
        const wchar_t* name;
        void (*func)(PLOMER2_WINDOW parent, PLOMER2_MODULE module);
    };
    // A window a plug-in hands over to be shown as a panel.
    struct WindowClientEntry {
        CommonPlugin* plugin;
        std::wstring name;
        PLOMER2_WINDOW window;
    };
    // Makes the panel of a plug-in window; the window side installs it
    // before the service is made. The service keeps what it returns until
    // shutdown, when the panels go first.
    using WindowClientFactory = std::function<std::shared_ptr<void>(const std::wstring& name, PLOMER2_WINDOW window)>;
    static void setWindowClientFactory(WindowClientFactory factory);
    // The timeline window's answer to the layer-and-frame questions of the
    // sections; null clears it.
    static void setTimelinePointLink(TimelinePointLink* link);

    // A handle as the plug-in sees it, and its owner.
    struct EditHandle : PLUGIN_EDIT_HANDLE {
        CommonPlugin* owner = nullptr;
    };

    CommonPluginService();
    // Frees the handles and menus, then unloads the plug-ins.
    ~CommonPluginService();
    CommonPluginService(const CommonPluginService&) = delete;
    CommonPluginService& operator=(const CommonPluginService&) = delete;

    static CommonPluginService* instance();

    // Loads and registers one DLL; failures are shown and nothing stops.
    void registerPlugin(const std::wstring& path);

    // Main thread: runs `func` in one edit section (one undo step).
    void callEditSection(void (*func)(EDIT_SECTION* edit));
    void callEditSectionParam(void* param, void (*func)(void* param, EDIT_SECTION* edit));
    // The menus' entry points.
    void importMenuCallback(size_t index);
    void exportMenuCallback(size_t index);
    // A settings entry, with the window to own its dialogs; a crash inside
    // comes back as the guard's error instead of ending the program.
    void configMenuCallback(size_t index, PLOMER2_WINDOW parent);

    const std::vector<std::shared_ptr<CommonPlugin>>& plugins() const { return plugins_; }
    const std::vector<MenuEntry>& importMenus() const { return importMenus_; }
    const std::vector<MenuEntry>& exportMenus() const { return exportMenus_; }
    const std::vector<MenuEntry>& layerMenus() const { return layerMenus_; }
    const std::vector<MenuEntry>& objectMenus() const { return objectMenus_; }
    const std::vector<ConfigEntry>& configMenus() const { return configMenus_; }
    const std::vector<WindowClientEntry>& windowClients() const { return windowClients_; }
    bool registrationClosed() const { return closed_; }
    // The running section, null outside one.
    Edit::UpdateSection* runningSection() const { return section_; }
    // Where the running section's script text from the plug-in enters the
    // project; asked about once the section is over.
    Edit::ScriptTextGate* runningScriptGate() const { return scriptGate_; }
    // The live object of the running section's scene behind a handle; null
    // for anything else (a removed object, an object of another scene, a
    // stale or made-up pointer).
    std::shared_ptr<Edit::Object> liveObject(const void* handle) const;
    // Whether the object or effect already recorded its undo item in the
    // running section; the first ask records the mark.
    bool markRecorded(const void* objectOrEffect) { return !recorded_.insert(objectOrEffect).second; }
    // The narrow text the section functions hand out, valid until the next.
    const char* keepText(std::string text)
    {
        textBuffer_ = std::move(text);
        return textBuffer_.c_str();
    }
    // The plug-in whose project data PROJECT_FILE acts on now.
    const std::wstring& dataKey() const { return dataKey_; }
    void setDataKey(const std::wstring& key) { dataKey_ = key; }

    HOST_APP_TABLE hostTable{};
    EDIT_SECTION editSection{};
    EDIT_SECTION_INFO editInfo{};
    PROJECT_FILE projectFile{};

private:
    friend struct HostTableFunctions;
    friend struct EditSectionFunctions;
    friend struct ProjectFileFunctions;

    template <typename Call>
    void runSection(const void* code, const char* callText, const char* place, Call&& call);

    std::vector<std::shared_ptr<CommonPlugin>> plugins_;
    std::vector<MenuEntry> importMenus_;
    std::vector<MenuEntry> exportMenus_;
    std::vector<MenuEntry> layerMenus_;
    std::vector<MenuEntry> objectMenus_;
    std::vector<ConfigEntry> configMenus_;
    std::vector<std::unique_ptr<EditHandle>> editHandles_;
    std::vector<WindowClientEntry> windowClients_;
    // The panels made for them, in the same order.
    std::vector<std::shared_ptr<void>> windowPanels_;
    bool closed_ = false;
    std::shared_ptr<CommonPlugin> current_;
    std::wstring currentPath_;
    // The section running now, null outside one.
    Edit::UpdateSection* section_ = nullptr;
    Edit::ScriptTextGate* scriptGate_ = nullptr;
    // The plug-in whose project data PROJECT_FILE acts on.
    std::wstring dataKey_;
    std::wstring nameBuffer_;
    std::set<const void*> recorded_;
    std::string textBuffer_;
};

} // namespace Plugin
