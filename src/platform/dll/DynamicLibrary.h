#pragma once

#include <string>

// Shared objects loaded at run time: what stands for LoadLibraryW,
// GetProcAddress and FreeLibrary. Libraries are opened with every symbol
// bound at once and kept local, so two plug-ins exporting the same names
// never see each other's functions.
namespace Platform::Dll {

// An opened library; null when the open failed (`error` then holds the
// loader's text).
void* loadLibrary(const std::wstring& path, std::string& error);

// The address of an exported function or object; null when absent.
void* getProcAddress(void* library, const char* name);

// An export defined in the library itself; null when absent or when the
// name only resolves to a library it depends on (a plug-in's entry points
// must be its own code).
void* getOwnProcAddress(void* library, const char* name);

// Whether the library at `path` is mapped into the process now; never
// loads it.
bool isLibraryLoaded(const std::wstring& path);

// Releases one reference of the library; false (with the loader's text)
// when the loader refuses.
bool freeLibrary(void* library, std::string& error);

} // namespace Platform::Dll
