#pragma once

#include <stdexcept>
#include <string>

namespace System {

// What the program was doing with a file when the system refused: the
// text a user is shown names this, never the system call behind it.
enum class FileAction {
    Read,
    Write,
    Seek,
    Size,
    Flush,
    Close,
    Rename,
    Copy,
    CreateFolder,
    FindFolder,
};

// The error exception of a failed file call, with the system's error
// number kept beside the text, so that a message can say why a file could
// not be read or written: a full disk, a quota, no permission, a read-only
// disk. Caught as std::exception like every other error exception.
class FileError : public std::runtime_error {
public:
    FileError(const std::runtime_error& error, int code) : std::runtime_error(error), code_(code) {}

    // A failed step: the log line names the system call `call` (for whoever
    // reads the log beside the system's documentation); the text names the
    // action in the user's words, the system's reason and the place.
    static FileError failure(FileAction action, const char* call, const char* place, int code);
    // The user's words for an action ("名前の変更に失敗しました").
    static const char* actionText(FileAction action);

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
