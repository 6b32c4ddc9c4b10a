/*
 * Recognises one inline tag by its first letter and turns its text into numbered groups. match
 * cuts the content at the first ">", and the switch passes it to a checker for that letter, which
 * splits at commas where the grammar has several parts. The group count is fixed per letter, so a
 * reader can index groups without asking how many pieces were written. A failed check discards the
 * whole Match. Converting a group to a number is a separate step that can still fail.
 */
#include "media/TextTag.h"
#include "system/Strings.h"

#include <cwchar>
#include <stdexcept>
#include <string_view>

namespace Media::TextTag {
namespace {

using View = std::wstring_view;

bool isNumber(View text)
{
    if (text.empty())
        return false;
    for (wchar_t c : text) {
        if (!((c >= L'0' && c <= L'9') || c == L'.'))
            return false;
    }
    return true;
}

// A number with an optional leading character out of `signs`.
bool isSignedNumber(View text, View signs)
{
    // At most one sign is dropped, so "+5" passes while "+-5" and a lone "+" fail.
    if (!text.empty() && signs.find(text.front()) != View::npos)
        text.remove_prefix(1);
    return isNumber(text);
}

// An empty text passes, which lets a size tag leave its styles piece blank.
bool isStyles(View text)
{
    for (wchar_t c : text) {
        if (c != L'B' && c != L'I' && c != L'S')
            return false;
    }
    return true;
}

// Gives one piece more than there are commas, so pieces[0] exists even for empty content. The
// pieces are views into the caller's text and own nothing.
std::vector<View> splitCommas(View text)
{
    std::vector<View> pieces;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(L',', start);
        if (comma == View::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
}

// Keeps an empty text as a present group, where nonEmpty turns it into an absent one.
std::optional<std::wstring> group(View text)
{
    return std::wstring(text);
}

std::optional<std::wstring> nonEmpty(View text)
{
    if (text.empty())
        return std::nullopt;
    return std::wstring(text);
}

bool matchColor(View content, Match& m)
{
    const auto pieces = splitCommas(content);
    if (pieces.size() > 2)
        return false;
    // "#,00ff00>" gives an absent first group and "00ff00"; "#ff0000,>" gives "ff0000" and a
    // present but empty second group.
    m.groups = {nonEmpty(pieces[0]), pieces.size() == 2 ? group(pieces[1]) : std::nullopt};
    return true;
}

bool matchSize(View content, Match& m)
{
    const auto pieces = splitCommas(content);
    if (pieces.size() > 4)
        return false;
    std::optional<std::wstring> size;
    if (!pieces[0].empty()) {
        if (!isSignedNumber(pieces[0], L"*+-"))
            return false;
        size = group(pieces[0]);
    }
    std::optional<std::wstring> font, styles, outline;
    switch (pieces.size()) {
    case 1:
        break;
    case 2:
        font = group(pieces[1]);
        break;
    case 3:
        // The third piece is the styles, or else the outline width.
        font = group(pieces[1]);
        // Styles are tried first, so an empty third piece becomes empty styles and not a failed
        // number. "s32,Meiryo,2.5>" fails the styles test and sets the outline.
        if (isStyles(pieces[2]))
            styles = group(pieces[2]);
        else if (isNumber(pieces[2]))
            outline = group(pieces[2]);
        else
            return false;
        break;
    case 4:
        // With four pieces the roles are fixed, and the last must be a number: "s32,Meiryo,B,>"
        // does not match.
        if (!isStyles(pieces[2]) || !isNumber(pieces[3]))
            return false;
        font = group(pieces[1]);
        styles = group(pieces[2]);
        outline = group(pieces[3]);
        break;
    }
    m.groups = {size, font, styles, outline};
    return true;
}

bool matchPosition(View content, Match& m)
{
    const auto pieces = splitCommas(content);
    if (pieces.size() > 3)
        return false;
    std::optional<std::wstring> values[3];
    if (!pieces[0].empty()) {
        if (!isSignedNumber(pieces[0], L"+-"))
            return false;
        values[0] = group(pieces[0]);
    }
    // Only the first value may be blank: "p,5>" matches, "p10,>" does not.
    for (size_t i = 1; i < pieces.size(); ++i) {
        if (!isSignedNumber(pieces[i], L"+-"))
            return false;
        values[i] = group(pieces[i]);
    }
    m.groups = {values[0], values[1], values[2]};
    return true;
}

} // namespace

std::optional<Match> match(const wchar_t* at)
{
    if (at == nullptr || *at == L'\0')
        return std::nullopt;
    // The terminator was ruled out above, so at + 1 is still inside the string.
    const wchar_t* close = std::wcschr(at + 1, L'>');
    if (close == nullptr)
        return std::nullopt;
    const View content(at + 1, static_cast<size_t>(close - at - 1));
    Match m;
    // Counts the letter and the ">" but not the "<": "s32>" has length 4 and content "32".
    m.length = static_cast<size_t>(close - at) + 1;
    bool matched = false;
    switch (*at) {
    case L'#':
        matched = matchColor(content, m);
        break;
    case L'@':
        m.groups = {nonEmpty(content)};
        matched = true;
        break;
    case L's':
        matched = matchSize(content, m);
        break;
    case L'p':
        matched = matchPosition(content, m);
        break;
    case L'r':
        matched = content.empty() || isNumber(content);
        m.groups = {nonEmpty(content)};
        break;
    case L'w':
        matched = isSignedNumber(content, L"*");
        m.groups = {nonEmpty(content)};
        break;
    case L'c':
        matched = content.empty() || isSignedNumber(content, L"*");
        m.groups = {nonEmpty(content)};
        break;
    default:
        break;
    }
    if (!matched)
        return std::nullopt;
    return m;
}

std::optional<float> toFloat(const std::wstring& text)
{
    // std::invalid_argument and std::out_of_range both derive from std::logic_error, so one
    // handler covers both; other exceptions pass through.
    try {
        return System::String::toFloat(text);
    } catch (const std::logic_error&) {
        return std::nullopt;
    }
}

std::optional<double> toDouble(const std::wstring& text)
{
    try {
        return System::String::toDouble(text);
    } catch (const std::logic_error&) {
        return std::nullopt;
    }
}

} // namespace Media::TextTag
