/*
 * Finds and edits the angle-bracket tags of a wide string and reads a word list from disk.
 * findTagAround gives a TextTag of plain indexes into the string; findTagField takes one, while
 * the editing functions search afresh from a position. An edit moves whatever stands behind it, so
 * a TextTag found earlier must be searched again before it is used. The editing functions return
 * the change in length, by which positions behind the edit can be shifted.
 */
#include "component/TextTagEditing.h"

#include "system/Strings.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>

namespace Component {

namespace {

// A character below the space, a line feed or tab included, ends a tag search, so a tag cannot
// reach over two lines.
constexpr wchar_t firstPrintable = 32;

// Replaces every two-character "\n" with a line feed.
std::wstring unescapeLineFeeds(std::wstring text)
{
    // The search resumes behind the line feed just put in. A backslash does not escape another:
    // two backslashes and an "n" become one backslash and a line feed.
    for (size_t at = text.find(L"\\n"); at != std::wstring::npos; at = text.find(L"\\n", at + 1))
        text.replace(at, 2, L"\n");
    return text;
}

} // namespace

// Walks left from p to the "<", then right from p to the ">". In "a<s+2>" each p from 1 to 5 gives
// begin 1, end 5 and letter "s". A p equal to the length is accepted but finds nothing, because
// the walk to the right ends at once.
TextTag findTagAround(const std::wstring& text, int32_t p)
{
    const int32_t n = static_cast<int32_t>(text.size());
    if (p < 0 || p > n)
        return {};
    int32_t left = p;
    for (;; --left) {
        if (left < 0)
            return {};
        if (left < n) {
            const wchar_t c = text[size_t(left)];
            if (c < firstPrintable || (c == L'>' && left != p))
                return {};
            if (c == L'<')
                break;
        }
    }
    int32_t right = p;
    for (;; ++right) {
        if (right >= n)
            return {};
        const wchar_t c = text[size_t(right)];
        if (c < firstPrintable || (c == L'<' && right != p && right != left))
            return {};
        if (c == L'>')
            break;
    }
    TextTag tag;
    tag.begin = left;
    tag.end = right;
    // An empty tag "<>" gets ">" as its letter.
    tag.letter = left + 1 < n ? text[size_t(left + 1)] : 0;
    return tag;
}

// Fields start two places after the "<", behind the letter. A p on a comma or on the ">" counts to
// the field before it: in "<p+0,+0>" p 4 gives field 0 with span 2 to 4, and p 5 to 7 give field
// 1. On -1 `from` and `to` keep their old values.
int32_t findTagField(const std::wstring& text, const TextTag& tag, int32_t p, int32_t& from, int32_t& to)
{
    if (!tag.found())
        return -1;
    int32_t start = tag.begin + 2;
    if (p < start || p > tag.end)
        return -1;
    int32_t index = 0;
    for (int32_t i = start; i <= tag.end; ++i) {
        if (i == tag.end || text[size_t(i)] == L',') {
            if (p >= start && p <= i) {
                from = start;
                to = i;
                return index;
            }
            ++index;
            start = i + 1;
        }
    }
    return -1;
}

// The letter is read from tag[1], so `tag` must come with its "<". With "<s+2>ab", i 5 and the tag
// "<s+5>" the text stays as it is and the result is 0. i must lie within 0 and the length, or the
// insert throws.
int32_t insertTagBefore(std::wstring& text, const std::wstring& tag, int32_t i)
{
    if (i > 0 && text[size_t(i - 1)] == L'>') {
        const TextTag before = findTagAround(text, i - 1);
        if (before.found() && tag.size() > 1 && before.letter == tag[1])
            return 0;
    }
    text.insert(size_t(i), tag);
    return static_cast<int32_t>(tag.size());
}

int32_t insertTagAt(std::wstring& text, const std::wstring& tag, int32_t i)
{
    // At the end of the text there is no character to look at, and the tag is appended.
    if (i < static_cast<int32_t>(text.size()) && text[size_t(i)] == L'<') {
        const TextTag at = findTagAround(text, i);
        if (at.found() && tag.size() > 1 && at.letter == tag[1])
            return 0;
    }
    text.insert(size_t(i), tag);
    return static_cast<int32_t>(tag.size());
}

// Steps "<p+9,-3>" with k 0 and delta 1 to "<p+10,-3>" and returns 1. A number that keeps its
// width, such as +2 to +3, returns 0 although the text has changed. A field without a sign is left
// alone.
int32_t stepTagField(std::wstring& text, wchar_t letter, size_t k, int32_t delta, int32_t p)
{
    const TextTag tag = findTagAround(text, p);
    if (!tag.found() || tag.letter != letter)
        return 0;
    // The fields between the letter and ">".
    std::vector<std::pair<int32_t, int32_t>> fields;
    // Split as in findTagField, so k is the index which that function returns.
    int32_t start = tag.begin + 2;
    for (int32_t i = start; i <= tag.end; ++i)
        if (i == tag.end || text[size_t(i)] == L',') {
            fields.emplace_back(start, i);
            start = i + 1;
        }
    if (k >= fields.size())
        return 0;
    const auto [from, to] = fields[k];
    const std::wstring field = text.substr(size_t(from), size_t(to - from));
    if (field.empty() || (field[0] != L'+' && field[0] != L'-'))
        return 0;
    // wcstol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // reject a good number.
    errno = 0;
    wchar_t* stop = nullptr;
    const long value = std::wcstol(field.c_str(), &stop, 10);
    if (stop == field.c_str() + 1 || errno == ERANGE || value > INT32_MAX || value < INT32_MIN)
        return 0;
    const long next = value + delta;
    // to_wstring writes no plus sign; it is put back, as a field without a sign could not be
    // stepped again.
    std::wstring replaced = std::to_wstring(next);
    if (replaced[0] != L'-')
        replaced.insert(0, L"+");
    // Whatever followed the number inside the field stays.
    replaced += std::wstring(stop);
    text.replace(size_t(from), size_t(to - from), replaced);
    return static_cast<int32_t>(replaced.size()) - static_cast<int32_t>(field.size());
}

std::vector<WordEntry> loadWordList(const std::wstring& path)
{
    std::vector<WordEntry> words;
    std::ifstream in(System::toUtf8(path), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        // The binary stream leaves the "\r" of a CRLF line end in place.
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        if (line.empty() || line[0] == ';')
            continue;
        std::vector<std::string> fields;
        size_t begin = 0;
        // Splits the bytes before they are converted: no byte of a multi-byte UTF-8 character
        // equals "|". The last field is stored too, even when empty.
        for (size_t at = line.find('|'); ; at = line.find('|', begin)) {
            fields.push_back(line.substr(begin, at == std::string::npos ? std::string::npos : at - begin));
            if (at == std::string::npos)
                break;
            begin = at + 1;
        }
        // A line without any "|" is skipped; fields after the third are ignored.
        if (fields.size() < 2)
            continue;
        WordEntry entry;
        entry.label = System::fromUtf8(fields[0]);
        entry.text = unescapeLineFeeds(System::fromUtf8(fields[1]));
        if (fields.size() > 2)
            entry.after = unescapeLineFeeds(System::fromUtf8(fields[2]));
        words.push_back(std::move(entry));
    }
    return words;
}

} // namespace Component
