/*
 * Rewrites sizes held as text in a loaded style model, so whatever reads the model afterwards gets
 * scaled numbers. Each value passes through readInt, which turns away text without a leading
 * integer, and then scaled, which multiplies, rounds and formats it. Run it once per loaded model:
 * a second run would scale the scaled numbers again.
 */
#include "setting/StyleScaling.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

namespace Setting {

namespace {

// The integer a text begins with, as the ini reader reads integers.
bool readInt(const std::string& text, long& value)
{
    if (text.empty())
        return false;
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    value = std::strtol(start, &end, 10);
    // strtol stops at the first non-digit, so "12px" reads as 12. The explicit bounds matter where
    // long is wider than int.
    return end != start && errno != ERANGE && value >= INT_MIN && value <= INT_MAX;
}

std::string scaled(long value, float scale)
{
    // At scale 1.5 a 5 gives 7.5 and becomes 8; 0 and negative numbers become 1.
    long result = std::lround(static_cast<double>(value) * static_cast<double>(scale));
    return std::to_string(std::max(1L, result));
}

} // namespace

void scaleStyle(System::IniFile& style, float scale)
{
    // The hasSection test keeps getOrCreateSection from adding an empty section.
    if (System::IniFile::KeyMap* layout = style.hasSection("Layout") ? &style.getOrCreateSection("Layout") : nullptr) {
        for (auto& [key, value] : *layout) {
            if (key == "ExplorerWindowNum")
                continue; // a number of panels, not a size
            long number = 0;
            if (readInt(value.text, number))
                value.text = scaled(number, scale);
        }
    }
    if (System::IniFile::KeyMap* font = style.hasSection("Font") ? &style.getOrCreateSection("Font") : nullptr) {
        for (auto& [key, value] : *font) {
            size_t comma = value.text.find(',');
            std::string size = value.text.substr(0, comma);
            long number = 0;
            if (!readInt(size, number))
                continue;
            std::string text = scaled(number, scale);
            if (comma != std::string::npos) {
                size_t next = value.text.find(',', comma + 1);
                // At scale 1.5 "16,Arial,x" becomes "24,Arial"; without a second comma the count
                // is npos, which takes the whole rest.
                text += "," + value.text.substr(comma + 1, next == std::string::npos ? next : next - comma - 1);
            }
            value.text = std::move(text);
        }
    }
}

} // namespace Setting
