#pragma once

#include <cstddef>

namespace Platform::Imaging {

// A file built into the program at build time (the PNG button images of
// resources/png), found by its numeric id and type as the program's own
// resources are.
struct ProgramResource {
    int id;
    const char* type; // "PNG"
    const unsigned char* data;
    size_t size;
};

// The built-in resource of that id and type, or null.
const ProgramResource* findProgramResource(int id, const char* type);

// The whole table, ended by an entry with a null type (generated).
const ProgramResource* programResourceTable();

} // namespace Platform::Imaging
