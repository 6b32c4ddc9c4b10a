/*
 * Checks the text helpers: conversion between UTF-8, CP932 and wide strings, natural comparison,
 * replacing, trimming, formatting, splitting and joining. Broken input is part of the contract, so
 * many cases pin what comes out of malformed bytes, empty texts and results too long for their
 * buffer. The wide strings are expected to hold one code point per element, which takes a 32-bit
 * wchar_t. The tests share no state.
 */
#include "system/Strings.h"

#include <gtest/gtest.h>

using namespace System;

TEST(Strings, Utf8RoundTripAndJapanese)
{
    EXPECT_EQ(fromUtf8(std::string()), L"");
    std::wstring w = fromUtf8(std::string("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E")); // 日本語
    EXPECT_EQ(w, L"\u65E5\u672C\u8A9E");
    // Nine bytes, three for each character, become three elements.
    EXPECT_EQ(w.size(), 3u);
    EXPECT_EQ(toUtf8(w), "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E");
    EXPECT_EQ(toUtf8(std::wstring(L"\U0001F600")), "\xF0\x9F\x98\x80");
}

TEST(Strings, InvalidUtf8BecomesReplacementCharacters)
{
    // The first input is split into two literals because a "b" directly after \xFF would be read
    // as another digit of the hex escape. A broken sequence gives one U+FFFD as a whole, not one
    // for each byte: the three bytes of the surrogate yield a single mark.
    struct Case {
        const char* input;
        std::wstring expected;
    } cases[] = {
        {"a\xFF" "b", L"a\uFFFDb"},          // stray byte
        {"\xE6\x97", L"\uFFFD"},              // truncated at the end
        {"\xC0\xAF", L"\uFFFD"},              // overlong slash
        {"\xED\xA0\x80", L"\uFFFD"},          // encoded surrogate
        {"x\xE6" "y", L"x\uFFFDy"},           // truncated in the middle
    };
    for (const auto& c : cases)
        EXPECT_EQ(fromUtf8(std::string(c.input)), c.expected) << c.input;
    // A lone surrogate and a value above U+10FFFF have no UTF-8 form, so each becomes the three
    // bytes of U+FFFD. The final 0 ends the text for the string constructor.
    wchar_t bad[] = {L'a', static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0x110000), 0};
    EXPECT_EQ(toUtf8(std::wstring(bad)), "a\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Strings, Cp932Conversions)
{
    // "テスト" in CP932, and the CP932-only characters (① and ～).
    EXPECT_EQ(fromAnsi(std::string("\x83\x65\x83\x58\x83\x67")), L"\u30C6\u30B9\u30C8");
    EXPECT_EQ(String::toAnsi(std::wstring(L"\u30C6\u30B9\u30C8")), "\x83\x65\x83\x58\x83\x67");
    EXPECT_EQ(String::toAnsi(std::wstring(L"\u2460")), "\x87\x40");
    EXPECT_EQ(fromAnsi(std::string("\x87\x40")), L"\u2460");
    EXPECT_EQ(fromAnsi(std::string("abc")), L"abc");
    // Invalid or unmappable input is replaced, never fatal.
    EXPECT_EQ(fromAnsi(std::string("a\x83")), L"a\uFFFD");
    // Encoding marks a lost character with "?", since CP932 has no U+FFFD; decoding can use U+FFFD
    // itself.
    EXPECT_EQ(String::toAnsi(std::wstring(L"a\U0001F600b")), "a?b");
    EXPECT_EQ(fromAnsi(std::string()), L"");
}

TEST(Strings, NaturalComparison)
{
    // The results are compared exactly, so the function must return -1, 0 or 1 and not just a
    // value of the right sign. Digit runs count as numbers: 2 sorts before 10, and "007" equals
    // "7".
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        int expected;
    } cases[] = {
        {L"a2", L"a10", -1},
        {L"a10", L"a2", 1},
        {L"A1", L"a1", 0},
        {L"a-1", L"a1", 0},          // symbols ignored
        {L"\uFF41\uFF11", L"a1", 0}, // full width
        {L"\u30AB", L"\u304B", 0},    // katakana and hiragana
        // Half-width katakana, sound marks combined with the kana before.
        {L"\uFF71\uFF72", L"\u30A2\u30A4", 0},       // ｱｲ, アイ
        {L"\uFF71\uFF72", L"\u3042\u3044", 0},       // ｱｲ, あい
        {L"\uFF76\uFF9E", L"\u30AC", 0},              // ｶﾞ, ガ
        {L"\uFF8A\uFF9F", L"\u30D1", 0},              // ﾊﾟ, パ
        {L"\uFF73\uFF9E", L"\u30F4", 0},              // ｳﾞ, ヴ
        {L"\uFF84\uFF9E\uFF70", L"\u30C9\u30FC", 0}, // ﾄﾞｰ, ドー
        {L"\uFF76\uFF9E", L"\u30AB", 1},              // ｶﾞ after カ
        {L"\uFF71\uFF9E", L"\u30A2\u309B", 0},       // ｱﾞ keeps its mark
        {L"\uFF76", L"\uFF77", -1},                    // ｶ before ｷ
        {L"\uFF71\uFF62\uFF11", L"\u30A2\u300C1", 0}, // ｱ｢１, ア「1
        {L"file007", L"file7", 0},
        {L"abc", L"abcd", -1},
        {L"", L"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(compareNaturalString(c.a, c.b), c.expected) << std::wstring(c.a).size();
}

TEST(Strings, ReplaceAllDoesNotRescanReplacement)
{
    std::wstring s = L"aa";
    // Both letters are doubled once, giving four. Searching the inserted text again would find a
    // new "a" each time and not end.
    String::replaceAll(s, L"a", L"aa");
    EXPECT_EQ(s, L"aaaa");
    s = L"x";
    // An empty search text would match at every position, so it has to leave the string alone.
    String::replaceAll(s, L"", L"y");
    EXPECT_EQ(s, L"x");
}

TEST(Strings, ReplaceBraces)
{
    std::wstring s = L"{a} and {b}, {a}; {} {unterminated";
    std::vector<std::wstring> asked;
    // Traced: the first "{a}" turns both of its occurrences into "{b}", the original "{b}" then
    // turns all three into "B", and the last "{a}" is still asked for but finds nothing left to
    // replace.
    String::replaceBraces(s, [&](const std::wstring& name) -> const wchar_t* {
        asked.push_back(name);
        return name == L"a" ? L"{b}" : L"B";
    });
    // Each match of the original text replaces every occurrence in the
    // target; "{}" is no variable and an unclosed brace stays.
    EXPECT_EQ(asked, (std::vector<std::wstring>{L"a", L"b", L"a"}));
    EXPECT_EQ(s, L"B and B, B; {} {unterminated");
    // No variable is left in the text by now, yet an empty callback still throws.
    EXPECT_THROW(String::replaceBraces(s, nullptr), std::bad_function_call);
}

TEST(Strings, SmallTextFunctions)
{
    // An empty prefix matches, while a prefix longer than the text does not.
    EXPECT_TRUE(String::startsWith("abc", ""));
    EXPECT_TRUE(String::startsWith("abc", "ab"));
    EXPECT_FALSE(String::startsWith("a", "ab"));

    std::wstring t = L"  a b \t ";
    String::trimSpace(t);
    // Spaces are trimmed at both ends, but a tab is not one of them: it stays and shields the
    // space before it.
    EXPECT_EQ(t, L"a b \t");
    t = L"   ";
    String::trimSpace(t);
    EXPECT_EQ(t, L"");

    const char* text = "key=value";
    EXPECT_STREQ(String::skipToChar(text, '='), "value");
    // A line break ends the search. The result then points at the break itself, while a hit gives
    // the place just behind the character.
    EXPECT_STREQ(String::skipToChar("ab\ncd", '='), "\ncd");
}

TEST(Strings, TimeFormats)
{
    wchar_t buffer[16];
    String::formatTimeFraction(buffer, -3725.5);
    // 3725.5 seconds are 3600 + 120 + 5.5, and the sign goes in front of the hours.
    EXPECT_STREQ(buffer, L"-01:02:05.50");
    String::formatTimeFraction(buffer, 0);
    EXPECT_STREQ(buffer, L"00:00:00.00");
    String::formatTime(buffer, 90061);
    // Hours do not wrap into days: 90061 is 25 * 3600 + 61.
    EXPECT_STREQ(buffer, L"25:01:01");
    String::formatTimeFraction(buffer, 1e12); // too long: cut, terminated
    // Fifteen characters and the terminator fill the buffer of 16.
    EXPECT_EQ(std::wstring(buffer).size(), 15u);
}

TEST(Strings, BoundedFormatting)
{
    std::string longText(3000, 'x');
    // The limit is 1023 characters for narrow and wide text alike; the rest is dropped without an
    // error.
    EXPECT_EQ(String::formatNarrow("%s", longText.c_str()).size(), 1023u);
    std::wstring longWide(3000, L'y');
    EXPECT_EQ(String::format(L"%ls", longWide.c_str()).size(), 1023u);
    EXPECT_EQ(String::format(L"%d-%ls", 5, L"\u3042"), L"5-\u3042");
}

TEST(Strings, SplitAndJoin)
{
    using V = std::vector<std::string>;
    // An empty text has one empty part, not none, and a separator at the end adds an empty part
    // after it.
    EXPECT_EQ(String::splitComma(""), V{""});
    EXPECT_EQ(String::splitComma("a,,b,"), (V{"a", "", "b", ""}));
    EXPECT_EQ(String::split(std::wstring(L"a\\b\\"), L'\\'), (std::vector<std::wstring>{L"a", L"b", L""}));
    std::vector<std::wstring> rest{L"b", L"c"};
    // The second argument comes first, followed by the elements of the list, each behind a
    // separator.
    EXPECT_EQ(String::join(rest, L"a", L','), L"a,b,c");
    EXPECT_EQ(String::join(std::vector<std::wstring>{}, L"", L','), L"");
}

TEST(Strings, TrimZeroFraction)
{
    // Only zeros behind a point go, and the point goes with them when no digit is left: "100"
    // stays, while ".000" becomes empty.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"1.500", "1.5"}, {"2.000", "2"}, {"100", "100"}, {".000", ""}, {"0.000", "0"}, {"-0.250", "-0.25"}};
    for (const auto& c : cases) {
        std::string s = c.in;
        String::trimZeroFraction(s);
        EXPECT_EQ(s, c.out) << c.in;
    }
}
