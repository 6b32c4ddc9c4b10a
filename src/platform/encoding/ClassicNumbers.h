#pragma once

#include <cstdarg>
#include <cstddef>

// Numbers as files, scripts and settings hold them: a point before the
// fraction and no grouping, whatever locale the process has (Qt, or a
// plug-in loaded into the process, may set one from the environment).
namespace Platform::Encoding {

// strtod and strtof in the "C" locale.
double parseClassicDouble(const char* text, char** end);
float parseClassicFloat(const char* text, char** end);
double parseClassicDouble(const wchar_t* text, wchar_t** end);
float parseClassicFloat(const wchar_t* text, wchar_t** end);

// vsnprintf and vswprintf in the "C" locale.
int formatClassic(char* buffer, size_t size, const char* format, va_list args);
int formatClassic(wchar_t* buffer, size_t size, const wchar_t* format, va_list args);

} // namespace Platform::Encoding
