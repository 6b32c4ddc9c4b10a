#pragma once

#include <string>

// Finding the libraries the program names in its Windows form, and their
// entry points with the loader's own description of a miss.
namespace Platform::Dll {

// The file that stands for a library named the program's way: "lua.dll" and
// "luaJIT.dll" are the system's Lua 5.1 and LuaJIT 2.1 libraries
// ("liblua5.1.so.0", "libluajit-5.1.so.2"); any other name stays as it is.
std::wstring systemLibraryName(const std::wstring& name);

// What to open for a bare library name: the file of that (system) name
// beside the program when there is one, so that the program's own folder
// comes before the system folders; otherwise the bare name, which the
// loader looks for in the system's search order. A name with a folder is
// returned unchanged.
std::wstring libraryPath(const std::wstring& name);

// The folder of the running program, without a trailing '/'; empty when it
// cannot be told.
std::wstring programFolder();

// dlsym with the loader's text for a missing symbol in `error`.
void* findSymbol(void* library, const char* name, std::string& error);

// The loader's text of the last failure of this thread, "unknown error"
// when it has none.
std::string loaderError();

} // namespace Platform::Dll
