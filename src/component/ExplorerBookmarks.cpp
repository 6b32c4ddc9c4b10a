/*
 * Holds one list of bookmarks for the whole process and moves it between memory and an INI file.
 * read() and write() run over numbered sections, while the other methods search, change or sort
 * the same list in place. Changes stay in memory until write() is called. Both file methods
 * swallow standard exceptions, so a caller cannot tell from them whether the file was reached.
 */
#include "component/ExplorerBookmarks.h"

#include "system/FileName.h"
#include "system/IniFile.h"
#include "system/Log.h"
#include "system/Strings.h"

#include <algorithm>
#include <exception>
#include <string>

namespace Component {

namespace {

constexpr const char* sectionPrefix = "bookmark";

std::wstring expanded(const std::wstring& path)
{
    std::wstring result = path;
    System::FileName::expandVariable(result);
    return result;
}

bool hasLineBreak(const Bookmark& bookmark)
{
    return System::String::hasLineBreak(bookmark.name) || System::String::hasLineBreak(bookmark.path);
}

} // namespace

std::vector<Bookmark>& ExplorerBookmarks::list()
{
    static std::vector<Bookmark> bookmarks;
    return bookmarks;
}

void ExplorerBookmarks::read(const std::wstring& path)
{
    std::vector<Bookmark>& bookmarks = list();
    // Cleared before the file is opened, so a failed load leaves an empty list and not the old
    // one.
    bookmarks.clear();
    try {
        System::IniFile file;
        file.loadFile(expanded(path));
        for (int k = 0;; ++k) {
            const std::string name = System::String::formatNarrow("%s.%d", sectionPrefix, k);
            if (!file.hasSection(name))
                break;
            const System::IniFile::SectionRef section = file.getSection(name);
            Bookmark bookmark;
            bookmark.name = System::fromUtf8(section.getValue("name").text);
            bookmark.path = System::fromUtf8(section.getValue("path").text);
            bookmarks.push_back(std::move(bookmark));
        }
    } catch (const std::exception&) {
        // The bookmarks read so far stay.
    }
}

void ExplorerBookmarks::write(const std::wstring& path)
{
    try {
        System::IniFile::Save writer(expanded(path));
        int k = 0;
        for (const Bookmark& bookmark : list()) {
            if (hasLineBreak(bookmark))
                continue;
            // k counts written bookmarks only, so the sections have no gaps: if the second of
            // three is left out, the third becomes "bookmark.1". A gap would make read() stop
            // early.
            writer.writeSection(System::String::formatNarrow("%s.%d", sectionPrefix, k++));
            writer.writeValue("name", bookmark.name);
            writer.writeValue("path", bookmark.path);
        }
        writer.close();
    } catch (const std::exception&) {
        // The program goes on with the bookmarks it has.
    }
}

// The result points into the list, so use it before the list is changed or sorted.
const std::wstring* ExplorerBookmarks::findName(const std::wstring& path)
{
    for (const Bookmark& bookmark : list())
        if (bookmark.path == path)
            return &bookmark.name;
    return nullptr;
}

bool ExplorerBookmarks::add(const std::wstring& name, const std::wstring& path)
{
    Bookmark bookmark{name, path};
    if (hasLineBreak(bookmark))
        return false;
    std::vector<Bookmark>& bookmarks = list();
    // Only the name counts here: another bookmark of the same path may stay, and findName() then
    // returns whichever comes first.
    std::erase_if(bookmarks, [&](const Bookmark& b) { return b.name == name; });
    bookmarks.push_back(std::move(bookmark));
    return true;
}

void ExplorerBookmarks::removePath(const std::wstring& path)
{
    std::erase_if(list(), [&](const Bookmark& b) { return b.path == path; });
}

void ExplorerBookmarks::sortByName()
{
    std::stable_sort(list().begin(), list().end(), [](const Bookmark& a, const Bookmark& b) {
        return System::compareNaturalString(a.name, b.name) < 0;
    });
}

} // namespace Component
