#pragma once

#include "platform/gpu/Types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Platform::Gpu {

// The run-time HLSL compiler (the D3DCompile stand-in): HLSL source in,
// SPIR-V words out, with the register numbering of the layer, the HLSL
// semantics and the names kept for reflection.
struct CompileResult {
    bool succeeded = false;
    std::vector<uint32_t> words;
    std::string messages; // errors and warnings, empty on a clean compile
};

// `profile` is a Direct3D target ("ps_5_0", "vs_5_0", "cs_5_0"); `name`
// names the source in messages and is the base of relative includes.
//
// The text comes from scripts, and a few lines of macros can ask the
// compiler for minutes and gigabytes, so every compile runs in a process
// of its own under the current CompileBound: a compile over it fails with
// a message that names the source and the limit passed, and the program
// goes on. A compile within it gives what the compiler gives.
CompileResult compileHlsl(const char* name, const char* source, size_t length, const char* entryPoint,
                          const char* profile, bool warningsAsErrors);

// The limits of one run-time compile. An ordinary shader needs a fraction
// of a second and a few tens of megabytes.
struct CompileBound {
    // Processor time of the compiler process.
    unsigned processorSeconds = 10;
    // Time from the start of the compile to its answer, for a compiler
    // that waits rather than works (a machine out of memory, a stopped
    // process).
    unsigned wallSeconds = 30;
    // The compiler process's address space.
    uint64_t memoryBytes = uint64_t{1} << 30;
};

// The bound every run-time compile has now; the default above unless
// replaced. Replacing it (tests make it small, so that a compile over it
// ends in a second) returns the one it replaced. Any thread.
CompileBound compileBound();
CompileBound setCompileBound(const CompileBound& bound);

// The compiler's SPIR-V made ready to run (loops bounded, then checked by
// the validator); `compiled` fails with the reason when that cannot be.
// compileHlsl does it to every compile.
void prepareRunTimeShader(CompileResult& compiled);

} // namespace Platform::Gpu
