#pragma once

#include <cstdarg>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace System {

// Text conversions. Wide strings are UTF-32 here; the "ANSI code page" of
// legacy files is CP932. Invalid input never throws: undecodable units
// become the replacement character (U+FFFD, or "?" in CP932).
void fromUtf8(const char* text, std::wstring& out);
void toUtf8(const wchar_t* text, std::string& out);
void fromAnsi(const char* text, std::wstring& out);
std::wstring fromUtf8(const std::string& text);
std::string toUtf8(const std::wstring& text);
std::wstring fromAnsi(const std::string& text);

// Natural order for names shown to the user: digit runs compare as numbers;
// case, symbols, kana type and character width are ignored. -1, 0 or 1.
int compareNaturalString(const std::wstring& a, const std::wstring& b);

namespace String {

// A carriage return or a line feed anywhere in the text.
bool hasLineBreak(std::wstring_view text);
bool hasLineBreak(std::string_view text);

// The value of a hexadecimal digit of either case, -1 for another
// character.
int hexDigit(wchar_t c);

void toAnsi(const wchar_t* text, std::string& out);
std::string toAnsi(const std::wstring& text);

// Replaces every occurrence; the inserted text is never searched again.
void replaceAll(std::wstring& target, const std::wstring& search, const std::wstring& replacement);

// Replaces every "{name}" by what the resolver returns for the name; the
// resolver's texts are never scanned again.
void replaceBraces(std::wstring& target, const std::function<const wchar_t*(const std::wstring&)>& resolver);

// Numbers read with a point before the fraction whatever the process
// locale: strtod and strtof, and std::stod and std::stof (which throw
// std::invalid_argument or std::out_of_range) alike.
double parseDouble(const char* text, char** end);
float parseFloat(const char* text, char** end);
double parseDouble(const wchar_t* text, wchar_t** end);
float parseFloat(const wchar_t* text, wchar_t** end);
double toDouble(const std::string& text, size_t* used = nullptr);
float toFloat(const std::string& text, size_t* used = nullptr);
double toDouble(const std::wstring& text, size_t* used = nullptr);
float toFloat(const std::wstring& text, size_t* used = nullptr);

bool startsWith(const char* text, const char* prefix);
void trimSpace(std::wstring& text);
const char* skipToChar(const char* position, char c);

// Writes "[-]hh:mm:ss.ff" / "[-]hh:mm:ss" into 16 wide characters.
void formatTimeFraction(wchar_t (&buffer)[16], double seconds);
void formatTime(wchar_t (&buffer)[16], double seconds);

// Bounded printf-style formatting into N characters (at most N - 1 kept,
// always terminated). Wide formats use %ls for wide strings, as on every
// standard C library (only %s for narrow ones).
int formatBounded(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int vformatBounded(char* buffer, size_t size, const char* format, va_list args);
int formatBounded(wchar_t* buffer, size_t size, const wchar_t* format, ...);
int vformatBounded(wchar_t* buffer, size_t size, const wchar_t* format, va_list args);

std::wstring format(const wchar_t* format, ...);
std::string formatNarrow(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::vector<std::string> splitComma(const std::string& text);
std::vector<std::string> split(const std::string& text, char separator);
std::vector<std::wstring> split(const std::wstring& text, wchar_t separator);

void trimZeroFraction(std::string& number);

template <typename Range>
std::wstring join(const Range& range, std::wstring initial, wchar_t separator)
{
    for (const auto& element : range) {
        initial.push_back(separator);
        initial.append(element);
    }
    return initial;
}

} // namespace String
} // namespace System
