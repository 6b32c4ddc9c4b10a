#pragma once

#include "system/ContentDigest.h"

#include <cstdint>
#include <string>

namespace Edit {

// What a project file was when this editor last read or wrote it: its
// bytes as a digest, and the size, time and identity the file system gave
// it then. Before a save replaces the file, the file is compared with the
// stamp to tell whether another program (a second editor on the same
// project) changed it meanwhile.
struct ProjectFileStamp {
    std::wstring path;
    bool exists = false;
    System::ContentDigest::Value content;
    // What the file system says of the file, as the platform reports it.
    uint64_t size = 0;
    int64_t modified = 0;
    // The change time: another program can put the modification time back
    // after rewriting the file at the same size, never this one.
    int64_t changed = 0;
    uint64_t device = 0;
    uint64_t inode = 0;

    // The stamp of the file as it is now, its bytes read and digested; a
    // file that cannot be read gives a stamp that does not exist.
    static ProjectFileStamp take(const std::wstring& path);
    // The stamp of a file just written with `content`: the bytes are in
    // hand, only the file system's entry is asked for.
    static ProjectFileStamp written(const std::wstring& path, const System::ContentDigest::Value& content);

    // The file at this stamp's path as it is now. When its entry shows the
    // same size, times and identity the file is taken to be unchanged and
    // is not read; otherwise its bytes are read and digested.
    ProjectFileStamp now() const;

    // The same bytes at the same path: a file only touched (a new time over
    // the same bytes) counts as unchanged.
    bool sameContent(const ProjectFileStamp& other) const
    {
        return path == other.path && exists == other.exists && content == other.content;
    }

private:
    // Takes the file system's entry; false when there is no file.
    bool readEntry();
    bool sameEntry(const ProjectFileStamp& other) const
    {
        return size == other.size && modified == other.modified && changed == other.changed &&
               device == other.device && inode == other.inode;
    }
};

} // namespace Edit
