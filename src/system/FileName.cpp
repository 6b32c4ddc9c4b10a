/*
 * Expands the folder variable a path may begin with, cuts paths into their parts and reads
 * file-dialog filter lists. The variables live in one table for the whole process, built on the
 * first expansion or earlier through initializeVariableList(), and building it also creates the
 * data folders. A mutex admits one builder at a time, while expansion looks names up without it,
 * relying on the built flag. The filter functions share one walker, which lowers extensions as
 * getExtension() does.
 */
#include "system/FileName.h"

#include "system/DataFolders.h"
#include "system/Exception.h"
#include "system/File.h"
#include "system/Strings.h"

#include "platform/file/FileSystem.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <mutex>
#include <unordered_map>

namespace System::FileName {

namespace {

struct VariableTable {
    std::mutex buildMutex;
    std::atomic<bool> built{false};
    std::unordered_map<std::wstring, std::wstring> folders;
    // The data folders that could not be made, in the order tried.
    std::vector<std::wstring> unwritable;
};

VariableTable& table()
{
    static VariableTable t;
    return t;
}

// Subfolders of the data folder, in the order they are created.
constexpr const wchar_t* subfolders[][2] = {
    {L"%Plugin%", L"Plugin"},         {L"%Script%", L"Script"},   {L"%Default%", L"Default"},
    {L"%Alias%", L"Alias"},           {L"%Preset%", L"Preset"},   {L"%Figure%", L"Figure"},
    {L"%Transition%", L"Transition"}, {L"%Language%", L"Language"}, {L"%Backup%", L"Backup"},
    {L"%Log%", L"Log"},
};

size_t lastSeparator(const std::wstring& path)
{
    for (size_t i = path.size(); i > 0; --i) {
        if (isSeparator(path[i - 1]))
            return i - 1;
    }
    return std::wstring::npos;
}

void lowerAscii(std::wstring& text)
{
    for (auto& c : text) {
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    }
}

void build(VariableTable& t, std::wstring programFolder)
{
    normalizeSeparators(programFolder);
    while (programFolder.size() > 1 && programFolder.back() == L'/')
        programFolder.pop_back();

    std::unordered_map<std::wstring, std::wstring> folders;
    folders.emplace(L"%AppInstall%", programFolder);

    // A data folder that already exists beside the program wins over the per-user one. If
    // getSystemDirectory() throws, the flag is still false and a later expansion tries again.
    std::wstring dataFolder = programFolder + L"/data";
    if (!Platform::File::isDirectory(toUtf8(dataFolder)))
        dataFolder = File::getSystemDirectory() + L"/plomer2";
    // A data folder that cannot be written (read-only, on a full disk) does
    // not stop the program: the variables still name the folders, reading
    // finds nothing there, so the defaults apply, and writes fail one by
    // one with their reasons. The start tells the user which folders.
    std::vector<std::wstring> unwritable;
    auto make = [&unwritable](const std::wstring& folder) {
        try {
            File::createDirectory(folder);
        } catch (const std::exception&) {
            unwritable.push_back(folder);
        }
    };
    make(dataFolder);
    folders.emplace(L"%AppData%", dataFolder);

    for (const auto& [variable, name] : subfolders) {
        std::wstring folder = dataFolder + L"/" + name;
        make(folder);
        folders.emplace(variable, std::move(folder));
    }
    t.folders = std::move(folders);
    t.unwritable = std::move(unwritable);
    t.built.store(true, std::memory_order_release);
}

std::wstring programFolderOfExecutable()
{
    constexpr const char* place = "System::FileName::initializeVariableList";
    int error = 0;
    std::string program = Platform::File::executablePath(error);
    if (program.empty())
        throw Exception::hresultError("GetModuleFileNameW", place, Exception::hresultFromErrno(error));
    std::wstring path = fromUtf8(program);
    size_t slash = lastSeparator(path);
    if (slash == std::wstring::npos)
        throw Exception::hresultError("PathCchRemoveFileSpec", place, Exception::hresultFromErrno(EINVAL));
    // A program directly under the root has its slash at 0, where substr(0, 0) would give an empty
    // folder.
    return slash == 0 ? std::wstring(L"/") : path.substr(0, slash);
}

} // namespace

void initializeVariableList()
{
    initializeVariableList(programFolderOfExecutable());
}

void initializeVariableList(const std::wstring& programFolder)
{
    auto& t = table();
    std::lock_guard lock(t.buildMutex);
    // While the flag is down, other threads that expand a variable wait for the mutex. If build()
    // throws, it stays down, and the next expansion builds the table from the executable's folder
    // instead.
    t.built.store(false, std::memory_order_release);
    build(t, programFolder);
}

std::vector<std::wstring> unwritableDataFolders()
{
    std::wstring any = L"%AppData%";
    // Expanding a variable forces the build. This must come before the lock below, as
    // expandVariable() may take the same mutex, which is not recursive.
    expandVariable(any);
    auto& t = table();
    std::lock_guard lock(t.buildMutex);
    return t.unwritable;
}

void normalizeSeparators(std::wstring& path)
{
    for (auto& c : path) {
        if (c == L'\\')
            c = L'/';
    }
}

void expandVariable(std::wstring& path)
{
    normalizeSeparators(path);
    if (path.size() < 3 || path[0] != L'%')
        return;
    // The leading name: a percent sign, one or more other characters, a percent sign.
    size_t close = path.find(L'%', 1);
    if (close == std::wstring::npos || close == 1)
        return;
    auto& t = table();
    if (!t.built.load(std::memory_order_acquire)) {
        std::lock_guard lock(t.buildMutex);
        // Another thread may have finished the build while this one waited for the mutex. build()
        // must not expand a variable itself, since the mutex is held here.
        if (!t.built.load(std::memory_order_acquire))
            build(t, programFolderOfExecutable());
    }
    // The key includes both percent signs and is case-sensitive: for "%Log%/a.log" close is 4 and
    // the key is "%Log%". An unknown name leaves the path unexpanded.
    const auto found = t.folders.find(path.substr(0, close + 1));
    if (found == t.folders.end())
        return;
    String::replaceAll(path, found->first, found->second);
}

// Makes a data folder again that was removed while the program runs; File::open() calls it before
// it opens a file for writing. The path must be expanded already, and its folder must equal a
// table entry exactly: a file in a deeper subfolder of a data folder restores nothing.
void restoreDataFolder(const std::wstring& path)
{
    const auto& t = table();
    // Before the first expansion no data folder was made or named.
    if (!t.built.load(std::memory_order_acquire))
        return;
    std::wstring folder = getDirectory(path);
    normalizeSeparators(folder);
    while (folder.size() > 1 && folder.back() == L'/')
        folder.pop_back();
    for (const auto& [variable, known] : t.folders) {
        if (known != folder || variable == L"%AppInstall%")
            continue;
        const std::string target = toUtf8(folder);
        int error = 0;
        if (!Platform::File::isDirectory(target))
            Platform::File::createDirectories(target, error);
        return;
    }
}

std::wstring makeExpandedPath(const std::wstring& path)
{
    std::wstring result = path;
    expandVariable(result);
    return result;
}

std::wstring getDirectory(const std::wstring& path)
{
    size_t s = lastSeparator(path);
    if (s == std::wstring::npos)
        return {};
    if (s == 0)
        return path.substr(0, 1);
    return path.substr(0, s);
}

bool isSeparator(wchar_t c)
{
    return c == L'/' || c == L'\\';
}

bool exists(const std::wstring& path)
{
    return Platform::File::exists(toUtf8(path));
}

bool isFile(const std::wstring& path)
{
    return Platform::File::isFile(toUtf8(path));
}

bool isSameFile(const std::wstring& a, const std::wstring& b)
{
    return Platform::File::isSameFileName(toUtf8(makeExpandedPath(a)), toUtf8(makeExpandedPath(b)));
}

std::wstring getFileName(const std::wstring& path)
{
    size_t s = lastSeparator(path);
    return s == std::wstring::npos ? path : path.substr(s + 1);
}

std::wstring getBaseName(const std::wstring& path)
{
    std::wstring element = getFileName(path);
    size_t point = element.rfind(L'.');
    if (point == std::wstring::npos)
        return element;
    return element.substr(0, point);
}

std::wstring getExtension(const std::wstring& path)
{
    std::wstring element = getFileName(path);
    size_t point = element.rfind(L'.');
    if (point == std::wstring::npos)
        return {};
    // The extension comes without its point: "A.PNG" gives "png". "name." gives an empty text, the
    // same as a name with no point.
    std::wstring extension = element.substr(point + 1);
    lowerAscii(extension);
    return extension;
}

std::wstring makeDateTimeName(const std::wstring& folder, const std::wstring& name, const std::wstring& extension)
{
    auto now = std::chrono::system_clock::now();
    auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    time_t seconds = std::chrono::system_clock::to_time_t(now);
    struct tm local {};
    localtime_r(&seconds, &local);
    wchar_t formatted[520];
    String::formatBounded(formatted, 520, L"%ls_%02d-%02d-%02d_%02d-%02d-%02d-%03d", name.c_str(),
                          local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                          local.tm_sec, static_cast<int>(milliseconds));
    // The folder is joined as given, so it must end with a separator; it may begin with a
    // variable, which is expanded last.
    std::wstring result = folder + formatted + L"." + extension;
    expandVariable(result);
    return result;
}

namespace {

// Walks a filter list; `visit` gets the 0-based filter index and each
// pattern's lowered extension (of "*." patterns only) and returns true to
// stop.
template <typename Visit>
void walkFilters(const wchar_t* list, Visit visit)
{
    if (!list)
        return;
    const wchar_t* p = list;
    // An empty display name is the NUL that ends the list. For "A\0*.x;*.y\0B\0*.z\0" the visits
    // are (0, x), (0, y) and (1, z); a filter with no "*." pattern still uses up an index.
    for (int index = 0; *p; ++index) {
        // Display name.
        while (*p)
            ++p;
        ++p;
        if (!*p)
            return; // the list ends where the pattern list should start
        const wchar_t* patterns = p;
        while (*p)
            ++p;
        std::wstring patternList(patterns, p);
        ++p;
        for (auto& pattern : String::split(patternList, L';')) {
            if (pattern.size() < 2 || pattern[0] != L'*' || pattern[1] != L'.')
                continue;
            // "*.*" passes the test above too and arrives as the extension "*", which the visitors
            // must handle.
            std::wstring extension = pattern.substr(2);
            lowerAscii(extension);
            if (visit(index, extension))
                return;
        }
    }
}

} // namespace

std::vector<std::wstring> getFilterExtensionList(const wchar_t* filterList)
{
    std::vector<std::wstring> extensions;
    walkFilters(filterList, [&](int, const std::wstring& extension) {
        // Skips "*.*" and "*.", which name no concrete extension; an extension listed by two
        // filters is added twice.
        if (!extension.empty() && extension[0] != L'*')
            extensions.push_back(extension);
        return false;
    });
    return extensions;
}

int findFilterIndex(const wchar_t* filterList, const std::wstring& fileName)
{
    std::wstring extension = getExtension(fileName);
    int found = 0;
    walkFilters(filterList, [&](int index, const std::wstring& candidate) {
        if (candidate == extension) {
            // The result is 1-based, so 0 can mean that no filter matches. With "*.obj" then
            // "*.*", "a.OBJ" gives 1 and "a.txt" gives 0, since "*" is compared as plain text.
            found = index + 1;
            return true;
        }
        return false;
    });
    return found;
}

std::wstring getFilterExtension(const wchar_t* filterList, int index)
{
    std::wstring found;
    walkFilters(filterList, [&](int filter, const std::wstring& extension) {
        if (filter < index)
            return false;
        if (filter == index)
            found = extension;
        // Stopping at the first visit at or past the index keeps the filter's first extension.
        // Here "*" is returned as it stands, and a filter with no "*." pattern or an index past
        // the end gives an empty text.
        return true;
    });
    return found;
}

std::vector<std::wstring> getFilterExtensions(const wchar_t* filterList, int index)
{
    std::vector<std::wstring> extensions;
    walkFilters(filterList, [&](int filter, const std::wstring& extension) {
        // The index is 0-based, unlike the result of findFilterIndex(). Visits come in filter
        // order, so a higher one means this filter is done.
        if (filter > index)
            return true;
        if (filter == index && !extension.empty() && extension[0] != L'*')
            extensions.push_back(extension);
        return false;
    });
    return extensions;
}

} // namespace System::FileName
