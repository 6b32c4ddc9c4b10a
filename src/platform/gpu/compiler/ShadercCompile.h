#pragma once

#include "platform/gpu/CompilerProtocol.h"

namespace Platform::Gpu {

// HLSL to SPIR-V with shaderc, in this process: the register numbering of
// the GPU layer, HLSL semantics, names kept for reflection, and includes
// read only from the source's own folder within the source limit. Only
// the shader compiler process runs it: a compile's time and memory have
// no bound of their own here.
CompilerProtocol::Reply compileWithShaderc(const CompilerProtocol::Request& request);

} // namespace Platform::Gpu
