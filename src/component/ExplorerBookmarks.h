#pragma once

#include <string>
#include <vector>

namespace Component {

// A named folder of the media explorers.
struct Bookmark {
    std::wstring name;
    std::wstring path;
};

// The one bookmark list that every media explorer shares, kept in the file
// "explorer.ini" (sections "bookmark.0", "bookmark.1", ... each with "name"
// and "path", UTF-8, CR LF). Main thread only.
class ExplorerBookmarks {
public:
    static constexpr const wchar_t* filePath = L"%AppData%/explorer.ini";

    static std::vector<Bookmark>& list();

    // Replaces the list by the file's bookmarks up to the first missing
    // section; a section without "name" or "path" ends the reading there.
    // A missing or unreadable file leaves what was read.
    static void read(const std::wstring& path = filePath);
    // Writes the list anew; errors are ignored. Bookmarks holding a line
    // break are left out: they would break the file's lines.
    static void write(const std::wstring& path = filePath);

    // The name of the first bookmark of exactly this path; null when none.
    static const std::wstring* findName(const std::wstring& path);
    // Drops bookmarks of the same name and appends this one; false (list
    // unchanged) when the name or the path holds a line break.
    static bool add(const std::wstring& name, const std::wstring& path);
    // Drops every bookmark of exactly this path.
    static void removePath(const std::wstring& path);
    // Sorts the list itself by name in natural order.
    static void sortByName();
};

} // namespace Component
