#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What the program and its shader compiler process (plomer2-shader-compiler)
// say to each other: requests one after another on the process's standard
// input, up to its end, and one reply to each, in their order, on its
// standard output, each written as soon as it is made; before the reply to
// a request whose shader it tries on the device, a notice that the
// device's compile begins. Each message is a sequence of fields, each
// field its byte count (8 bytes, little-endian) and then its bytes.
namespace Platform::Gpu::CompilerProtocol {

// The most source text one compile reads, the shader's own and its
// includes' together: far more than any shader needs, and little enough
// that sending it to the compiler process stays cheap.
inline constexpr size_t MaxSourceBytes = size_t{1} << 20;
// The longest request: the source with room for the names beside it.
inline constexpr size_t MaxRequestBytes = MaxSourceBytes + (size_t{1} << 16);
// The longest reply: far more than the SPIR-V of any shader the device is
// let compile (see SpirvMeasure.h) with its debug information and the
// source it carries.
inline constexpr size_t MaxReplyBytes = size_t{32} << 20;
// The message of a source over MaxSourceBytes.
std::string sourceTooLarge();

// The device a compiled shader is tried on, as the program will run it
// (see compiler/DeviceTrial.h): the program's device and the format of the images
// a script's call binds. No device: the shader is not tried.
struct Trial {
    std::string device;          // the device's name, as Device::name gives it
    uint32_t imageFormat = 0;    // a DXGI format
    uint32_t loopRoundLimit = 0; // the program's device's (Spirv::NoLoopRoundLimit: none)
};

struct Request {
    std::string name;       // names the source in messages, base of relative includes
    std::string source;
    std::string entryPoint;
    std::string profile;    // a Direct3D target ("ps_5_0", "cs_5_0")
    bool warningsAsErrors = false;
    Trial trial;
};

// The compiler's answer: the SPIR-V made ready to run (see
// prepareRunTimeShader), or why not. A notice says only that the device's
// compile of the request's shader begins; the reply follows it.
struct Reply {
    bool succeeded = false;
    std::vector<uint32_t> words;
    std::string messages;
    bool notice = false;
};

std::string encode(const Request& request);
std::string encode(const Reply& reply);
// False when `bytes` is not one whole message of that kind.
bool decode(std::string_view bytes, Request& request);
bool decode(std::string_view bytes, Reply& reply);

// The first message of a stream: Complete (read into the message and taken
// off the front of `bytes`), Incomplete (more bytes needed; nothing taken),
// TooLarge (longer than the limit of its kind) or Malformed (not a message
// of that kind).
enum class Decoded { Complete, Incomplete, TooLarge, Malformed };
Decoded decodeFront(std::string_view& bytes, Request& request);
Decoded decodeFront(std::string_view& bytes, Reply& reply);

// The exit statuses of the compiler process besides 0 (a reply written).
inline constexpr int ExitBadRequest = 2;
inline constexpr int ExitOutOfMemory = 3;

} // namespace Platform::Gpu::CompilerProtocol
