/*
 * Turns the colour settings into matrices and offsets that shaders use to convert between YUV and
 * RGB, and picks which entry to use. InitializeColorTable reads both directions from the system
 * settings, or from built-in text when there is no setting service. Each line becomes a
 * ColorValues with three variants: limited range, full range and YC48. chooseEntry then selects by
 * number or by picture height, and findYuvColorSpace turns a name into such a number.
 */
#include "media/YUVformat.h"

#include "media/Direct3DService.h"
#include "setting/SettingService.h"
#include "system/Exception.h"
#include "system/Log.h"
#include "system/Singleton.h"
#include "system/Strings.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Media {

namespace {

constexpr const char* ValuesPlace = "Media::YUVformat::ColorValues::ColorValues";
constexpr const char* TablePlace = "Media::YUVformat::InitializeColorTable";
constexpr int MaxEntries = 100;

// The 16-bit YC48 samples hold 4096 per unit of luma in a signed 16-bit
// normalised texel.
constexpr float Yc48Scale = 32767.0f / 4096.0f;

using Block = YUVformat::ColorBlock;

// Reports where the bad value stands in its settings file, when that place is known.
[[noreturn]] void invalid(const System::IniFile::VALUE& value)
{
    std::string note = System::toUtf8(value.getPlaceText());
    throw System::Exception::message(ValuesPlace, "yuv color setting invalid", note.empty() ? nullptr : note.c_str());
}

void setRow(Block& block, int row, float a, float b, float c)
{
    block.transform[row][0] = a;
    block.transform[row][1] = b;
    block.transform[row][2] = c;
    block.transform[row][3] = 0.0f;
}

void setOffset(Block& block, float a, float b, float c)
{
    block.offset[0] = a;
    block.offset[1] = b;
    block.offset[2] = c;
    block.offset[3] = 0.0f;
}

// Decoding: the shader adds the offset to the texel, then applies the rows.
// An uploaded 4:2:2 texel reads (Cb, Y, Cr); a YC48 texel (Y, Cb, Cr).
void buildDecode(YUVformat::ColorValues& entry, const float c[9])
{
    const float luma = 255.0f / 219.0f, chroma = 255.0f / 224.0f;
    for (int row = 0; row < 3; ++row) {
        const float* m = c + row * 3;
        // The settings list coefficients as (Y, Cb, Cr), but the texel reads (Cb, Y, Cr), so the
        // first two swap. White at luma 235 becomes (235 - 16) / 255 after the offset, and times
        // 255 / 219 that is exactly 1.
        setRow(entry.limited, row, m[1] * chroma, m[0] * luma, m[2] * chroma);
        setRow(entry.full, row, m[1], m[0], m[2]);
        // A luma of 1.0 is stored as 4096 and reads as 4096 / 32767, which the scale brings back
        // to 1.0. The samples are signed, so chroma is already centred on zero and needs no
        // offset.
        setRow(entry.yc48, row, m[0] * Yc48Scale, m[1] * Yc48Scale, m[2] * Yc48Scale);
    }
    setOffset(entry.limited, -128.0f / 255.0f, -16.0f / 255.0f, -128.0f / 255.0f);
    setOffset(entry.full, -128.0f / 255.0f, 0.0f, -128.0f / 255.0f);
    setOffset(entry.yc48, 0.0f, 0.0f, 0.0f);
}

// Encoding: the shader applies the rows to the clamped colour, then adds
// the offset, giving (Y, Cb, Cr, alpha).
void buildEncode(YUVformat::ColorValues& entry, const float c[9])
{
    // One scale per output row: Y spans 219 steps, Cb and Cr 224. For white the BT.601 luma
    // weights sum to 1, giving 219 / 255, and the offset lifts that to 235 / 255.
    const float scales[3] = {219.0f / 255.0f, 224.0f / 255.0f, 224.0f / 255.0f};
    for (int row = 0; row < 3; ++row) {
        const float* m = c + row * 3;
        setRow(entry.limited, row, m[0] * scales[row], m[1] * scales[row], m[2] * scales[row]);
        setRow(entry.full, row, m[0], m[1], m[2]);
        setRow(entry.yc48, row, m[0] / Yc48Scale, m[1] / Yc48Scale, m[2] / Yc48Scale);
    }
    setOffset(entry.limited, 16.0f / 255.0f, 128.0f / 255.0f, 128.0f / 255.0f);
    setOffset(entry.full, 0.0f, 128.0f / 255.0f, 128.0f / 255.0f);
    setOffset(entry.yc48, 0.0f, 0.0f, 0.0f);
}

void readTable(YUVformat::ColorTable& table, const System::IniFile& file, const char* section,
               YUVformat::Direction direction)
{
    table = {};
    const System::IniFile::KeyMap& keys = file.getSection(section).keys();
    // Keys must run from 0 without a gap: with 0, 1 and 3 present, reading stops at 2 and entry 3
    // is ignored.
    for (int i = 0; i < MaxEntries; ++i) {
        const System::IniFile::VALUE* value = keys.find(std::to_string(i));
        if (!value)
            break;
        YUVformat::ColorValues entry(*value, direction);
        // The size before the push is the position the new entry will get, so the index is filled
        // first. The name is also copied before the entry is moved away, and the log reads that
        // copy.
        table.index.emplace(entry.name, table.entries.size());
        table.names.push_back(entry.name);
        table.entries.push_back(std::move(entry));
        System::Log::info(TablePlace, "[%s] %d: %s", section, i, System::toUtf8(table.names.back()).c_str());
    }
}

} // namespace

YUVformat::ColorValues::ColorValues(const System::IniFile::VALUE& value, Direction direction)
{
    std::vector<System::IniFile::VALUE> fields = value.split(",");
    // A name, a minimum height and nine coefficients, three per output row.
    if (fields.size() != 11)
        invalid(value);
    name = System::fromUtf8(fields[0].text);
    minHeight = fields[1].toInt();
    float c[9];
    for (int i = 0; i < 9; ++i) {
        c[i] = fields[2 + i].toFloat();
        // "nan" and "inf" read as numbers but would turn every converted
        // pixel into garbage.
        if (!std::isfinite(c[i]))
            invalid(value);
    }
    if (direction == Direction::YuvToRgb)
        buildDecode(*this, c);
    else
        buildEncode(*this, c);
    // The fourth row passes alpha through.
    for (Block* block : {&limited, &full, &yc48})
        block->transform[3][3] = 1.0f;
}

void YUVformat::InitializeColorTable()
{
    if (Setting::SettingService* service = System::Singleton<Setting::SettingService>::instance()) {
        InitializeColorTable(service->systemFile);
        return;
    }
    System::IniFile file;
    file.loadMemory(defaultSettings());
    InitializeColorTable(file);
}

void YUVformat::InitializeColorTable(const System::IniFile& file)
{
    readTable(yuvToRgb, file, "YUV2RGB", Direction::YuvToRgb);
    readTable(rgbToYuv, file, "RGB2YUV", Direction::RgbToYuv);
    // Both tables have already been replaced when this throws. Passing it guarantees the non-empty
    // tables that chooseEntry relies on.
    if (yuvToRgb.empty() || rgbToYuv.empty())
        throw System::Exception::message(TablePlace, "no yuv color setting");
}

size_t YUVformat::chooseByHeight(const ColorTable& table, int32_t height)
{
    if (table.size() < 2)
        return 0;
    size_t chosen = 0;
    for (size_t j = 1; j < table.size(); ++j) {
        int32_t minimum = table.entries[j].minHeight;
        // Takes the highest minimum that the height reaches, with the later entry winning a tie.
        // With the built-in table, height 480 stays at entry 0 and 1080 moves to entry 1, whose
        // minimum is 720. Entry 0 is also the fallback when no other entry fits.
        if (height >= minimum && minimum >= table.entries[chosen].minHeight)
            chosen = j;
    }
    return chosen;
}

size_t YUVformat::chooseEntry(const ColorTable& table, int32_t number, int32_t height)
{
    // Numbers count from 1, and zero or less means choose by height. A number past the end gives
    // the last entry: 5 in a table of two returns index 1. The table must not be empty, or size()
    // - 1 would wrap around.
    size_t chosen = number <= 0 ? chooseByHeight(table, height) : size_t(number) - 1;
    return std::min(chosen, table.size() - 1);
}

const char* YUVformat::defaultSettings()
{
    // In RGB2YUV the first three coefficients sum to 1 and each chroma triple sums to 0, so grey
    // input gives no chroma.
    return "[YUV2RGB]\n"
           "0=BT.601,0,1.0,0.0,1.402,1.0,-0.344136,-0.714136,1.0,1.772,0.0\n"
           "1=BT.709,720,1.0,0.0,1.5748,1.0,-0.187324,-0.468124,1.0,1.8556,0.0\n"
           "[RGB2YUV]\n"
           "0=BT.601,0,0.299,0.587,0.114,-0.168736,-0.331264,0.5,0.5,-0.418688,-0.081312\n"
           "1=BT.709,720,0.2126,0.7152,0.0722,-0.114572,-0.385428,0.5,0.5,-0.454153,-0.045847\n";
}

int32_t findYuvColorSpace(const std::wstring& name)
{
    if (name.empty())
        return 0;
    Direct3DService* service = Direct3DService::Get();
    if (!service)
        return 0;
    const auto& index = service->yuvFormat.rgbToYuv.index;
    auto found = index.find(name);
    // The result is one-based to suit chooseEntry: with the built-in settings "BT.709" gives 2. An
    // unknown name gives 0, which means choosing by height.
    return found == index.end() ? 0 : int32_t(found->second + 1);
}

} // namespace Media
