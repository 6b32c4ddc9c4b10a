#pragma once

#include <string>

// What the loader is given must be a whole shared object of this machine:
// it maps the file's pages as its headers describe them, and a page past
// the end of a file cut short faults (SIGBUS) inside the loader, where no
// guard can catch it. The file is only read here, never mapped.
namespace Platform::Dll {

// True when the file at `path` is an ELF shared object of this machine
// (64-bit, little-endian, this processor, ET_DYN) whose ELF header,
// program headers, section headers and loaded segments all lie inside the
// file. Otherwise false, with `reason` saying what is wrong (in English,
// as the loader's own texts are).
bool checkSharedObjectFile(const std::string& path, std::string& reason);

} // namespace Platform::Dll
