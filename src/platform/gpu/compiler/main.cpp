// plomer2-shader-compiler: compiles HLSL shaders for the program in a
// process of its own, so that the program can bound the compiles' time and
// memory (the program sets this process's limits before it runs, and
// stops it when they are passed). Reads requests from the standard input
// up to its end and writes the reply to each, in order, to the standard
// output as soon as it is made; see CompilerProtocol.h.
#include "platform/gpu/CompilerProtocol.h"
#include "platform/gpu/compiler/ShadercCompile.h"

#include <cerrno>
#include <cstdlib>
#include <new>
#include <string>
#include <unistd.h>

namespace {

namespace Protocol = Platform::Gpu::CompilerProtocol;

// Bytes read from the program at a time.
constexpr size_t ReadChunkBytes = size_t{1} << 16;

// Memory past the limit the program set: said by the exit status, as
// nothing more can be built to say it with.
[[noreturn]] void outOfMemory()
{
    ::_exit(Protocol::ExitOutOfMemory);
}

// Appends what the program sent next; false at the end of the input or on
// an error.
bool readMore(int fd, std::string& out)
{
    char buffer[ReadChunkBytes];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            out.append(buffer, static_cast<size_t>(got));
            return true;
        }
        if (got < 0 && errno == EINTR)
            continue;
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
    std::string pending;
    for (;;) {
        std::string_view bytes = pending;
        Protocol::Request request;
        const Protocol::Decoded decoded = Protocol::decodeFront(bytes, request);
        if (decoded == Protocol::Decoded::Malformed || decoded == Protocol::Decoded::TooLarge)
            return Protocol::ExitBadRequest;
        if (decoded == Protocol::Decoded::Incomplete) {
            if (!readMore(STDIN_FILENO, pending))
                return pending.empty() ? EXIT_SUCCESS : Protocol::ExitBadRequest;
            continue;
        }
        pending.erase(0, pending.size() - bytes.size());
        const Protocol::Reply reply = Platform::Gpu::compileWithShaderc(request);
        if (!writeAll(STDOUT_FILENO, Protocol::encode(reply)))
            return EXIT_FAILURE;
    }
}
