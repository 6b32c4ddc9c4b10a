/*
 * Turns a mangled type name into its readable form through the C++ ABI; a name that cannot be
 * demangled comes back unchanged.
 */
#include "system/TypeName.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>

namespace System {

std::string demangle(const char* mangled)
{
    int status = 0;
    // __cxa_demangle allocates the text with malloc, so it must be released with std::free and not
    // delete.
    std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return status == 0 && text ? std::string(text.get()) : std::string(mangled);
}

} // namespace System
