#pragma once

#include <cstdint>
#include <string>

namespace Plugin {

// The host version handed to InitializePlugin; the project file carries
// the same number.
inline constexpr uint32_t hostVersion = 2002401;

// One loaded plug-in DLL: what every kind's wrapper shares. Construction
// runs the load sequence (load, logger, initialisation); the wrapper then
// asks for its kind's table export. Destruction runs the unload sequence
// (UninitializePlugin under the guard, then the unload).
class PluginModule {
public:
    // `path` is expanded; `place` is the wrapper constructor's qualified
    // name, used in the log line and in every error of the sequence.
    PluginModule(const std::wstring& path, const char* place);
    ~PluginModule();
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    // The place of the unload sequence's errors (the wrapper destructor).
    void setUnloadPlace(const char* place) { unloadPlace_ = place; }

    // An optional export; null when absent.
    void* findProc(const char* name) const;
    // A required export: missing, it raises the "GetProcAddress" error.
    void* requireProc(const char* name, const char* place) const;

    // Runs the unload sequence now; throws the "FreeLibrary" error or the
    // uninitialise report. Afterwards the handle is null.
    void unload();

    void* handle() const { return handle_; }
    const std::wstring& path() const { return path_; }
    // The part of the path after the last separator.
    std::wstring fileName() const;

private:
    void* handle_ = nullptr;
    std::wstring path_;
    const char* unloadPlace_;
};

} // namespace Plugin
