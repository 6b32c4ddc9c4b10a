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

// Releases one reference of the library; false (with the loader's text)
// when the loader refuses.
bool freeLibrary(void* library, std::string& error);

} // namespace Platform::Dll
