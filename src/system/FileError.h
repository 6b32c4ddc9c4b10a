#pragma once

#include <stdexcept>
#include <string>

namespace System {

// The error exception of a failed file call, with the system's error
// number kept beside the text, so that a message can say why a file could
// not be read or written: a full disk, a quota, no permission, a read-only
// disk. Caught as std::exception like every other error exception.
class FileError : public std::runtime_error {
public:
    FileError(const std::runtime_error& error, int code) : std::runtime_error(error), code_(code) {}

    // The errno value.
    int code() const noexcept { return code_; }
    // The system's description of the code ("No space left on device").
    std::wstring reason() const;
    // The reason of a file error; empty for any other exception.
    static std::wstring reasonOf(const std::exception& error);

private:
    int code_;
};

} // namespace System
