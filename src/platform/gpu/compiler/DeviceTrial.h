#pragma once

#include "platform/gpu/CompilerProtocol.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Platform::Gpu {

class Device;
class Shader;
class Buffer;
class InputLayout;

// The device's own compile of a script's shader, tried in the shader
// compiler's process before the program is given the shader. A device
// compiles a pipeline's shaders inside the program, where nothing can stop
// it (a software device does it in the middle of the frame that first
// draws with them, and may take minutes): here it runs under the compiler
// process's bounds of time and memory instead, so that the program only
// ever compiles what the device compiled here in time.
//
// The trial builds what the program builds at a script's first call of the
// shader, through the same GPU layer: the same device (by name), the module
// as the program gets it, the same rewrites of the layer (tables of
// constants, storage-image formats, the loop budget of a call's first part
// and the device's loop limit), a pixel shader with the full-screen pass
// its inputs choose and the states a call without a blend or sampler
// argument binds, images of the program's format whose sides are no
// powers of two. It draws a few pixels or one thread group, so that the
// device compiles everything it compiles when it first runs the pipeline.
// With the device's own cache of compiled shaders on (it is by default,
// shared with the program), the program's compile of that pipeline is then
// read from the cache; a call with other states or image sizes of powers
// of two compiles the same code again, which took no longer here.
class DeviceTrial {
public:
    DeviceTrial();
    ~DeviceTrial();
    DeviceTrial(const DeviceTrial&) = delete;
    DeviceTrial& operator=(const DeviceTrial&) = delete;

    // Tries `words` (ready to run) of `request`'s profile on its trial's
    // device: empty once it ran, else why the device could not be tried.
    // A module the layer does not take is not tried (the program's own
    // load reports it), nor a pixel shader no full-screen pass draws.
    std::string run(const std::vector<uint32_t>& words, const CompilerProtocol::Request& request);

private:
    struct Objects;
    std::string start(const CompilerProtocol::Request& request);
    std::shared_ptr<Shader> vertexShader(bool texcoord);

    std::unique_ptr<Objects> objects_;
};

} // namespace Platform::Gpu
