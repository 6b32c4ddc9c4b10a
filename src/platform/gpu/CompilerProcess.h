#pragma once

#include "platform/gpu/Compiler.h"
#include "platform/gpu/CompilerProtocol.h"

#include <string>

namespace Platform::Gpu {

// The shader compiler program's file name.
inline constexpr const char* CompilerProgramName = "plomer2-shader-compiler";

// Where the shader compiler program is: beside the running program (the
// editor and the programs built beside it), in "../libexec/plomer2" from
// there (an installed layout), else where the build put it (`builtAt`, for
// the test and benchmark programs of the build tree). Empty when none of
// them is an executable file.
std::string findCompilerProgram(const std::string& programFolder, const std::string& builtAt);

// Runs one request in a new shader compiler process with `bound` as its
// limits: its address space and processor time capped before it reads the
// request, and stopped when no answer has come within the wall time. A
// compile over a limit, or a compiler process that cannot be run or ends
// abnormally, fails with a message that starts with the request's name and
// says which limit was passed. Any thread; nothing is shared between calls.
CompilerProtocol::Reply runCompilerProcess(const CompilerProtocol::Request& request, const CompileBound& bound);

} // namespace Platform::Gpu
