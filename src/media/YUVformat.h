#pragma once

#include "system/IniFile.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace Media {

// The YUV colour spaces of the program, read from the settings at start-up
// (system.conf sections "YUV2RGB" for decoding and "RGB2YUV" for encoding)
// and turned once into the constant blocks of the two conversion shaders.
// The tables are written only while the Direct3D service starts and read
// without a lock afterwards.
class YUVformat {
public:
    // The "Constant" buffer of the two conversion shaders: rows of the
    // transform, then the offset.
    struct ColorBlock {
        float transform[4][4] = {};
        float offset[4] = {};
    };
    static_assert(sizeof(ColorBlock) == 80);

    enum class Direction { YuvToRgb, RgbToYuv };

    // One configured colour space of one direction.
    struct ColorValues {
        // Parses "name,minimum height,c0,...,c8": the 3 x 3 matrix by rows
        // (YUV2RGB: rows R, G, B weighing Y, Cb, Cr; RGB2YUV: rows Y, Cb, Cr
        // weighing R, G, B).
        ColorValues(const System::IniFile::VALUE& value, Direction direction);

        std::wstring name;
        ColorBlock limited;  // 8-bit, luma 16..235 and chroma 16..240
        ColorBlock full;     // 8-bit, 0..255
        ColorBlock yc48;     // 16-bit, luma 0..4096 and chroma -2048..2048
        int32_t minHeight = 0;
    };

    struct ColorTable {
        std::vector<ColorValues> entries;
        // Names in table order, as the colour-space choices show them.
        std::vector<std::wstring> names;
        // The first entry of a name wins.
        std::unordered_map<std::wstring, size_t> index;

        size_t size() const { return entries.size(); }
        bool empty() const { return entries.empty(); }
    };

    // Both tables from system.conf of the settings service; without one,
    // from defaultSettings(). Throws "no yuv color setting" when either
    // table ends up empty, or the parse errors of ColorValues.
    void InitializeColorTable();
    // Both tables from the two sections of `file`.
    void InitializeColorTable(const System::IniFile& file);

    // The entry to take for a frame of `height` lines: the last entry whose
    // minimum height the frame reaches and that is at least as demanding as
    // the one held so far; entry 0 is the fallback.
    static size_t chooseByHeight(const ColorTable& table, int32_t height);
    // The entry of a colour-space number (index + 1; 0 or less chooses by
    // height), limited to the last entry. The table must not be empty.
    static size_t chooseEntry(const ColorTable& table, int32_t number, int32_t height);

    // The shipped colour spaces (BT.601 below 720 lines, BT.709 from 720
    // lines) as system.conf text, for a service that runs without the
    // settings service.
    static const char* defaultSettings();

    ColorTable yuvToRgb;
    ColorTable rgbToYuv;
};

// The index + 1 of a name in the RGB-to-YUV table of the running Direct3D
// service; 0 for an empty name, an unknown one, or no service.
int32_t findYuvColorSpace(const std::wstring& name);

} // namespace Media
