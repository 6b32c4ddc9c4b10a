#include "plugin/PluginModule.h"

#include "platform/dll/DynamicLibrary.h"
#include "plugin/PluginCall.h"
#include "plugin/PluginLogger.h"
#include "system/Exception.h"
#include "system/Log.h"
#include "system/Strings.h"

namespace Plugin {

namespace {

// The Windows results that the loader's failures stand for.
constexpr int32_t moduleNotFound = static_cast<int32_t>(0x8007007Eu);
constexpr int32_t procNotFound = static_cast<int32_t>(0x8007007Fu);
constexpr int32_t generalFailure = static_cast<int32_t>(0x80004005u);

} // namespace

PluginModule::PluginModule(const std::wstring& path, const char* place) : path_(path), unloadPlace_(place)
{
    System::Log::info(place, L"LoadLibrary: %ls", path.c_str());
    std::string error;
    handle_ = Platform::Dll::loadLibrary(path, error);
    if (!handle_)
        throw System::Exception::hresultError("LoadLibrary", place, moduleNotFound, error.c_str());

    bool initialized = false;
    try {
        if (auto* initializeLogger = reinterpret_cast<void (*)(LOG_HANDLE*)>(findProc("InitializeLogger"))) {
            if (PluginLoggerService* service = PluginLoggerService::instance()) {
                LOG_HANDLE* handle = service->createHandle(path);
                callPluginFunction([&] { initializeLogger(handle); }, "(void (*)(LOG_HANDLE*))initializeLoggerProc",
                                   place, path);
            } else {
                System::Log::warn(place, L"no plugin logger: %ls", path.c_str());
            }
        }
        if (auto* initialize = reinterpret_cast<bool (*)(uint32_t)>(findProc("InitializePlugin"))) {
            const bool result =
                callPluginFunction([&] { return initialize(hostVersion); }, "(bool (*)(DWORD))initializeProc", place, path);
            if (!result)
                throw System::Exception::messageFormat(place, "initialize plugin failed", L"Plugin: %ls", path.c_str());
            initialized = true;
        }
    } catch (...) {
        // A DLL that did not come up is not kept loaded; one that did
        // initialise is told it goes before it is unloaded.
        if (initialized) {
            try {
                unload();
            } catch (...) {
            }
        } else {
            std::string ignored;
            Platform::Dll::freeLibrary(handle_, ignored);
            handle_ = nullptr;
        }
        throw;
    }
}

PluginModule::~PluginModule()
{
    try {
        unload();
    } catch (const std::exception&) {
        // Already logged where it was raised; the unload of this plug-in
        // ends there.
    }
}

void* PluginModule::findProc(const char* name) const { return Platform::Dll::getOwnProcAddress(handle_, name); }

void* PluginModule::requireProc(const char* name, const char* place) const
{
    void* proc = findProc(name);
    if (!proc) {
        const std::string text = System::String::formatNarrow("%s: %s", name, System::toUtf8(path_).c_str());
        throw System::Exception::hresultError("GetProcAddress", place, procNotFound, text.c_str());
    }
    return proc;
}

void PluginModule::unload()
{
    if (!handle_)
        return;
    void* handle = handle_;
    if (auto* uninitialize = reinterpret_cast<void (*)()>(findProc("UninitializePlugin"))) {
        try {
            callUninitializeFunction(uninitialize, unloadPlace_);
        } catch (...) {
            // A plug-in that crashed on its way out may still have work of
            // its own running in its code: it stays mapped, and forgotten.
            handle_ = nullptr;
            throw;
        }
    }
    handle_ = nullptr;
    std::string error;
    if (!Platform::Dll::freeLibrary(handle, error))
        throw System::Exception::hresultError("FreeLibrary", unloadPlace_, generalFailure, error.c_str());
}

std::wstring PluginModule::fileName() const
{
    const size_t cut = path_.find_last_of(L"/\\");
    return cut == std::wstring::npos ? path_ : path_.substr(cut + 1);
}

} // namespace Plugin
