/*
 * Reads the process's whole argument block from /proc, then cuts it at the NUL bytes into strings.
 */
#include "platform/process/CommandLine.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace Platform::Process {

bool getCommandLineArguments(std::vector<std::string>& arguments, int& error)
{
    // The kernel keeps the arguments as NUL-terminated strings one after
    // the other; nothing in the process can have changed them since.
    const int handle = ::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (handle < 0) {
        error = errno;
        return false;
    }
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(handle, buffer, sizeof buffer);
        if (count < 0) {
            // A signal that interrupts the read is no failure: the read is tried again.
            if (errno == EINTR)
                continue;
            error = errno;
            ::close(handle);
            return false;
        }
        if (count == 0)
            break;
        bytes.append(buffer, static_cast<size_t>(count));
    }
    ::close(handle);

    std::vector<std::string> list;
    size_t begin = 0;
    while (begin < bytes.size()) {
        // Empty arguments are kept: the bytes a, NUL, NUL, b, NUL give "a", "" and "b", with
        // `begin` at 0, 2 and 3.
        size_t end = bytes.find('\0', begin);
        if (end == std::string::npos)
            end = bytes.size();
        list.emplace_back(bytes, begin, end - begin);
        begin = end + 1;
    }
    // Assigned only here, so a failed open or read leaves the caller's list as it was.
    arguments = std::move(list);
    error = 0;
    return true;
}

} // namespace Platform::Process
