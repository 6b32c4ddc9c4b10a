/*
 * Converts between a rate/scale pair and the decimal number shown for it. In both directions a
 * settings table comes first, whose keys are the shown numbers and whose values are "rate" or
 * "rate/scale"; arithmetic serves only where no readable entry matches. With the entry 29.97 =
 * 30000/1001 the two convert into each other exactly, while without it 29.97 becomes 2997/100.
 */
#include "edit/FrameRate.h"

#include "setting/SettingService.h"
#include "system/Singleton.h"
#include "system/ShortDecimal.h"
#include "system/Strings.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace Edit {

namespace {

System::IniFile::SectionRef frameRateTable()
{
    static const std::string noName;
    static const System::IniFile::KeyMap noKeys;
    // Without a settings service the table is empty and the arithmetic decides. The empty name and
    // map are static because the result is built from their addresses.
    if (auto* settings = System::Singleton<Setting::SettingService>::instance())
        return settings->frameRate.section();
    return System::IniFile::SectionRef(&noName, &noKeys);
}

// A whole decimal integer of 32 bits, nothing else in the text.
std::optional<int32_t> readInteger(const std::string& text)
{
    // An empty text would otherwise pass as 0, since the conversion stops at its end at once.
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno == ERANGE || *end != '\0' || value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<int32_t>(value);
}

std::optional<double> readNumber(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const double value = System::String::parseDouble(text.c_str(), &end);
    if (errno == ERANGE || *end != '\0' || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// "rate/scale" or "rate".
std::optional<FrameRate> readRate(const std::string& text)
{
    const size_t slash = text.find('/');
    // Without a slash this takes the whole text. "30" gives 30/1, while "30/" and "30/1/2" are
    // refused by the second readInteger.
    const std::optional<int32_t> rate = readInteger(text.substr(0, slash));
    if (!rate)
        return std::nullopt;
    if (slash == std::string::npos)
        return FrameRate{*rate, 1};
    const std::optional<int32_t> scale = readInteger(text.substr(slash + 1));
    if (!scale)
        return std::nullopt;
    return FrameRate{*rate, *scale};
}

} // namespace

std::wstring formatFrameRate(int32_t rate, int32_t scale)
{
    return System::String::shortDecimal(getFrameRateValue(rate, scale));
}

double getFrameRateValue(int32_t rate, int32_t scale)
{
    return getFrameRateValue(frameRateTable(), rate, scale);
}

double getFrameRateValue(const System::IniFile::SectionRef& table, int32_t rate, int32_t scale)
{
    for (const auto& [key, value] : table.keys()) {
        const std::optional<FrameRate> entry = readRate(value.text);
        // Pairs are compared unreduced: 60/2 does not match an entry of 30/1.
        if (!entry || entry->rate != rate || entry->scale != scale)
            continue;
        if (const std::optional<double> shown = readNumber(key))
            return *shown;
    }
    if (scale == 0)
        return 0.0;
    return static_cast<double>(rate) / static_cast<double>(scale);
}

FrameRate getFrameRateFromValue(double value)
{
    return getFrameRateFromValue(frameRateTable(), value);
}

FrameRate getFrameRateFromValue(const System::IniFile::SectionRef& table, double value)
{
    for (const auto& [key, text] : table.keys()) {
        const std::optional<double> shown = readNumber(key);
        // Only an exactly equal number matches; a nearby value such as 29.9701 goes on to the
        // arithmetic.
        if (!shown || *shown != value)
            continue;
        if (const std::optional<FrameRate> entry = readRate(text.text))
            return *entry;
    }
    // Scaling down would never make an infinite value fit.
    if (!std::isfinite(value))
        return FrameRate{0, 1};
    // Six decimals where the rate fits in 32 bits, fewer for large values.
    long long scale = 1000000;
    long long rate = 0;
    for (;;) {
        const double scaled = std::round(value * static_cast<double>(scale));
        // Tested before the cast, which must not overflow. 3000.5 is too large at 1000000, fits at
        // 100000 as 300050000, and ends below as 30005/10.
        if (std::fabs(scaled) <= static_cast<double>(INT32_MAX)) {
            rate = static_cast<long long>(scaled);
            break;
        }
        if (scale == 1)
            return FrameRate{0, 1};
        scale /= 10;
    }
    // Only factors of ten are removed, so 12.5 gives 125/10, not 25/2. Stopping at scale 1 keeps
    // the zero of 30, and a rate of 0 ends as 0/1.
    while (scale > 1 && rate % 10 == 0) {
        rate /= 10;
        scale /= 10;
    }
    return FrameRate{static_cast<int32_t>(rate), static_cast<int32_t>(scale)};
}

} // namespace Edit
