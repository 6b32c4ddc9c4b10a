#include "platform/dll/DynamicLibrary.h"

#include "platform/encoding/Utf8.h"

#include <dlfcn.h>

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

bool freeLibrary(void* library, std::string& error)
{
    if (!library)
        return true;
    ::dlerror();
    if (::dlclose(library) != 0) {
        error = lastLoaderError();
        return false;
    }
    return true;
}

} // namespace Platform::Dll
