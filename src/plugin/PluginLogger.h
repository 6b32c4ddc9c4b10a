#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

extern "C" {

// The logger handed to a plug-in's InitializeLogger: five functions, each
// taking the handle itself and a zero-terminated wide message.
struct LOG_HANDLE {
    void (*log)(LOG_HANDLE* handle, const wchar_t* message);
    void (*info)(LOG_HANDLE* handle, const wchar_t* message);
    void (*warn)(LOG_HANDLE* handle, const wchar_t* message);
    void (*error)(LOG_HANDLE* handle, const wchar_t* message);
    void (*verbose)(LOG_HANDLE* handle, const wchar_t* message);
};

} // extern "C"

static_assert(sizeof(LOG_HANDLE) == 40);
static_assert(offsetof(LOG_HANDLE, info) == 8 && offsetof(LOG_HANDLE, warn) == 16);
static_assert(offsetof(LOG_HANDLE, error) == 24 && offsetof(LOG_HANDLE, verbose) == 32);

namespace Plugin {

// The host object behind a handle: the five functions, then (private to
// the host) the place its lines carry, "Plugin::" and the DLL's file name.
struct PluginLogHandle : LOG_HANDLE {
    explicit PluginLogHandle(const std::wstring& path);
    std::wstring name;
};

// Owns every plug-in's log handle for the whole run, so that a plug-in may
// keep its pointer and log from any thread until this service goes at
// shutdown, after every plug-in. A counted singleton
// (System::Singleton<Plugin::PluginLoggerService>).
class PluginLoggerService {
public:
    PluginLoggerService() = default;
    PluginLoggerService(const PluginLoggerService&) = delete;
    PluginLoggerService& operator=(const PluginLoggerService&) = delete;

    static PluginLoggerService* instance();

    // A new handle for the DLL at `path`, kept until the service goes.
    LOG_HANDLE* createHandle(const std::wstring& path);
    size_t handleCount() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<PluginLogHandle>> handles_;
};

} // namespace Plugin
