/*
 * Checks the text rules that dialog fields use to accept or refuse input. The tests hand plain
 * strings straight to the functions in Dialog::Rules and inspect the RuleResult, so no widget or
 * event loop is involved. A result carries the verdict, a message and a detail, the detail being
 * the forbidden characters or the allowed range. The integer, number and colour rules also write
 * the parsed value through a reference, and the tests pin down when that output changes, because a
 * refusal does not always leave it alone.
 */
#include "dialog/DialogRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Dialog::RuleResult;
namespace Rules = Dialog::Rules;

// One input with the verdict and message expected for it; accepted rows expect an empty message.
struct TextCase {
    std::wstring value;
    bool accepted;
    std::wstring message;
};

TEST(DialogRules, NamesRefuseEveryPathAndFormatCharacter)
{
    const std::vector<TextCase> cases = {
        {L"scene 1", true, L""},
        {L"", true, L""},
        {L"a.b", false, Rules::invalidCharacterMessage},
        {L"a\\b", false, Rules::invalidCharacterMessage},
        {L"50%", false, Rules::invalidCharacterMessage},
        {L"x=y", false, Rules::invalidCharacterMessage},
        {L"it's", false, Rules::invalidCharacterMessage},
    };
    for (const TextCase& c : cases) {
        const RuleResult result = Rules::name(c.value);
        // The narrow copy is only for the failure output. Converting character by character is
        // enough because the inputs are plain ASCII.
        EXPECT_EQ(result.accepted, c.accepted) << std::string(c.value.begin(), c.value.end());
        EXPECT_EQ(result.message, c.message);
    }
    EXPECT_EQ(Rules::name(L"a.b").detail, L"  \\ / :*? \"'<>|%=,.");
}

TEST(DialogRules, FoldersAreNamesJoinedBySingleBackslashes)
{
    // A separator at the start, at the end or doubled is a format error, since each leaves an
    // empty name between separators. A forward slash or a dot is an invalid character instead, so
    // the two kinds of refusal carry different messages.
    const std::vector<TextCase> cases = {
        {L"", true, L""},
        {L"effects\\blur", true, L""},
        {L"\\effects", false, Rules::badFormatMessage},
        {L"effects\\", false, Rules::badFormatMessage},
        {L"effects\\\\blur", false, Rules::badFormatMessage},
        {L"effects/blur", false, Rules::invalidCharacterMessage},
        {L"v1.2", false, Rules::invalidCharacterMessage},
    };
    for (const TextCase& c : cases) {
        const RuleResult result = Rules::folder(c.value);
        EXPECT_EQ(result.accepted, c.accepted) << std::string(c.value.begin(), c.value.end());
        EXPECT_EQ(result.message, c.message);
    }
    // The list shown for a folder leaves the separator out.
    EXPECT_EQ(Rules::folder(L"a/b").detail, L"  / :*? \"'<>|%=,.");
}

TEST(DialogRules, FrameLengthsAreFramesSecondsOrFramesWithF)
{
    for (const wchar_t* good : {L"120", L"1.5", L"30f", L"0"})
        EXPECT_TRUE(Rules::frame(good).accepted) << good;
    // A decimal point needs digits on both sides, the F suffix goes with whole numbers only, and
    // even a trailing blank is refused.
    for (const wchar_t* bad : {L"1.", L".5", L"f", L"", L"-3", L"1.5f", L"12 "})
        EXPECT_FALSE(Rules::frame(bad).accepted) << bad;
}

TEST(DialogRules, RequiredTextRefusesEmpty)
{
    EXPECT_FALSE(Rules::text(L"", true).accepted);
    EXPECT_EQ(Rules::text(L"", true).message, Rules::requiredMessage);
    EXPECT_TRUE(Rules::text(L"", false).accepted);
    EXPECT_TRUE(Rules::text(L"x", true).accepted);
}

TEST(DialogRules, IntegersReadTheLeadingDigitsAndKeepTheValueOutsideTheRange)
{
    struct Case {
        std::wstring text;
        bool accepted;
        int value; // after the rule; 7 means untouched
    };
    const std::vector<Case> cases = {
        {L"48000", true, 48000},
        {L"48000Hz", true, 48000},
        {L"  12", true, 12},
        {L"0", false, 0},            // stored, then refused by the range
        {L"3072001", false, 3072001},
        {L"", false, 7},
        {L"abc", false, 7},
        {L"99999999999", false, 7},  // beyond the int range
    };
    for (const Case& c : cases) {
        // Set again for each case, so a 7 afterwards proves that the rule wrote nothing.
        int value = 7;
        const RuleResult result = Rules::integer(c.text, 1, 3072000, value);
        EXPECT_EQ(result.accepted, c.accepted) << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(value, c.value) << std::string(c.text.begin(), c.text.end());
        if (!result.accepted) {
            EXPECT_EQ(result.message, Rules::invalidValueMessage);
            // The detail names the range passed in, not the refused value.
            EXPECT_EQ(result.detail, L"(1 - 3072000)");
        }
    }
}

TEST(DialogRules, NumbersAreTrimmedFiniteAndInRange)
{
    struct Case {
        std::wstring text;
        bool accepted;
    };
    // Both ends of the range belong to it: 0.001 and 1000 pass, 1000.5 does not. 1e400 is too
    // large for a finite double, so it is refused like the spelled-out infinities.
    const std::vector<Case> cases = {
        {L" 2.5 ", true}, {L"1000", true}, {L"0.001", true}, {L"   ", false}, {L"", false},
        {L"x", false},    {L"nan", false}, {L"inf", false},  {L"-inf", false}, {L"1e400", false},
        {L"1000.5", false},
    };
    for (const Case& c : cases) {
        double value = -1.0;
        const RuleResult result = Rules::number(c.text, 0.001, 1000.0, value);
        EXPECT_EQ(result.accepted, c.accepted) << std::string(c.text.begin(), c.text.end());
    }
    double value = 0.0;
    EXPECT_TRUE(Rules::number(L" 2.5 ", 0.0, 10.0, value).accepted);
    EXPECT_DOUBLE_EQ(value, 2.5);
    // The bounds are printed without trailing zeros, so 10.0 appears as 10.
    EXPECT_EQ(Rules::number(L"11", 0.0, 10.0, value).detail, L"(0 - 10)");
}

TEST(DialogRules, ColoursAreSixHexDigitsOrEmpty)
{
    Media::ColorRGBA color;
    ASSERT_TRUE(Rules::color(L"FF0000", color).accepted);
    EXPECT_FLOAT_EQ(color.r, 1.0f);
    EXPECT_FLOAT_EQ(color.g, 0.0f);
    EXPECT_FLOAT_EQ(color.a, 1.0f);
    // The colour object still holds the red of the previous call. Reading zeros for r and a
    // therefore shows that empty text writes a fully transparent colour instead of leaving the old
    // one.
    ASSERT_TRUE(Rules::color(L"", color).accepted);
    EXPECT_FLOAT_EQ(color.r, 0.0f);
    EXPECT_FLOAT_EQ(color.a, 0.0f);
    // In turn: too short, not hexadecimal, a blank among six characters, and one digit too many.
    for (const wchar_t* bad : {L"F00", L"GG0000", L"FF 000", L"FF00000"})
        EXPECT_FALSE(Rules::color(bad, color).accepted) << bad;
}

} // namespace
