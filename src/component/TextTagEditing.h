#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Component {

// The inline control tags of the text effect ("<p+0,+0>", "<s+2>", ...) as
// the text window's tools edit them. Positions count wide characters.
struct TextTag {
    int32_t begin = -1; // the "<"
    int32_t end = -1;   // the ">"
    wchar_t letter = 0;
    bool found() const { return begin >= 0; }
};

// The tag whose "<" .. ">" span holds p: scanning stops at a control
// character, at a ">" left of p (other than at p) or a "<" right of p
// (other than at p), and at the end of the text.
TextTag findTagAround(const std::wstring& text, int32_t p);
// The index of the comma-separated field of the tag that holds p, -1 when
// p is outside the fields; `from` and `to` receive the field's span.
int32_t findTagField(const std::wstring& text, const TextTag& tag, int32_t p, int32_t& from, int32_t& to);
// Inserts the tag at i unless the tag just before i has the same letter;
// the inserted length.
int32_t insertTagBefore(std::wstring& text, const std::wstring& tag, int32_t i);
// Inserts the tag at i unless a tag of the same letter opens at i.
int32_t insertTagAt(std::wstring& text, const std::wstring& tag, int32_t i);
// Adds delta to signed field k of the tag of that letter around p; the
// change of the text's length (0 when nothing changed).
int32_t stepTagField(std::wstring& text, wchar_t letter, size_t k, int32_t delta, int32_t p);

// One entry of the word list: label, text and the text put after a
// selection.
struct WordEntry {
    std::wstring label;
    std::wstring text;
    std::wstring after;
};
// Reads the word list file ("label|text|after", ";" comments, "\n" for a
// line feed); empty when the file is missing.
std::vector<WordEntry> loadWordList(const std::wstring& path);

} // namespace Component
