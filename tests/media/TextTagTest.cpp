#include "media/TextTag.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Groups = std::vector<std::optional<std::wstring>>;
const std::optional<std::wstring> none;

std::optional<std::wstring> g(const wchar_t* text)
{
    return std::wstring(text);
}

TEST(TextTag, GrammarsMatchAndSplitTheirGroups)
{
    struct Case {
        const wchar_t* text; // from the tag letter
        bool matches;
        // Counts from the tag letter through the closing '>', so "#ff0000>rest" gives 8 and the
        // text after the tag is left out.
        size_t length;
        Groups groups;
    };
    // A group that took no part is none, while one that matched nothing between its commas is an
    // empty string: "s20,,5>" gives "20", "", none, "5".
    const Case cases[] = {
        {L"#ff0000>rest", true, 8, {g(L"ff0000"), none}},
        {L"#ff0000,000000>", true, 15, {g(L"ff0000"), g(L"000000")}},
        {L"#>", true, 2, {none, none}},
        {L"#,00ff00>", true, 9, {none, g(L"00ff00")}},
        {L"#a,b,c>", false, 0, {}},
        {L"#ff0000", false, 0, {}},
        {L"@DejaVu Serif>", true, 14, {g(L"DejaVu Serif")}},
        {L"@>", true, 2, {none}},
        {L"s>", true, 2, {none, none, none, none}},
        {L"s*2>", true, 4, {g(L"*2"), none, none, none}},
        {L"s-3.5,Meiryo>", true, 13, {g(L"-3.5"), g(L"Meiryo"), none, none}},
        {L"s20,Meiryo,BI>", true, 14, {g(L"20"), g(L"Meiryo"), g(L"BI"), none}},
        {L"s20,,>", true, 6, {g(L"20"), g(L""), g(L""), none}},
        {L"s20,,5>", true, 7, {g(L"20"), g(L""), none, g(L"5")}},
        {L"s20,,S,4>", true, 9, {g(L"20"), g(L""), g(L"S"), g(L"4")}},
        {L"s,Font>", true, 7, {none, g(L"Font"), none, none}},
        {L"s20,a,x>", false, 0, {}},
        {L"s1a>", false, 0, {}},
        {L"s20,a,B,1,2>", false, 0, {}},
        {L"p10,20>", true, 7, {g(L"10"), g(L"20"), none}},
        {L"p+1,-2,+3>", true, 10, {g(L"+1"), g(L"-2"), g(L"+3")}},
        {L"p10>", true, 4, {g(L"10"), none, none}},
        {L"p*1,2>", false, 0, {}},
        {L"r>", true, 2, {none}},
        {L"r12.5>", true, 6, {g(L"12.5")}},
        {L"r-1>", false, 0, {}},
        {L"w1>", true, 3, {g(L"1")}},
        {L"w*0.5>", true, 6, {g(L"*0.5")}},
        {L"w>", false, 0, {}},
        {L"c>", true, 2, {none}},
        {L"c*2>", true, 4, {g(L"*2")}},
        {L"x1>", false, 0, {}},
        {L">", false, 0, {}},
        {L"", false, 0, {}},
    };
    for (const Case& c : cases) {
        const auto m = Media::TextTag::match(c.text);
        ASSERT_EQ(m.has_value(), c.matches) << std::string(c.text, c.text + std::wcslen(c.text));
        if (!m)
            continue;
        EXPECT_EQ(m->length, c.length);
        EXPECT_EQ(m->groups, c.groups);
    }
}

TEST(TextTag, NumbersThatDoNotConvertAreRefused)
{
    EXPECT_EQ(Media::TextTag::toFloat(L"1.5"), 1.5f);
    // Conversion stops at the second dot and keeps what it has read, so trailing characters alone
    // do not refuse a number.
    EXPECT_EQ(Media::TextTag::toFloat(L"1.2.3"), 1.2f);
    EXPECT_FALSE(Media::TextTag::toFloat(L"."));
    // Sixty nines are about 1e60, far above the largest float of about 3.4e38.
    EXPECT_FALSE(Media::TextTag::toFloat(std::wstring(60, L'9')));
    EXPECT_EQ(Media::TextTag::toDouble(L"-2"), -2.0);
}

// How long the scan takes is measured in bench/text_tag.cpp.
TEST(TextTag, LongUnclosedSpansAreReadWhole)
{
    std::wstring text = L"#" + std::wstring(2'000'000, L'a');
    EXPECT_FALSE(Media::TextTag::match(text.c_str()));
    text += L">";
    EXPECT_TRUE(Media::TextTag::match(text.c_str())); // one group of two million letters
    // The digits and the comma are a valid beginning, so only the missing '>' at the very end
    // decides against the match.
    std::wstring size = L"s" + std::wstring(2'000'000, L'1') + L",";
    EXPECT_FALSE(Media::TextTag::match(size.c_str()));
}

} // namespace
