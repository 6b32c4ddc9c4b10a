// plomer2-shader-compiler: compiles one HLSL shader for the program in a
// process of its own, so that the program can bound the compile's time and
// memory (the program sets this process's limits and stops it when they
// are passed). Reads one request from the standard input up to its end,
// writes one reply to the standard output; see CompilerProtocol.h.
#include "platform/gpu/CompilerProtocol.h"
#include "platform/gpu/compiler/ShadercCompile.h"

#include <cerrno>
#include <cstdlib>
#include <new>
#include <string>
#include <unistd.h>

namespace {

namespace Protocol = Platform::Gpu::CompilerProtocol;

// Memory past the limit the program set: said by the exit status, as
// nothing more can be built to say it with.
[[noreturn]] void outOfMemory()
{
    ::_exit(Protocol::ExitOutOfMemory);
}

bool readAll(int fd, std::string& out)
{
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0)
            return true;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        out.append(buffer, static_cast<size_t>(got));
        if (out.size() > Protocol::MaxRequestBytes)
            return false;
    }
}

bool writeAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(put);
    }
    return true;
}

} // namespace

int main()
{
    std::set_new_handler(outOfMemory);
    std::string bytes;
    Protocol::Request request;
    if (!readAll(STDIN_FILENO, bytes) || !Protocol::decode(bytes, request))
        return Protocol::ExitBadRequest;
    bytes.clear();
    bytes.shrink_to_fit();
    const Protocol::Reply reply = Platform::Gpu::compileWithShaderc(request);
    return writeAll(STDOUT_FILENO, Protocol::encode(reply)) ? EXIT_SUCCESS : EXIT_FAILURE;
}
