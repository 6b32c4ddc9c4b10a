/*
 * Turns a library name in its Windows form into something the loader can open, and fetches entry
 * points with an error text. libraryPath maps the name through systemLibraryName, then prefers a
 * regular file in programFolder over the bare name. findSymbol takes its text for a miss from
 * loaderError.
 */
#include "platform/dll/LibraryLookup.h"

#include "platform/encoding/Utf8.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform::Dll {

std::wstring systemLibraryName(const std::wstring& name)
{
    if (name == L"lua.dll")
        return L"liblua5.1.so.0";
    if (name == L"luaJIT.dll")
        return L"libluajit-5.1.so.2";
    return name;
}

std::wstring programFolder()
{
    char path[4096];
    // readlink() writes no terminating zero, so one byte stays free for it.
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return {};
    path[length] = '\0';
    std::string folder(path);
    const size_t slash = folder.rfind('/');
    if (slash == std::string::npos)
        return {};
    folder.resize(slash);
    return Platform::Encoding::fromUtf8(folder);
}

std::wstring libraryPath(const std::wstring& name)
{
    std::wstring file = systemLibraryName(name);
    for (wchar_t& c : file)
        if (c == L'\\')
            c = L'/';
    // "plugins\a.dll" leaves here as "plugins/a.dll", without a look beside the program.
    if (file.empty() || file.find(L'/') != std::wstring::npos)
        return file;
    const std::wstring folder = programFolder();
    if (!folder.empty()) {
        const std::wstring beside = folder + L"/" + file;
        struct stat status {};
        if (::stat(Platform::Encoding::toUtf8(beside).c_str(), &status) == 0 && S_ISREG(status.st_mode))
            return beside;
    }
    return file;
}

std::string loaderError()
{
    const char* text = ::dlerror();
    return text ? std::string(text) : std::string("unknown error");
}

void* findSymbol(void* library, const char* name, std::string& error)
{
    if (!library || !name) {
        error = "no library";
        return nullptr;
    }
    ::dlerror();
    // The dlerror() call before this drops any older failure, so the text read afterwards belongs
    // to this lookup.
    void* symbol = ::dlsym(library, name);
    if (!symbol)
        error = loaderError();
    return symbol;
}

} // namespace Platform::Dll
