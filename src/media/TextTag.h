#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// The inline tags of a text object ("<#ff0000>", "<s32,Meiryo,B>", ...).
// Each tag is a fixed small grammar ending at the first ">": the matcher
// finds that ">" by plain search and checks the pieces in between by hand,
// so a long or unclosed span costs one scan and no recursion.
namespace Media::TextTag {

struct Match {
    // Characters from the tag letter through the closing ">".
    size_t length = 0;
    // Groups as the tag's grammar numbers them; absent groups are empty
    // optionals, groups that matched nothing hold an empty text.
    std::vector<std::optional<std::wstring>> groups;
};

// Matches the tag whose letter is at `at` (the character after "<"):
//   "#" [a] ["," b] ">"               a, b without "," or ">"
//   "@" [name] ">"
//   "s" [[*+-]number] ["," font] ["," styles of B, I, S] ["," number] ">"
//   "p" [[+-]number] ["," [+-]number] ["," [+-]number] ">"
//   "r" [number] ">"     "w" ["*"]number ">"     "c" [["*"]number] ">"
// where a number is digits and full stops. Nothing for any other letter or
// text that does not follow the grammar.
std::optional<Match> match(const wchar_t* at);

// The tag's number converted as a decimal, or nothing when it does not
// convert (no digits, out of range).
std::optional<float> toFloat(const std::wstring& text);
std::optional<double> toDouble(const std::wstring& text);

} // namespace Media::TextTag
