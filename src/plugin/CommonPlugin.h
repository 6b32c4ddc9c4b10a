#pragma once

#include "event/EventInstance.h"

#include <memory>
#include <string>

namespace Plugin {

class PluginModule;

// One loaded general plug-in (".plx2"). The project handlers it registers
// are event listeners it owns; they go with it.
class CommonPlugin : public Event::EventInstance {
public:
    explicit CommonPlugin(const std::wstring& path);
    // Removes its listeners, then unloads the DLL; errors are logged.
    ~CommonPlugin();
    CommonPlugin(const CommonPlugin&) = delete;
    CommonPlugin& operator=(const CommonPlugin&) = delete;

    void* findProc(const char* name) const;
    void* requireProc(const char* name, const char* place) const;
    void* moduleHandle() const;

    const std::wstring path;
    // The file name without folder and extension; the plug-in's key in the
    // project data.
    std::wstring name;
    // The file name until the plug-in sets its own text.
    std::wstring information;

private:
    std::unique_ptr<PluginModule> module_;
};

} // namespace Plugin
