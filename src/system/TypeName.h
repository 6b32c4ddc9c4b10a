#pragma once

#include <string>
#include <typeinfo>

namespace System {

// The qualified name of a type as written in the source ("Edit::EditService"),
// for texts that name a class.
std::string demangle(const char* mangled);

template <typename T>
std::string typeName()
{
    return demangle(typeid(T).name());
}

} // namespace System
