/*
 * Routes what a plug-in logs through its C function table into the host's log, under a name built
 * from its DLL's path. The callbacks receive only the handle, so they get that name from the host
 * object around it.
 */
#include "plugin/PluginLogger.h"

#include "system/FileName.h"
#include "system/Log.h"
#include "system/Singleton.h"

namespace Plugin {

namespace {

void writeLine(const System::Log::Type& type, LOG_HANDLE* handle, const wchar_t* message)
{
    if (!handle)
        return;
    // Holds only for handles made by createHandle, where the LOG_HANDLE is the base of a
    // PluginLogHandle.
    const auto* self = static_cast<const PluginLogHandle*>(handle);
    System::Log::write(type, self->name.c_str(), message ? message : L"");
}

void logPlugin(LOG_HANDLE* handle, const wchar_t* message) { writeLine(System::Log::PLUGIN, handle, message); }
void logInfo(LOG_HANDLE* handle, const wchar_t* message) { writeLine(System::Log::INFO, handle, message); }
void logWarn(LOG_HANDLE* handle, const wchar_t* message) { writeLine(System::Log::WARN, handle, message); }
void logError(LOG_HANDLE* handle, const wchar_t* message) { writeLine(System::Log::ERROR, handle, message); }
void logVerbose(LOG_HANDLE* handle, const wchar_t* message) { writeLine(System::Log::VERBOSE, handle, message); }

} // namespace

// The functions fill LOG_HANDLE by position, so their order must follow its member order.
PluginLogHandle::PluginLogHandle(const std::wstring& path)
    : LOG_HANDLE{&logPlugin, &logInfo, &logWarn, &logError, &logVerbose},
      name(L"Plugin::" + System::FileName::getFileName(path))
{
}

PluginLoggerService* PluginLoggerService::instance() { return System::Singleton<PluginLoggerService>::instance(); }

LOG_HANDLE* PluginLoggerService::createHandle(const std::wstring& path)
{
    std::lock_guard lock(mutex_);
    // Growth of the vector moves only the owning pointers, so handles given out earlier stay
    // valid.
    handles_.push_back(std::make_unique<PluginLogHandle>(path));
    return handles_.back().get();
}

size_t PluginLoggerService::handleCount() const
{
    std::lock_guard lock(mutex_);
    return handles_.size();
}

} // namespace Plugin
