#pragma once

#include "system/IniFile.h"

#include <cstdint>
#include <string>

namespace Edit {

// A frame rate as rate / scale.
struct FrameRate {
    int32_t rate = 0;
    int32_t scale = 1;
};

// Frames per second as shown to the user: the key of the first entry of
// "system.conf" [FrameRate] whose value is exactly rate/scale (or rate for
// scale 1), else rate / scale; 0 for a scale of 0.
double getFrameRateValue(int32_t rate, int32_t scale);
double getFrameRateValue(const System::IniFile::SectionRef& table, int32_t rate, int32_t scale);

// The rate and scale of a frames-per-second value: the first entry whose key
// is exactly the value, else the value to six decimals reduced by powers of
// ten (29.97 gives 2997/100). A value too large for that precision keeps
// fewer decimals; one beyond the 32-bit range, or not finite, gives 0/1.
FrameRate getFrameRateFromValue(double value);
FrameRate getFrameRateFromValue(const System::IniFile::SectionRef& table, double value);

// The frame rate as the editor writes it, without "fps": the value of
// getFrameRateValue in "%f" without trailing zeros (30000/1001 gives 29.97).
std::wstring formatFrameRate(int32_t rate, int32_t scale);

} // namespace Edit
