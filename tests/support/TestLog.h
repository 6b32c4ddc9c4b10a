#pragma once

#include "system/Log.h"

#include <cstdio>
#include <cstdlib>

namespace Test {

// With PLOMER2_TEST_LOG set, the program's log lines go to standard error,
// for looking into a failing test.
inline void logToStandardErrorWhenAsked()
{
    if (std::getenv("PLOMER2_TEST_LOG"))
        System::Log::setSink([](const System::Log::Type& type, const char* place, const char* text) {
            std::fprintf(stderr, "[%s] [%s] %s\n", type.name, place, text);
        });
}

} // namespace Test
