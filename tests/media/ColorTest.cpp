/*
 * Pins down how colours are read from hex text, turned into bytes and converted to and from HSV.
 * Most tests walk a table of inputs with expected results, and the hex tables feed the same text
 * to the narrow and the wide parser, which must agree. Two kinds of failure are kept apart
 * throughout: text of the wrong length and a field without a usable digit.
 */
#include "media/Color.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

using namespace Media;

namespace {

// Absorbs float rounding in fractions such as 128 / 255; it is far smaller than one byte step of
// about 0.004.
constexpr float tolerance = 1e-5f;

// Only std::invalid_argument is turned into text; another exception type escapes and fails the
// test. The fallback text matches none of the expected messages, so a call that does not throw
// fails the comparison.
std::string errorText(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "(no exception)";
}

} // namespace

TEST(Color, ParseHexRGBA)
{
    struct Case {
        const char* text;
        float r, g, b, a;
    } cases[] = {
        {"ff8000", 1.0f, 128 / 255.0f, 0.0f, 1.0f},
        {"  ff800080  ", 1.0f, 128 / 255.0f, 0.0f, 128 / 255.0f},
        {"FF0000", 1.0f, 0.0f, 0.0f, 1.0f},
        {"000000ff", 0.0f, 0.0f, 0.0f, 1.0f},
        {"0g0000", 0.0f, 0.0f, 0.0f, 1.0f}, // a field stops at its first non-digit
        {"ff 80 00", 1.0f, 8 / 255.0f, 0.0f, 0.0f}, // eight characters: " 8" and "0 " are fields
    };
    // Outer spaces are dropped before the characters are counted. Six characters leave alpha at 1,
    // while eight supply it from the last pair.
    for (const auto& c : cases) {
        ColorRGBA color = ColorRGBA::parseHex(c.text);
        EXPECT_NEAR(color.r, c.r, tolerance) << c.text;
        EXPECT_NEAR(color.g, c.g, tolerance) << c.text;
        EXPECT_NEAR(color.b, c.b, tolerance) << c.text;
        EXPECT_NEAR(color.a, c.a, tolerance) << c.text;
        // Widening char by char is enough because the table holds plain ASCII.
        std::wstring wide(c.text, c.text + std::char_traits<char>::length(c.text));
        ColorRGBA w = ColorRGBA::parseHexWide(wide.c_str());
        EXPECT_EQ(w.r, color.r);
        EXPECT_EQ(w.a, color.a);
    }
}

TEST(Color, ParseHexFailures)
{
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"", "RGB argument is invalid."},
        {"    ", "RGB argument is invalid."},
        {"ff80", "RGB argument is invalid."},
        {"ff80000", "RGB argument is invalid."},
        {"ff 80 0", "RGB argument is invalid."}, // inner spaces count
        {"zz8000", "invalid stoi argument"},
        {"-x8000", "invalid stoi argument"},
    };
    // The length is judged before the fields: 4 and 7 characters give the RGB message, while six
    // characters with an unreadable first pair give the stoi one.
    for (const auto& c : cases) {
        EXPECT_EQ(errorText([&] { ColorRGBA::parseHex(c.text); }), c.error) << c.text;
        std::wstring wide(c.text, c.text + std::char_traits<char>::length(c.text));
        EXPECT_EQ(errorText([&] { ColorRGBA::parseHexWide(wide.c_str()); }), c.error) << c.text;
    }
    // A null pointer is reported like empty text.
    EXPECT_EQ(errorText([] { ColorRGBA::parseHex(nullptr); }), "RGB argument is invalid.");
}

TEST(Color, ParseHexBytes)
{
    RGB8 color{1, 2, 3};
    // Here a wrong length returns false and leaves the colour as it was; eight characters are
    // refused too, as there is no alpha to fill.
    EXPECT_FALSE(color.parseHex("ff80"));
    EXPECT_EQ(color.r, 1);
    EXPECT_EQ(color.b, 3);
    EXPECT_FALSE(color.parseHex("ff800080"));
    EXPECT_EQ(color.g, 2);
    EXPECT_TRUE(color.parseHex(" ff8001 "));
    EXPECT_EQ(color.r, 255);
    EXPECT_EQ(color.g, 128);
    EXPECT_EQ(color.b, 1);
    // The first pair parses as -1, whose low byte is 255.
    EXPECT_TRUE(color.parseHexWide(L"-10a0b"));  // "-1" keeps its low byte
    EXPECT_EQ(color.r, 255);
    EXPECT_EQ(color.g, 0x0a);
    EXPECT_EQ(color.b, 0x0b);
    // Empty text throws instead of returning false, unlike other wrong lengths.
    EXPECT_EQ(errorText([&] { color.parseHex(""); }), "RGB argument is invalid.");
    EXPECT_EQ((RGB8{255, 128, 0}.toHexString()), "ff8000");
    // Each channel takes two lowercase digits, so 10 needs its leading zero.
    EXPECT_EQ((RGB8{0, 10, 171}.toHexString()), "000aab");
}

TEST(Color, FloatsToBytes)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        ColorRGB in;
        RGB8 out;
    } cases[] = {
        {{0.5f, 1.2f, -0.1f}, {128, 255, 0}},
        {{nan, 1.0f, 0.0f}, {0, 255, 0}},
        {{1.0f / 255 * 2.5f, 0.0f, 1e30f}, {3, 0, 255}}, // half away from zero
    };
    // Values are scaled by 255, rounded and limited: 0.5 gives 127.5 and so 128, while NaN becomes
    // 0.
    for (const auto& c : cases) {
        RGB8 out = RGB8::fromColorRGB(c.in);
        EXPECT_EQ(out.r, c.out.r);
        EXPECT_EQ(out.g, c.out.g);
        EXPECT_EQ(out.b, c.out.b);
    }
}

TEST(Color, HsvConversions)
{
    struct Case {
        ColorRGB rgb;
        ColorHSV hsv;
    } cases[] = {
        {{0.5f, 0.5f, 0.5f}, {0.0f, 0.0f, 0.5f}},
        {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 1.0f}},
        {{0.0f, 1.0f, 0.0f}, {1.0f / 3, 1.0f, 1.0f}},
        {{0.0f, 0.0f, 1.0f}, {2.0f / 3, 1.0f, 1.0f}},
        {{1.0f, 0.0f, 0.5f}, {11.0f / 12, 1.0f, 1.0f}},  // negative e wraps
        {{0.2f, 0.4f, 0.3f}, {5.0f / 12, 0.5f, 0.4f}},
        {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
    };
    // Each case is also converted back. Grey has no hue and reports 0, which does no harm on the
    // way back because its saturation is 0. For (0.2, 0.4, 0.3) the hue is (2 + 0.1 / 0.2) / 6 = 5
    // / 12.
    for (const auto& c : cases) {
        ColorHSV hsv = c.rgb.toHSV();
        EXPECT_NEAR(hsv.h, c.hsv.h, tolerance);
        EXPECT_NEAR(hsv.s, c.hsv.s, tolerance);
        EXPECT_NEAR(hsv.v, c.hsv.v, tolerance);
        ColorRGBA back = hsv.toRGB();
        EXPECT_NEAR(back.r, c.rgb.r, tolerance);
        EXPECT_NEAR(back.g, c.rgb.g, tolerance);
        EXPECT_NEAR(back.b, c.rgb.b, tolerance);
        EXPECT_EQ(back.a, 1.0f);
    }
    // The hue wraps: a full turn is red again, and so is a negative one.
    for (float h : {1.0f, -1.0f, 2.0f}) {
        ColorRGBA red = ColorHSV{h, 1.0f, 1.0f}.toRGB();
        EXPECT_NEAR(red.r, 1.0f, tolerance) << h;
        EXPECT_NEAR(red.g, 0.0f, tolerance) << h;
        EXPECT_NEAR(red.b, 0.0f, tolerance) << h;
    }
    // A NaN hue must still yield a usable colour, with red at full strength.
    ColorRGBA safe = ColorHSV{std::numeric_limits<float>::quiet_NaN(), 1.0f, 1.0f}.toRGB();
    EXPECT_EQ(safe.r, 1.0f);
}
