#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "media/Color.h"

namespace Effect {

// One colour of a palette; a name makes it a preset colour.
struct PaletteEntry {
    Media::ColorRGBA color{0.0f, 0.0f, 0.0f, 1.0f};
    std::wstring name;
};

// A named set of 64 colours, kept by the palette manager and shared with the
// palette controls. The key is the file's base name.
struct Palette {
    std::wstring key;
    std::vector<PaletteEntry> entries;
};

// The palette file "%Default%/<key>.palette": one line per entry,
// "<index>=<rrggbb>[|<name>]", 8-bit text with CR LF line ends, names in
// UTF-8.
class PaletteDefine {
public:
    static constexpr size_t entryCount = 64;

    // (name part, label part): a key "label.name" with exactly one point and
    // both parts non-empty shows as the name under the label; any other key
    // is its own name without label.
    static std::pair<std::wstring, std::wstring> splitKey(const std::wstring& key);

    // Writes the 64 lines (replacing the old file only once it is whole).
    // Throws when the file cannot be written, or when a name would break
    // its line ("|", CR or LF).
    static void savePaletteFile(const std::wstring& path, const std::vector<PaletteEntry>& entries);
    // The 64 entries of a file, or none when it cannot be opened. Bad lines
    // are skipped; entries without a line are black without name.
    static std::optional<std::vector<PaletteEntry>> readPaletteFile(const std::wstring& path);
    // The entries of a file's text.
    static std::vector<PaletteEntry> parsePaletteText(std::string_view text);
    // Makes the palette 64 entries of the eight base colours in eight
    // shades, the first shade of each named after it.
    static void resetDefaultColors(Palette& palette);

    // Whether a colour name can stand in a palette line.
    static bool isValidColorName(const std::wstring& name);
    // Whether a key names a file of the palette folder itself: not empty,
    // no "/", line break or NUL, not "." or "..".
    static bool isValidKey(const std::wstring& key);
};

} // namespace Effect
