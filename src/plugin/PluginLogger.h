#pragma once

#include "plomer2/common.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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
