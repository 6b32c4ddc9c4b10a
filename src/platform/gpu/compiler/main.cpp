// plomer2-shader-compiler: compiles HLSL shaders for the program in a
// process of its own, makes them ready to run, and tries each on the
// program's device when asked (see DeviceTrial.h), so that the program can
// bound the time and memory of both compiles, the front end's and the
// device's (the program sets this process's limits before it runs, and
// stops it when they are passed). Reads requests from the standard input
// up to its end and writes the reply to each, in order, to the standard
// output as soon as it is made; see CompilerProtocol.h.
#include "platform/gpu/Compiler.h"
#include "platform/gpu/CompilerProtocol.h"
#include "platform/gpu/compiler/DeviceTrial.h"
#include "platform/gpu/compiler/ShadercCompile.h"

#include <cerrno>
#include <malloc.h>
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

// The compiler's answer to `request`, made ready to run and tried on the
// device when the request asks for it (the notice of the device's compile
// written first).
Protocol::Reply answer(const Protocol::Request& request, Platform::Gpu::DeviceTrial& trial, bool& written)
{
    Protocol::Reply reply = Platform::Gpu::compileWithShaderc(request);
    Platform::Gpu::CompileResult result{reply.succeeded, std::move(reply.words), std::move(reply.messages)};
    Platform::Gpu::prepareRunTimeShader(result, request.name);
    if (result.succeeded && !request.trial.device.empty()) {
        Protocol::Reply notice;
        notice.notice = true;
        written = writeAll(STDOUT_FILENO, Protocol::encode(notice));
        if (!written)
            return {};
        if (const std::string failure = trial.run(result.words, request); !failure.empty()) {
            result.succeeded = false;
            result.words.clear();
            result.messages = request.name + ": error: " + failure;
        }
    }
    reply.succeeded = result.succeeded;
    reply.words = std::move(result.words);
    reply.messages = std::move(result.messages);
    return reply;
}

} // namespace

int main()
{
    std::set_new_handler(outOfMemory);
    // One heap for every thread (the device's among them): each thread's
    // own would reserve tens of megabytes of the address space the program
    // limits this process to.
    ::mallopt(M_ARENA_MAX, 1);
    Platform::Gpu::DeviceTrial trial;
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
        bool written = true;
        const Protocol::Reply reply = answer(request, trial, written);
        if (!written || !writeAll(STDOUT_FILENO, Protocol::encode(reply)))
            return EXIT_FAILURE;
    }
}
