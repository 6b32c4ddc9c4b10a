#pragma once

#include "main/Application.h"

namespace Test {

// Runs the whole program as a user starts it, without arguments, and
// gives its exit code.
inline int runProgram()
{
    char name[] = "plomer2";
    char* argv[] = {name, nullptr};
    int argc = 1;
    return Main::run(argc, argv);
}

} // namespace Test
