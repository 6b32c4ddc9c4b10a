/*
 * Converts text between UTF-8, CP932 and wide strings, orders names naturally, and parses,
 * formats, splits and trims text. Encoding, number parsing and printf work go to the
 * Platform::Encoding helpers; the code here adds bounds, termination, null checks and exceptions
 * around them. The string forms of the conversions go through c_str() to the pointer forms, so a
 * text ends at its first null character. Name comparison folds both texts to one spelling and then
 * walks them side by side. Nothing is kept between calls.
 */
#include "system/Strings.h"

#include "system/ShortDecimal.h"
#include "platform/encoding/ClassicNumbers.h"
#include "platform/encoding/HexDigits.h"
#include "platform/encoding/Iconv.h"
#include "platform/encoding/Utf8.h"
#include "platform/encoding/Utf8Cut.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <cctype>
#include <cwctype>
#include <functional>
#include <stdexcept>
#include <type_traits>

namespace System {

void fromUtf8(const char* text, std::wstring& out)
{
    Platform::Encoding::fromUtf8(text, out);
}

void toUtf8(const wchar_t* text, std::string& out)
{
    Platform::Encoding::toUtf8(text, out);
}

void fromAnsi(const char* text, std::wstring& out)
{
    out.clear();
    if (!text || !*text)
        return;
    // The substitute is spelled in the bytes of the target encoding. Its length is given because
    // the bytes hold zeros, at which a plain C string would end.
    const std::string sub("\xFD\xFF\x00\x00", 4); // U+FFFD in UTF-32LE
    std::string bytes = Platform::Encoding::convert("CP932", Platform::Encoding::wideCode(), text, sub, 1);
    // The converter returns raw bytes, so the length is divided back into characters: 12 bytes are
    // 3 characters of 4 bytes.
    out.assign(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
}

std::wstring fromUtf8(const std::string& text)
{
    std::wstring out;
    fromUtf8(text.c_str(), out);
    return out;
}

std::string toUtf8(const std::wstring& text)
{
    std::string out;
    toUtf8(text.c_str(), out);
    return out;
}

std::wstring fromAnsi(const std::string& text)
{
    std::wstring out;
    fromAnsi(text.c_str(), out);
    return out;
}

namespace {

// Half-width katakana U+FF61..U+FF9F as their full-width forms; the last
// two are the voiced and semi-voiced sound marks.
constexpr wchar_t halfWidthKana[] = {
    0x3002, 0x300C, 0x300D, 0x3001, 0x30FB, 0x30F2, 0x30A1, 0x30A3,
    0x30A5, 0x30A7, 0x30A9, 0x30E3, 0x30E5, 0x30E7, 0x30C3, 0x30FC,
    0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA, 0x30AB, 0x30AD, 0x30AF,
    0x30B1, 0x30B3, 0x30B5, 0x30B7, 0x30B9, 0x30BB, 0x30BD, 0x30BF,
    0x30C1, 0x30C4, 0x30C6, 0x30C8, 0x30CA, 0x30CB, 0x30CC, 0x30CD,
    0x30CE, 0x30CF, 0x30D2, 0x30D5, 0x30D8, 0x30DB, 0x30DE, 0x30DF,
    0x30E0, 0x30E1, 0x30E2, 0x30E4, 0x30E6, 0x30E8, 0x30E9, 0x30EA,
    0x30EB, 0x30EC, 0x30ED, 0x30EF, 0x30F3, 0x309B, 0x309C,
};
constexpr wchar_t halfWidthFirst = 0xFF61;
constexpr wchar_t halfWidthLast = 0xFF9F;
// The sound marks are also the last two entries of the table, so a mark that combines with nothing
// is still widened like any other character.
constexpr wchar_t halfWidthVoiced = 0xFF9E;
constexpr wchar_t halfWidthSemiVoiced = 0xFF9F;

// The full-width katakana a half-width sound mark makes of the one before
// it (ｶﾞ is ガ, ﾊﾟ is パ), or 0 when the two do not combine.
wchar_t withSoundMark(wchar_t kana, wchar_t mark)
{
    // The five kana of the "ha" row are the ones that take both marks. Unicode places the voiced
    // form one after the plain one and the semi-voiced form two after: ハ is 30CF, バ 30D0, パ 30D1.
    const bool hRow = kana == 0x30CF || kana == 0x30D2 || kana == 0x30D5 || kana == 0x30D8 || kana == 0x30DB;
    if (mark == halfWidthSemiVoiced)
        return hRow ? static_cast<wchar_t>(kana + 2) : 0;
    // The voiced form of this kana lies far from it, so adding 1 would give the wrong character
    // (30A7, a small ェ).
    if (kana == 0x30A6) // ウ
        return 0x30F4;
    // From カ (30AB) to チ (30C1) plain and voiced kana alternate, so the plain ones are at even
    // distances from 30AB. The small ッ at 30C3 shifts that rhythm, which is why ツ, テ and ト are
    // listed one by one.
    const bool kToT = (kana >= 0x30AB && kana <= 0x30C1 && (kana - 0x30AB) % 2 == 0) || kana == 0x30C4 ||
                      kana == 0x30C6 || kana == 0x30C8;
    return kToT || hRow ? static_cast<wchar_t>(kana + 1) : 0;
}

// Folds one character: full-width ASCII to ASCII, katakana to hiragana,
// upper case to lower case.
wchar_t foldCharacter(wchar_t c)
{
    // Width is folded before case, so that a full-width letter passes through both steps: FF21
    // becomes 41 ("A"), then 61 ("a").
    if (c >= 0xFF01 && c <= 0xFF5E)
        c = static_cast<wchar_t>(c - 0xFF01 + 0x21);
    // The hiragana block has the same layout 0x60 lower: ア (30A2) becomes あ (3042). The middle dot
    // 30FB and the long vowel mark 30FC lie outside the range and stay as they are.
    if (c >= 0x30A1 && c <= 0x30F6)
        c = static_cast<wchar_t>(c - 0x60);
    if (c < 0x80)
        return static_cast<wchar_t>(std::tolower(static_cast<int>(c)));
    return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
}

// The text as natural comparison sees it: half-width katakana widened
// (with its sound marks combined), then every character folded.
std::wstring foldNatural(const std::wstring& text)
{
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        wchar_t c = text[i];
        if (c >= halfWidthFirst && c <= halfWidthLast) {
            c = halfWidthKana[c - halfWidthFirst];
            // At the end of the text 0 stands for the next character, which is neither mark.
            const wchar_t next = i + 1 < text.size() ? text[i + 1] : 0;
            if (next == halfWidthVoiced || next == halfWidthSemiVoiced) {
                if (wchar_t combined = withSoundMark(c, next)) {
                    c = combined;
                    // The mark is used up by the combined kana, so two characters such as ｶﾞ give
                    // one. Without this step the mark would be added again on its own.
                    ++i;
                }
            }
        }
        out.push_back(foldCharacter(c));
    }
    return out;
}

// Decides what comparison skips. ASCII counts as a symbol unless it is a letter or digit, so
// spaces, points, hyphens and underscores are all ignored. Full-width ASCII punctuation needs no
// range here because folding has already made it ASCII, and the half-width middle dot has become
// 30FB.
bool isSymbol(wchar_t c)
{
    if (c < 0x80)
        return !std::isalnum(static_cast<int>(c));
    // Full-width and ideographic punctuation and spaces.
    return (c >= 0x3000 && c <= 0x303F) || c == 0x30FB;
}

} // namespace

// Steps through both folded texts, skipping symbols, and takes a digit run on both sides as one
// number. The first difference decides. Texts that differ only in ignored details give 0
// ("File-01" and "file 1"), so 0 does not mean that the strings are identical.
int compareNaturalString(const std::wstring& original, const std::wstring& other)
{
    const std::wstring a = foldNatural(original);
    const std::wstring b = foldNatural(other);
    size_t i = 0, j = 0;
    for (;;) {
        // Symbols are skipped before the end test, so trailing ones do not count: "abc!" equals
        // "abc".
        while (i < a.size() && isSymbol(a[i]))
            ++i;
        while (j < b.size() && isSymbol(b[j]))
            ++j;
        if (i >= a.size() || j >= b.size())
            break;
        wchar_t ca = a[i];
        wchar_t cb = b[j];
        bool da = ca >= L'0' && ca <= L'9';
        bool db = cb >= L'0' && cb <= L'9';
        if (da && db) {
            size_t ia = i, jb = j;
            // Leading zeros are dropped so that the length of what remains can be compared; "007"
            // and "7" both leave one digit. A run of zeros leaves none and sorts below every other
            // number.
            while (ia < a.size() && a[ia] == L'0')
                ++ia;
            while (jb < b.size() && b[jb] == L'0')
                ++jb;
            size_t ea = ia, eb = jb;
            while (ea < a.size() && a[ea] >= L'0' && a[ea] <= L'9')
                ++ea;
            while (eb < b.size() && b[eb] >= L'0' && b[eb] <= L'9')
                ++eb;
            // Without leading zeros the longer run is the larger number: in "file10" and "file9"
            // it is 2 digits against 1. Digits are never turned into an integer, so a run of any
            // length cannot overflow.
            if (ea - ia != eb - jb)
                return ea - ia < eb - jb ? -1 : 1;
            for (size_t k = 0; k < ea - ia; ++k) {
                wchar_t x = a[ia + k];
                wchar_t y = b[jb + k];
                if (x != y)
                    return x < y ? -1 : 1;
            }
            // Equal numbers may have had different numbers of zeros, so each index moves to the
            // end of its own run.
            i = ea;
            j = eb;
            continue;
        }
        // A digit against a letter also ends up here and is ordered by character code, which puts
        // digits before letters.
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    // At least one text is used up here. If only one is, it is a prefix of the other as compared
    // and sorts first.
    bool endA = i >= a.size();
    bool endB = j >= b.size();
    if (endA && endB)
        return 0;
    return endA ? -1 : 1;
}

namespace String {

bool hasLineBreak(std::wstring_view text)
{
    return text.find_first_of(L"\r\n") != std::wstring_view::npos;
}

bool hasLineBreak(std::string_view text)
{
    // A plain loop: find_first_of calls memchr for every character, and
    // every line of a saved file is checked.
    for (char c : text)
        if (c == '\r' || c == '\n')
            return true;
    return false;
}

int hexDigit(wchar_t c) { return Platform::Encoding::hexDigitValue(c); }

void toAnsi(const wchar_t* text, std::string& out)
{
    out.clear();
    if (!text || !*text)
        return;
    // The length is counted in bytes, as UTF-32 text has zero bytes inside its characters.
    std::string bytes(reinterpret_cast<const char*>(text), std::wcslen(text) * sizeof(wchar_t));
    out = Platform::Encoding::convert(Platform::Encoding::wideCode(), "CP932", bytes, "?", sizeof(wchar_t));
}

std::string toAnsi(const std::wstring& text)
{
    std::string out;
    toAnsi(text.c_str(), out);
    return out;
}

void replaceAll(std::wstring& target, const std::wstring& search, const std::wstring& replacement)
{
    // An empty search text is found at every position, so the loop below would never end.
    if (search.empty())
        return;
    size_t pos = 0;
    while ((pos = target.find(search, pos)) != std::wstring::npos) {
        target.replace(pos, search.size(), replacement);
        // Continues behind the inserted text. Replacing "a" by "aa" would otherwise find its own
        // output forever.
        pos += replacement.size();
    }
}

void replaceBraces(std::wstring& target, const std::function<const wchar_t*(const std::wstring&)>& resolver)
{
    // Thrown even when the text has no braces, so a missing resolver shows up at the first call
    // and not only with certain texts.
    if (!resolver)
        throw std::bad_function_call();
    // A plain scan stands for the pattern \{(.+?)\}: a brace, the shortest
    // non-empty name, a brace (std::wregex would recurse per character).
    const std::wstring copy = target;
    // Positions refer to the copy, which keeps its length while the target grows or shrinks.
    size_t pos = 0;
    while ((pos = copy.find(L'{', pos)) != std::wstring::npos) {
        // The search starts two characters on because a name has at least one character: "{}"
        // alone is left as it is, and "{}}" has the name "}".
        size_t close = copy.find(L'}', pos + 2);
        // With no closing brace left, no later opening brace can be completed either.
        if (close == std::wstring::npos)
            break;
        // The name may not span a line break, as '.' does not match one.
        size_t lineBreak = copy.find_first_of(L"\r\n", pos + 1);
        if (lineBreak != std::wstring::npos && lineBreak < close) {
            // Only this opening brace is given up; a later line may still hold a complete name.
            pos = lineBreak;
            continue;
        }
        std::wstring name = copy.substr(pos + 1, close - pos - 1);
        std::wstring whole = copy.substr(pos, close - pos + 1);
        const wchar_t* value = resolver(name);
        // A null from the resolver removes the braces and the name from the text.
        replaceAll(target, whole, value ? value : L"");
        pos = close + 1;
    }
}

// An empty prefix matches every text. A text shorter than the prefix fails at its terminator, so
// nothing behind it is read.
bool startsWith(const char* text, const char* prefix)
{
    while (*prefix) {
        if (*text != *prefix)
            return false;
        ++text;
        ++prefix;
    }
    return true;
}

// Removes only the ASCII space from both ends; tabs, line breaks and the ideographic space stay. A
// text of spaces alone becomes empty.
void trimSpace(std::wstring& text)
{
    size_t begin = text.find_first_not_of(L' ');
    if (begin == std::wstring::npos) {
        text.clear();
        return;
    }
    size_t end = text.find_last_not_of(L' ');
    text = text.substr(begin, end - begin + 1);
}

// Returns the position just behind the first c, or the place where the search stopped when a
// control character or the terminator came first. For "a,b" and a comma the result points at "b".
// The unsigned cast keeps bytes from 128 up, as in UTF-8 text, from counting as control characters
// where char is signed.
const char* skipToChar(const char* position, char c)
{
    while (static_cast<unsigned char>(*position) >= 32 && *position != c)
        ++position;
    return *position == c ? position + 1 : position;
}

void formatTimeFraction(wchar_t (&buffer)[16], double seconds)
{
    // The parts are taken from the absolute value and the sign is written separately, so -0.5
    // still shows its minus although every whole part is 0.
    double a = std::fabs(seconds);
    long long whole = static_cast<long long>(a);
    // For 3725.5 the parts are 3725 / 3600 = 1, 125 / 60 = 2, 3725 % 60 = 5 and 372550 % 100 = 50,
    // giving "01:02:05.50". The fraction is cut, not rounded, so it cannot reach 100 and need a
    // carry.
    formatBounded(buffer, 16, L"%ls%02lld:%02lld:%02lld.%02d", seconds < 0 ? L"-" : L"", whole / 3600,
                  whole % 3600 / 60, whole % 60, static_cast<int>(static_cast<long long>(a * 100) % 100));
}

void formatTime(wchar_t (&buffer)[16], double seconds)
{
    double a = std::fabs(seconds);
    long long whole = static_cast<long long>(a);
    formatBounded(buffer, 16, L"%ls%02lld:%02lld:%02lld", seconds < 0 ? L"-" : L"", whole / 3600,
                  whole % 3600 / 60, whole % 60);
}

double parseDouble(const char* text, char** end)
{
    return Platform::Encoding::parseClassicDouble(text, end);
}

float parseFloat(const char* text, char** end)
{
    return Platform::Encoding::parseClassicFloat(text, end);
}

double parseDouble(const wchar_t* text, wchar_t** end)
{
    return Platform::Encoding::parseClassicDouble(text, end);
}

float parseFloat(const wchar_t* text, wchar_t** end)
{
    return Platform::Encoding::parseClassicFloat(text, end);
}

namespace {

// Gives the string forms the behaviour of std::stod and std::stof. Text behind the number is
// accepted and can be detected through the used count: "12px" gives 12 with a count of 2.
template <typename Number, typename Char>
Number convertWhole(const std::basic_string<Char>& text, size_t* used, const char* name)
{
    const Char* start = text.c_str();
    Char* end = nullptr;
    const int savedErrno = errno;
    // Cleared so that an ERANGE seen below comes from this conversion and not from an earlier
    // call. On success the caller's value is put back.
    errno = 0;
    Number value;
    if constexpr (std::is_same_v<Number, double>)
        value = parseDouble(start, &end);
    else
        value = parseFloat(start, &end);
    // The parser did not move, so there was no number at the start.
    if (end == start)
        throw std::invalid_argument(name);
    if (errno == ERANGE)
        throw std::out_of_range(name);
    errno = savedErrno;
    if (used)
        *used = size_t(end - start);
    return value;
}

} // namespace

double toDouble(const std::string& text, size_t* used)
{
    return convertWhole<double>(text, used, "toDouble");
}

float toFloat(const std::string& text, size_t* used)
{
    return convertWhole<float>(text, used, "toFloat");
}

double toDouble(const std::wstring& text, size_t* used)
{
    return convertWhole<double>(text, used, "toDouble");
}

float toFloat(const std::wstring& text, size_t* used)
{
    return convertWhole<float>(text, used, "toFloat");
}

// Returns the full length the text needed, which may be more than was stored, or -1 on failure; do
// not use it as an index into the buffer without a check. A size of 0 writes nothing, since even
// the terminator has no room.
int vformatBounded(char* buffer, size_t size, const char* format, va_list args)
{
    if (size == 0)
        return -1;
    int n = Platform::Encoding::formatClassic(buffer, size, format, args);
    if (n < 0)
        buffer[0] = 0;
    else if (static_cast<size_t>(n) >= size)
        Platform::Encoding::endBeforeCutCharacter(buffer, size - 1);
    return n;
}

int formatBounded(char* buffer, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = vformatBounded(buffer, size, format, args);
    va_end(args);
    return n;
}

// Unlike the narrow form, a cut returns -1 here, so the result does not tell a cut from a failure.
int vformatBounded(wchar_t* buffer, size_t size, const wchar_t* format, va_list args)
{
    if (size == 0)
        return -1;
    // vswprintf reports -1 on a cut but leaves what fitted; keep it terminated.
    buffer[size - 1] = 0;
    int n = Platform::Encoding::formatClassic(buffer, size, format, args);
    buffer[size - 1] = 0;
    return n;
}

int formatBounded(wchar_t* buffer, size_t size, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = vformatBounded(buffer, size, format, args);
    va_end(args);
    return n;
}

std::wstring format(const wchar_t* format, ...)
{
    // The text is limited to 1023 characters. The result of the formatter is not looked at, so a
    // longer text is shortened without notice.
    wchar_t buffer[1024];
    va_list args;
    va_start(args, format);
    vformatBounded(buffer, 1024, format, args);
    va_end(args);
    return buffer;
}

std::string formatNarrow(const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    vformatBounded(buffer, 1024, format, args);
    va_end(args);
    return buffer;
}

namespace {

// Gives one piece more than there are separators and keeps empty ones: "a,,b" gives "a", "" and
// "b", and an empty text gives one empty piece. After a final separator start equals the length,
// for which substr() returns an empty piece.
template <typename Text>
std::vector<Text> splitAt(const Text& text, typename Text::value_type separator)
{
    std::vector<Text> pieces;
    size_t start = 0;
    for (;;) {
        size_t pos = text.find(separator, start);
        if (pos == Text::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, pos - start));
        start = pos + 1;
    }
}

} // namespace

std::vector<std::string> split(const std::string& text, char separator)
{
    return splitAt(text, separator);
}

std::vector<std::wstring> split(const std::wstring& text, wchar_t separator)
{
    return splitAt(text, separator);
}

std::vector<std::string> splitComma(const std::string& text)
{
    return split(text, ',');
}

void trimZeroFraction(std::string& number)
{
    // Without a point the zeros belong to the whole number, and "100" would become "1".
    if (number.find('.') == std::string::npos)
        return;
    // The loop cannot pass the point: "30.000000" becomes "30." and then "30", while "29.970000"
    // stops at "29.97".
    while (!number.empty() && number.back() == '0')
        number.pop_back();
    if (!number.empty() && number.back() == '.')
        number.pop_back();
}

std::wstring shortDecimal(double value)
{
    // "%f" writes six decimals, so anything finer is rounded away: 0.0000004 gives "0".
    std::string text = formatNarrow("%f", value);
    trimZeroFraction(text);
    return fromUtf8(text);
}

} // namespace String
} // namespace System
