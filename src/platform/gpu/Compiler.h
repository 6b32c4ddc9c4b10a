#pragma once

#include "platform/gpu/Types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Platform::Gpu {

class Device;

// The run-time HLSL compiler (the D3DCompile stand-in): HLSL source in,
// SPIR-V words out, with the register numbering of the layer, the HLSL
// semantics and the names kept for reflection, made ready to run
// (prepareRunTimeShader) and, in a program with a device, compiled by the
// device once under the same bound (see compiler/DeviceTrial.h): a pixel or compute
// shader that the device does not compile within it fails as a compile
// over the bound does, so that the program never starts a device compile
// that could hold it past its limits.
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

// One source of compileHlslAll, with the arguments of compileHlsl.
struct HlslSource {
    std::string name;
    std::string source;
    std::string entryPoint;
    std::string profile;
    bool warningsAsErrors = true;
};

// Compiles `sources` in order, one result each, as compileHlsl would each
// of them, but all in one compiler process (a compile that ends its
// process fails alone) and all within the current CompileBound's
// scriptSeconds together: once that time has passed, the source under way
// and every one after it fail with a message that names the source and
// that limit. Compiles that end within it give what compileHlsl gives.
std::vector<CompileResult> compileHlslAll(const std::vector<HlslSource>& sources);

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
    // The time the compiles of one compileHlslAll call (a script's shader
    // blocks, compiled at its first shader call) take together: the
    // figure of a script's run-time limit, so that a script's shaders hold
    // its first frame no longer than a script may run.
    double scriptSeconds = 10;
};

// The bound every run-time compile has now; the default above unless
// replaced. Replacing it (tests make it small, so that a compile over it
// ends in a second) returns the one it replaced. Any thread.
CompileBound compileBound();
CompileBound setCompileBound(const CompileBound& bound);

// The device run-time shaders are tried on (see compiler/DeviceTrial.h): the first
// device the program made that still lives (Device::create names it here).
void setTrialDevice(const std::shared_ptr<Device>& device);
// The format of the images a script's shader call binds (a DXGI format):
// the program's pixel format (R16G16B16A16_FLOAT unless the settings name
// another). Any thread.
void setTrialImageFormat(uint32_t dxgiFormat);

// The seconds counter the compile bounds read (a steady clock). Tests put
// in a clock of their own; null puts the steady clock back. Returns the
// clock it replaced. Any thread.
using CompileClock = double (*)();
CompileClock setCompileClock(CompileClock clock);
double compileClockSeconds();

// The compiler's SPIR-V made ready to run: its tables of constants read
// from a buffer (Spirv::Module::moveConstantTables), measured against the
// memory a device is let give it (SpirvMeasure.h), its loops bounded, then
// checked by the validator; `compiled` fails with the reason when that
// cannot be, after "<name>: error: " when a name is given. The compiler
// process does it to every compile.
void prepareRunTimeShader(CompileResult& compiled, const std::string& name = {});

} // namespace Platform::Gpu
