/*
 * Converts palettes between their 64 entries in memory and the line-based text on disk, and builds
 * the default colours. Reading is lenient: a line that fails a check is dropped and its entry
 * keeps what it had. Writing is strict: a name that cannot stand in a line stops the save with an
 * exception. The functions keep no state between calls, so what they work on comes from the
 * caller.
 */
#include "effect/PaletteDefine.h"

#include <cmath>
#include <stdexcept>

#include "media/Color.h"
#include "system/Exception.h"
#include "system/File.h"
#include "system/Log.h"
#include "system/ProgramTables.h"
#include "system/Strings.h"

namespace Effect {

namespace {

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Expects a character that isHexDigit accepts; anything else falls through to the last line and
// gives a meaningless number.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return c - 'A' + 10;
}

// Exactly six hexadecimal digits with blanks around them; anything else is
// no colour, and its line is skipped rather than read as an undefined one.
bool parseColor(std::string_view text, Media::ColorRGBA& color)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    if (text.size() != 6)
        return false;
    for (char c : text)
        if (!isHexDigit(c))
            return false;
    // Two digits make one channel: "ff8000" gives 255 / 255 = 1, 128 / 255 = 0.502 and 0. The text
    // holds no alpha, so a parsed colour is opaque.
    auto channel = [&](size_t at) { return static_cast<float>(hexValue(text[at]) * 16 + hexValue(text[at + 1])) / 255.0f; };
    color = {channel(0), channel(2), channel(4), 1.0f};
    return true;
}

// The entry index as the standard string-to-integer conversion reads it
// (leading white space, a sign, digits, anything after them ignored).
bool parseIndex(const std::string& text, int& index)
{
    try {
        // Text without a number, or one too large for int, throws and becomes false. "12abc" reads
        // as 12, while "-1" and "64" convert but fail the range check below.
        index = std::stoi(text);
    } catch (const std::exception&) {
        return false;
    }
    return index >= 0 && index < static_cast<int>(PaletteDefine::entryCount);
}

} // namespace

std::pair<std::wstring, std::wstring> PaletteDefine::splitKey(const std::wstring& key)
{
    // "warm.sunset" gives the name "sunset" and the label "warm"; ".a", "a." and "a.b.c" come back
    // whole with an empty label.
    const size_t point = key.find(L'.');
    if (point != std::wstring::npos && point > 0 && point + 1 < key.size()
        && key.find(L'.', point + 1) == std::wstring::npos)
        return {key.substr(point + 1), key.substr(0, point)};
    return {key, std::wstring()};
}

bool PaletteDefine::isValidColorName(const std::wstring& name)
{
    // The explicit length 4 keeps the NUL in the searched set; without it the literal would end
    // before that character.
    return name.find_first_of(std::wstring(L"|\r\n\0", 4)) == std::wstring::npos;
}

bool PaletteDefine::isValidKey(const std::wstring& key)
{
    if (key.empty() || key == L"." || key == L"..")
        return false;
    return key.find_first_of(std::wstring(L"/\r\n\0", 4)) == std::wstring::npos;
}

void PaletteDefine::savePaletteFile(const std::wstring& path, const std::vector<PaletteEntry>& entries)
{
    constexpr const char* place = "Effect::PaletteDefine::savePaletteFile";
    System::Log::info(place, "save palette file : %s", System::toUtf8(path).c_str());
    std::string text;
    for (size_t i = 0; i < entries.size() && i < entryCount; ++i) {
        const PaletteEntry& entry = entries[i];
        // The check runs while the text is still being built, before the file is opened, so a bad
        // name leaves the file on disk untouched.
        if (!isValidColorName(entry.name))
            throw System::Exception::messageFormat(place, "invalid color name.", L"%ls", entry.name.c_str());
        // Alpha is left out here; it comes back as 1 when the line is read.
        const Media::RGB8 rgb = Media::RGB8::fromColorRGB({entry.color.r, entry.color.g, entry.color.b});
        text += std::to_string(i) + "=" + rgb.toHexString();
        if (!entry.name.empty())
            text += "|" + System::toUtf8(entry.name);
        text += "\r\n";
    }
    System::File file;
    file.open(path, System::File::ModeWrite);
    file.write(text.data(), text.size());
    file.close();
}

std::optional<std::vector<PaletteEntry>> PaletteDefine::readPaletteFile(const std::wstring& path)
{
    std::string bytes;
    if (!System::File::loadBytes(path, bytes))
        return std::nullopt;
    return parsePaletteText(bytes);
}

std::vector<PaletteEntry> PaletteDefine::parsePaletteText(std::string_view text)
{
    std::vector<PaletteEntry> entries(entryCount);
    while (!text.empty()) {
        const size_t lineEnd = text.find('\n');
        std::string_view line = text.substr(0, lineEnd);
        // Without a final line feed the rest of the text is the last line, and removing all of it
        // ends the loop.
        text.remove_prefix(lineEnd == std::string_view::npos ? text.size() : lineEnd + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.remove_suffix(1);
        if (line.empty() || line.front() == ';')
            continue;
        const std::vector<std::string> sides = System::String::split(std::string(line), '=');
        if (sides.size() != 2)
            continue;
        int index = 0;
        if (!parseIndex(sides[0], index))
            continue;
        const std::vector<std::string> pieces = System::String::split(sides[1], '|');
        Media::ColorRGBA color;
        if (!parseColor(pieces[0], color))
            continue;
        // Reached only after index and colour have both passed, so a bad line cannot half change
        // an entry. When an index occurs twice the later line wins, and without a name part it
        // clears the earlier name.
        PaletteEntry& entry = entries[static_cast<size_t>(index)];
        entry.color = color;
        entry.name = pieces.size() > 1 ? System::fromUtf8(pieces[1]) : std::wstring();
    }
    return entries;
}

void PaletteDefine::resetDefaultColors(Palette& palette)
{
    palette.entries.resize(entryCount, PaletteEntry{{0.0f, 0.0f, 0.0f, 0.0f}, {}});
    constexpr float shades[8] = {1.0f, 0.875f, 0.75f, 0.625f, 0.5f, 0.375f, 0.25f, 0.125f};
    for (size_t b = 0; b < 8; ++b) {
        const System::ProgramTable::NamedColor& base = System::ProgramTable::namedColors[b];
        for (size_t s = 0; s < 8; ++s) {
            PaletteEntry& entry = palette.entries[b * 8 + s];
            const float f = shades[s];
            // Entry 10 is base colour 1 in shade 2, so its channels are 0.75 of the base. Alpha is
            // not scaled, as shading must not change opacity.
            entry.color = {f * base.r, f * base.g, f * base.b, base.a};
            if (s == 0)
                entry.name = base.name;
        }
    }
}

} // namespace Effect
