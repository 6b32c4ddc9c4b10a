#pragma once

// What the harnesses share: a scratch folder per process for the readers
// that take a file, a reader of the input's bytes as values, and the guard
// that counts a refusal with an error as the right answer to a damaged
// input.
#include "plugin/InputFile.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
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

// Hands out the input's bytes as values (little-endian, as the machine
// holds them), zeros once the input is used up.
class ByteSource {
public:
    ByteSource(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    template <typename T>
    T take()
    {
        T value{};
        const size_t count = std::min(sizeof(T), size_ - at_);
        std::memcpy(&value, data_ + at_, count);
        at_ += count;
        return value;
    }

    // A length byte, then that many 16-bit characters; a length with the
    // top bit set stands for a null pointer.
    bool text(std::wstring& out)
    {
        const uint8_t length = take<uint8_t>();
        out.clear();
        for (uint8_t i = 0; i < (length & 0x7f); ++i)
            out.push_back(wchar_t(take<uint16_t>()));
        return (length & 0x80) == 0;
    }

    // Up to `count` of the next bytes, fewer at the end of the input.
    std::string_view bytes(size_t count)
    {
        count = std::min(count, size_ - at_);
        const std::string_view out(reinterpret_cast<const char*>(data_ + at_), count);
        at_ += count;
        return out;
    }
    bool empty() const { return at_ >= size_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// A property a reader must keep whatever its input; a breach is a finding,
// reported as a crash.
inline void require(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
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
