/*
 * Reads a script file whole, converts it to UTF-8 if asked, and turns it into named entries. The
 * base name is settled first, because its first character decides between one entry for the whole
 * text and a split into sections. Entries are appended to one list, so the sections made before an
 * exception are still returned.
 */
#include "effect/script/ScriptFileParser.h"

#include "system/File.h"
#include "system/Log.h"
#include "system/Strings.h"

#include <exception>

namespace Effect {

namespace {

// The file name after the last folder separator, without the text from
// its last "." on.
std::wstring baseName(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L"/\\");
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    // Only the last dot counts: "a.b.anm" gives "a.b", and ".anm" gives an empty name.
    const size_t dot = name.rfind(L'.');
    if (dot != std::wstring::npos)
        name.resize(dot);
    return name;
}

std::string readWholeFile(const std::wstring& path)
{
    System::File file;
    file.open(path, System::File::ModeRead);
    const int64_t size = file.getSize();
    std::string bytes(static_cast<size_t>(size), '\0');
    if (size > 0)
        file.readBlock(bytes.data(), bytes.size());
    return bytes;
}

void trimSpaces(std::wstring& text)
{
    const size_t first = text.find_first_not_of(L' ');
    if (first == std::wstring::npos) {
        text.clear();
        return;
    }
    text.erase(0, first);
    text.erase(text.find_last_not_of(L' ') + 1);
}

void splitSections(const std::string& text, const std::wstring& base, std::vector<ScriptEntry>& entries)
{
    bool inSection = false;
    size_t position = 0;
    while (position < text.size()) {
        size_t end = text.find('\n', position);
        const size_t next = end == std::string::npos ? text.size() : end + 1;
        if (end == std::string::npos)
            end = text.size();
        // The "@" must be the first character of the line. A line with nothing but spaces after it
        // closes the current section, and the lines up to the next named one are dropped, as are
        // those before the first.
        if (text[position] == '@') {
            size_t nameEnd = end;
            if (nameEnd > position + 1 && text[nameEnd - 1] == '\r')
                --nameEnd;
            std::wstring name = System::fromUtf8(text.substr(position + 1, nameEnd - position - 1));
            trimSpaces(name);
            inSection = !name.empty();
            // In a file "@Move.anm" the line "@Left" makes an entry named "Left@Move".
            if (inSection)
                entries.push_back({name + base, std::string()});
        } else if (inSection) {
            // The line break is copied too, so the body keeps the line endings of the file.
            entries.back().body.append(text, position, next - position);
        }
        position = next;
    }
}

} // namespace

std::vector<ScriptEntry> ScriptFileParser::loadScriptFile(const std::wstring& path, bool ansi, bool multi)
{
    std::vector<ScriptEntry> entries;
    try {
        const std::wstring base = multi ? std::wstring() : baseName(path);
        std::string text = readWholeFile(path);
        if (ansi)
            text = System::toUtf8(System::fromAnsi(text));
        if (multi || (!base.empty() && base[0] == L'@'))
            splitSections(text, base, entries);
        else
            entries.push_back({base, std::move(text)});
    } catch (const std::exception& e) {
        System::Log::error("Effect::ScriptFileParser::loadScriptFile", "script file load faild.\n%s", e.what());
    }
    return entries;
}

} // namespace Effect
