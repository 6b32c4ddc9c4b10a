#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What the program and its shader compiler process (plomer2-shader-compiler)
// say to each other: one request on the process's standard input, one reply
// on its standard output. Each is a sequence of fields, each field its byte
// count (8 bytes, little-endian) and then its bytes.
namespace Platform::Gpu::CompilerProtocol {

// The most source text one compile reads, the shader's own and its
// includes' together: far more than any shader needs, and little enough
// that sending it to the compiler process stays cheap.
inline constexpr size_t MaxSourceBytes = size_t{1} << 20;
// The longest request: the source with room for the names beside it.
inline constexpr size_t MaxRequestBytes = MaxSourceBytes + (size_t{1} << 16);
// The message of a source over MaxSourceBytes.
std::string sourceTooLarge();

struct Request {
    std::string name;       // names the source in messages, base of relative includes
    std::string source;
    std::string entryPoint;
    std::string profile;    // a Direct3D target ("ps_5_0", "cs_5_0")
    bool warningsAsErrors = false;
};

// The compiler's own answer: the SPIR-V as it made it, before the program
// makes it ready to run.
struct Reply {
    bool succeeded = false;
    std::vector<uint32_t> words;
    std::string messages;
};

std::string encode(const Request& request);
std::string encode(const Reply& reply);
// False when `bytes` is not one whole message of that kind.
bool decode(std::string_view bytes, Request& request);
bool decode(std::string_view bytes, Reply& reply);

// The exit statuses of the compiler process besides 0 (a reply written).
inline constexpr int ExitBadRequest = 2;
inline constexpr int ExitOutOfMemory = 3;

} // namespace Platform::Gpu::CompilerProtocol
