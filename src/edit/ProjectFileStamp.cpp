#include "edit/ProjectFileStamp.h"

#include "platform/file/FileSystem.h"
#include "system/File.h"
#include "system/Strings.h"

namespace Edit {

bool ProjectFileStamp::readEntry()
{
    const Platform::File::Status status = Platform::File::status(System::toUtf8(path));
    if (!status.exists || !status.regular)
        return false;
    size = status.size;
    modified = status.writeTime;
    changed = status.changeTime;
    device = status.device;
    inode = status.inode;
    return true;
}

ProjectFileStamp ProjectFileStamp::take(const std::wstring& path)
{
    ProjectFileStamp stamp;
    stamp.path = path;
    if (path.empty())
        return stamp;
    // The entry first: a write between the two calls then shows as a
    // change at the next comparison, never as a file unchanged.
    const bool entry = stamp.readEntry();
    std::string bytes;
    if (!entry || !System::File::loadBytes(path, bytes))
        return stamp;
    stamp.exists = true;
    stamp.content = System::ContentDigest::of(bytes);
    return stamp;
}

ProjectFileStamp ProjectFileStamp::written(const std::wstring& path, const System::ContentDigest::Value& content)
{
    ProjectFileStamp stamp;
    stamp.path = path;
    if (path.empty() || !stamp.readEntry())
        return stamp;
    stamp.exists = true;
    stamp.content = content;
    // An entry of another size is already another program's file: the
    // next comparison then reads it instead of trusting the entry.
    stamp.size = content.size;
    return stamp;
}

ProjectFileStamp ProjectFileStamp::now() const
{
    ProjectFileStamp current;
    current.path = path;
    if (path.empty() || !current.readEntry())
        return current;
    if (exists && sameEntry(current)) {
        current.exists = true;
        current.content = content;
        return current;
    }
    return take(path);
}

} // namespace Edit
