#include "platform/dll/DynamicLibrary.h"

#include "platform/dll/ElfCheck.h"
#include "platform/dll/ModuleFaultRecord.h"

#include "platform/encoding/Utf8.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <cstring>

namespace Platform::Dll {

namespace {

std::string lastLoaderError()
{
    const char* text = ::dlerror();
    return text ? std::string(text) : std::string("unknown error");
}

} // namespace

void* loadLibrary(const std::wstring& path, std::string& error)
{
    std::wstring local = path;
    for (wchar_t& c : local)
        if (c == L'\\')
            c = L'/';
    // A bare name ("liblua5.1.so.0") is searched in the system folders;
    // plug-ins are always named by their full path.
    const std::string narrow = Platform::Encoding::toUtf8(local);
    // The loader opens and maps whatever the path names: a pipe would keep
    // it waiting for a writer for good, a device could answer anything.
    // Only a regular file is loaded (links followed).
    // A file cut short or built for another machine is refused unread by
    // the loader, which would fault on pages past its end.
    struct stat status {};
    if (local.find(L'/') != std::wstring::npos && ::stat(narrow.c_str(), &status) == 0) {
        if (!S_ISREG(status.st_mode)) {
            error = narrow + ": not a regular file";
            return nullptr;
        }
        if (!checkSharedObjectFile(narrow, error))
            return nullptr;
    }
    ::dlerror();
    void* library = ::dlopen(narrow.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        error = lastLoaderError();
    return library;
}

void* getProcAddress(void* library, const char* name)
{
    if (!library || !name)
        return nullptr;
    ::dlerror();
    return ::dlsym(library, name);
}

void* getOwnProcAddress(void* library, const char* name)
{
    void* symbol = getProcAddress(library, name);
    if (!symbol)
        return nullptr;
    struct link_map* map = nullptr;
    Dl_info info{};
    if (::dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || !map || ::dladdr(symbol, &info) == 0 || !info.dli_fname ||
        !map->l_name)
        return nullptr;
    return std::strcmp(info.dli_fname, map->l_name) == 0 ? symbol : nullptr;
}

bool isLibraryLoaded(const std::wstring& path)
{
    std::wstring local = path;
    for (wchar_t& c : local)
        if (c == L'\\')
            c = L'/';
    void* library = ::dlopen(Platform::Encoding::toUtf8(local).c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (!library)
        return false;
    ::dlclose(library);
    return true;
}

bool freeLibrary(void* library, std::string& error)
{
    if (!library)
        return true;
    ::dlerror();
    if (::dlclose(library) != 0) {
        error = lastLoaderError();
        return false;
    }
    // Its addresses may hold another library from now on.
    forgetUnloadedModules();
    return true;
}

} // namespace Platform::Dll
