/*
 * Finds a built-in resource by a linear walk of the generated table.
 */
#include "platform/imaging/ProgramResource.h"

#include <cstring>

namespace Platform::Imaging {

const ProgramResource* findProgramResource(int id, const char* type)
{
    if (type == nullptr)
        return nullptr;
    // The null type ends the walk; the first match wins.
    for (const ProgramResource* entry = programResourceTable(); entry->type != nullptr; ++entry)
        if (entry->id == id && std::strcmp(entry->type, type) == 0)
            return entry;
    return nullptr;
}

} // namespace Platform::Imaging
