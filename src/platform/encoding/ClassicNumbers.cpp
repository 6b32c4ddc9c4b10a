/*
 * Parses and prints numbers by the rules of the "C" locale, whatever locale is in force. The
 * parsers hand one shared locale object to the strtod_l family and leave the thread's locale
 * alone, while the formatters switch the calling thread over for the length of one call through
 * ClassicScope.
 */
#include "platform/encoding/ClassicNumbers.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <locale.h>

namespace Platform::Encoding {

namespace {

// Made once, never freed: it lives as long as the process.
locale_t classicLocale()
{
    static const locale_t classic = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return classic;
}

// The calling thread formats in the "C" locale while it lives.
class ClassicScope {
public:
    // uselocale affects only the calling thread and returns the locale it replaces, which the
    // destructor puts back; nested scopes therefore unwind correctly.
    ClassicScope() : previous_(uselocale(classicLocale())) {}
    ~ClassicScope() { uselocale(previous_); }
    ClassicScope(const ClassicScope&) = delete;
    ClassicScope& operator=(const ClassicScope&) = delete;

private:
    locale_t previous_;
};

} // namespace

double parseClassicDouble(const char* text, char** end)
{
    return strtod_l(text, end, classicLocale());
}

float parseClassicFloat(const char* text, char** end)
{
    return strtof_l(text, end, classicLocale());
}

double parseClassicDouble(const wchar_t* text, wchar_t** end)
{
    return wcstod_l(text, end, classicLocale());
}

float parseClassicFloat(const wchar_t* text, wchar_t** end)
{
    return wcstof_l(text, end, classicLocale());
}

int formatClassic(char* buffer, size_t size, const char* format, va_list args)
{
    ClassicScope scope;
    return std::vsnprintf(buffer, size, format, args);
}

int formatClassic(wchar_t* buffer, size_t size, const wchar_t* format, va_list args)
{
    // Unlike vsnprintf, vswprintf returns a negative number when the text does not fit, not the
    // length needed.
    ClassicScope scope;
    return std::vswprintf(buffer, size, format, args);
}

} // namespace Platform::Encoding
