#pragma once

#include "platform/gpu/Compiler.h"
#include "platform/gpu/CompilerProtocol.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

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
// limits: its address space and processor time capped and its own alarm
// set before it runs, and stopped when no answer has come within the wall
// time. A compile over a limit, or a compiler process that cannot be run
// or ends abnormally, fails with a message that starts with the request's
// name and says which limit was passed. Any thread; nothing is shared
// between calls. The process never outlives the calling thread.
CompilerProtocol::Reply runCompilerProcess(const CompilerProtocol::Request& request, const CompileBound& bound);

// Runs `requests` in order, one reply each, as runCompilerProcess does,
// but in one compiler process for all of them: a request that ends its
// process (over a limit of `bound`, or abnormally) fails alone, and a new
// process goes on with the requests after it. All of them together have
// `totalSeconds` of the compile clock (see setCompileClock): a reply that
// comes in time is kept; once the time has passed, the request under way
// and every one after it fail with a message that names the request and
// that limit.
std::vector<CompilerProtocol::Reply> runCompilerProcesses(
    const std::vector<CompilerProtocol::Request>& requests, const CompileBound& bound,
    double totalSeconds = std::numeric_limits<double>::infinity());

// How many compiler processes this program has started. Any thread.
uint64_t compilerProcessesStarted();

} // namespace Platform::Gpu
