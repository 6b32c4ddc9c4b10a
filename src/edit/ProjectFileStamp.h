#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace Edit {

// What a project file was when this editor last read or wrote it: its
// size, modification time and a hash of its bytes. Before a save replaces
// the file, a new stamp of it tells whether another program (a second
// editor on the same project) changed it meanwhile.
struct ProjectFileStamp {
    using Hash = std::array<uint8_t, 32>;

    std::wstring path;
    bool exists = false;
    uint64_t size = 0;
    // Nanoseconds of the file clock.
    int64_t modified = 0;
    Hash hash{};

    // The stamp of the file as it is now; a file that cannot be read gives
    // a stamp that does not exist.
    static ProjectFileStamp take(const std::wstring& path);

    // The same bytes at the same path: a file only touched (a new time over
    // the same bytes) counts as unchanged.
    bool sameContent(const ProjectFileStamp& other) const
    {
        return path == other.path && exists == other.exists && size == other.size && hash == other.hash;
    }
};

} // namespace Edit
