#pragma once

#include <exception>
#include <functional>
#include <string>

namespace Test {

// The text of what a call throws, or "(no exception)" when it returns.
inline std::string errorText(const std::function<void()>& call)
{
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no exception)";
}

} // namespace Test
