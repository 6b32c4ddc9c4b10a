#pragma once

// What the harnesses share: a scratch folder per process for the readers
// that take a file, and the guard that counts a refusal with an error as
// the right answer to a damaged input.
#include "plugin/InputFile.h"

#include <cstddef>
#include <climits>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace Fuzz {

// The folder goes with the process when it ends normally; after a crash it
// stays with the input that caused it.
inline const std::filesystem::path& scratchFolder()
{
    struct Folder {
        std::filesystem::path path;
        Folder()
            : path(std::filesystem::temp_directory_path() / ("plomer2-fuzz-" + std::to_string(::getpid())))
        {
            std::filesystem::create_directories(path);
        }
        ~Folder()
        {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Folder folder;
    return folder.path;
}

// The old file goes first: a file cut to nothing and written again is
// flushed to disk at its close on some file systems, which would make the
// harness wait on the disk at every input.
inline std::filesystem::path writeInputFile(const std::filesystem::path& path, const uint8_t* data, size_t size)
{
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    return path;
}

inline std::wstring writeInput(const uint8_t* data, size_t size, const char* fileName)
{
    return writeInputFile(scratchFolder() / fileName, data, size).wstring();
}

template <typename Step>
void guarded(Step step)
{
    try {
        step();
    } catch (const std::exception&) {
        // A refusal with an error is what a damaged input should get.
    }
}

// Reads frames and blocks at the edges and beyond them.
inline void readEverything(Plugin::InputFile& file)
{
    const int32_t last = file.frameCount > INT32_MIN ? file.frameCount - 1 : INT32_MIN;
    for (int32_t frame : {0, 1, last, file.frameCount, -1})
        if (file.hasVideo())
            guarded([&] { file.readVideo(frame); });
    for (int32_t block : {0, 1, 2, -1})
        if (file.hasAudio())
            guarded([&] { file.readAudio(block); });
}

template <typename Reader>
void openAndRead(const uint8_t* data, size_t size, const char* fileName)
{
    const std::wstring path = writeInput(data, size, fileName);
    guarded([&] {
        Reader reader;
        if (auto file = reader.open(path, 0))
            readEverything(*file);
    });
}

} // namespace Fuzz
