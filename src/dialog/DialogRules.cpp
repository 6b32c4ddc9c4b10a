/*
 * Checks the texts of dialog fields and converts numbers and colours. Each rule returns an
 * acceptance or a refusal with a message, some with a detail such as the permitted range or the
 * forbidden characters. The converting rules also write to a reference: the numeric ones store a
 * readable number before testing its range, so a refusal does not mean that the target is
 * unchanged.
 */
#include "dialog/DialogRules.h"
#include "system/Strings.h"

#include <cerrno>
#include <cstdarg>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <regex>

namespace Dialog::Rules {

namespace {

// The backslash must stay first: `folder` skips it by starting at the second character.
constexpr const wchar_t* nameCharacters = L"\\/:*?\"'<>|%=,.";
constexpr const wchar_t* nameCharacterList = L"  \\ / :*? \"'<>|%=,.";
// The same list without the backslash and the space after it.
constexpr const wchar_t* folderCharacterList = L"  / :*? \"'<>|%=,.";
constexpr size_t colorDigits = 6;

std::wstring rangeText(const wchar_t* format, ...)
{
    wchar_t buffer[128];
    va_list args;
    va_start(args, format);
    std::vswprintf(buffer, sizeof(buffer) / sizeof(buffer[0]), format, args);
    va_end(args);
    return buffer;
}

} // namespace

RuleResult text(const std::wstring& value, bool required)
{
    if (value.empty() && required)
        return RuleResult::refuse(requiredMessage);
    return RuleResult::accept();
}

RuleResult name(const std::wstring& value)
{
    if (value.find_first_of(nameCharacters) != std::wstring::npos)
        return RuleResult::refuse(invalidCharacterMessage, nameCharacterList);
    return RuleResult::accept();
}

RuleResult folder(const std::wstring& value)
{
    if (value.empty())
        return RuleResult::accept();
    // Accepts "a\b" but refuses "\a", "a\" and "a\\b", so no folder name in the path is empty.
    if (value.front() == L'\\' || value.back() == L'\\' || value.find(L"\\\\") != std::wstring::npos)
        return RuleResult::refuse(badFormatMessage);
    if (value.find_first_of(nameCharacters + 1) != std::wstring::npos)
        return RuleResult::refuse(invalidCharacterMessage, folderCharacterList);
    return RuleResult::accept();
}

RuleResult frame(const std::wstring& value)
{
    // Accepts "30", "1.5" and "30f"; refuses "1.5f", ".5" and "5.", since a point needs digits on
    // both sides and "f" follows whole numbers only.
    static const std::wregex pattern(L"^[0-9]+([.]?[0-9]+|f)?$", std::regex::ECMAScript);
    if (!std::regex_match(value, pattern))
        return RuleResult::refuse(invalidValueMessage);
    return RuleResult::accept();
}

RuleResult integer(const std::wstring& text, int minimum, int maximum, int& value)
{
    const std::wstring detail = rangeText(L"(%d - %d)", minimum, maximum);
    if (text.empty())
        return RuleResult::refuse(invalidValueMessage, detail);
    const wchar_t* begin = text.c_str();
    wchar_t* end = nullptr;
    // A successful `wcstoll` leaves `errno` alone, so an old ERANGE would otherwise refuse a good
    // number.
    errno = 0;
    const long long read = std::wcstoll(begin, &end, 10);
    // Reading as `long long` lets 3000000000 be recognised as too large for an `int`; it is
    // refused here, before the cast, and `value` stays as it was.
    if (end == begin || errno == ERANGE || read < INT_MIN || read > INT_MAX)
        return RuleResult::refuse(invalidValueMessage, detail);
    value = static_cast<int>(read);
    // With a range of 0 to 100, "150" is refused although `value` already holds 150.
    if (value < minimum || value > maximum)
        return RuleResult::refuse(invalidValueMessage, detail);
    return RuleResult::accept();
}

RuleResult number(const std::wstring& text, double minimum, double maximum, double& value)
{
    const std::wstring detail = rangeText(L"(%.16lg - %.16lg)", minimum, maximum);
    const size_t first = text.find_first_not_of(L' ');
    if (first == std::wstring::npos)
        return RuleResult::refuse(invalidValueMessage, detail);
    const size_t last = text.find_last_not_of(L' ');
    // For "  1.5 " `first` is 2 and `last` is 4, so three characters remain. The copy has to
    // outlive `begin` and `end`, which point into it.
    const std::wstring trimmed = text.substr(first, last - first + 1);
    const wchar_t* begin = trimmed.c_str();
    wchar_t* end = nullptr;
    errno = 0;
    const double read = System::String::parseDouble(begin, &end);
    // "nan" and "inf" read as numbers but would pass every range check.
    if (end == begin || errno == ERANGE || !std::isfinite(read))
        return RuleResult::refuse(invalidValueMessage, detail);
    value = read;
    if (value < minimum || value > maximum)
        return RuleResult::refuse(invalidValueMessage, detail);
    return RuleResult::accept();
}

RuleResult color(const std::wstring& text, Media::ColorRGBA& value)
{
    if (text.empty()) {
        // An empty field is a valid choice and differs from black "000000" by its alpha of 0.
        value = Media::ColorRGBA{0.0f, 0.0f, 0.0f, 0.0f};
        return RuleResult::accept();
    }
    if (text.size() != colorDigits)
        return RuleResult::refuse(invalidValueMessage);
    // The length alone would let "#FF800" through; here its "#" refuses it before the parser sees
    // it.
    for (wchar_t c : text) {
        if (!std::iswxdigit(static_cast<wint_t>(c)))
            return RuleResult::refuse(invalidValueMessage);
    }
    try {
        value = Media::ColorRGBA::parseHexWide(text.c_str());
    } catch (const std::exception&) {
        return RuleResult::refuse(invalidValueMessage);
    }
    return RuleResult::accept();
}

} // namespace Dialog::Rules
