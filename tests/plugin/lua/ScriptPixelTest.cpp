// Scripts reading and writing pixels of their object image and of the
// frame on the software device, on both run times, against CPU references
// of the conversions and blends (tolerance 2e-3: images hold half floats;
// read values are exact bytes).
#include "ScriptImageFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using ScriptPixels = ScriptTest::ScriptImages;
using namespace ScriptTest;

INSTANTIATE_TEST_SUITE_P(Engines, ScriptPixels, ::testing::Values("lua", "luaJIT"));

// The "yc" form of 8-bit straight R, G, B, A as the scripts see it.
std::string ycText(int r, int g, int b, int a)
{
    // The factor stretches a byte to the 0 to 4096 range: 255 * k is 4096 after rounding.
    const float k = 16.062746f;
    const float rs = r * k, gs = g * k, bs = b * k;
    // The cast to an integer drops the decimals from the text and also turns a tiny negative sum,
    // as white can give in the colour differences, into "0" instead of "-0".
    const auto rnd = [](double v) { return std::to_string(static_cast<long long>(std::round(v))); };
    // Alpha is scaled on its own and does not weigh the colour. For 0, 255, 0, 51 the sums are
    // 2404.4, -1355.8, -1716.2 and 819.2, so the text is "2404,-1356,-1716,819".
    return rnd(0.299f * rs + 0.587f * gs + 0.114f * bs) + "," + rnd(-0.169f * rs - 0.331f * gs + 0.5f * bs) + "," +
           rnd(0.5f * rs - 0.419f * gs - 0.081f * bs) + "," + rnd(a * k);
}

TEST_P(ScriptPixels, ReadsGiveStraightBytesInEachFormAndClampCoordinates)
{
    // The object image is 2 x 2, so x = -5 reads column 0 (red), x = 12 reads column 1 (faint
    // green) and (7, 9) reads the clear pixel (1, 1). Without a form a read returns two values,
    // the colour number and alpha as a fraction; 'rgb' and 'yc' return four. The 'YC' case counts
    // 2 because the option leaves the default form in place.
    const struct {
        const char* body;
        std::string expected;
    } cases[] = {
        {"local w, h = obj.getpixel() mes(w .. 'x' .. h)", "2x2"},
        {"obj.pixeloption('get', 'frm') local w, h = obj.getpixel() mes(w .. 'x' .. h)", "4x2"},
        {"local c, a = obj.getpixel(0, 0) mes(string.format('%06x %.4f', c, a))", "ff0000 1.0000"},
        {"local c, a = obj.getpixel(1, 0) mes(string.format('%06x %.4f', c, a))", "00ff00 0.2000"},
        {"mes(table.concat({obj.getpixel(1, 0, 'rgb')}, ','))", "0,255,0,51"},
        {"mes(table.concat({obj.getpixel(0, 1, 'rgb')}, ','))", "255,255,255,128"},
        {"obj.pixeloption('type', 'rgb') mes(table.concat({obj.getpixel(-5, 0)}, ','))", "255,0,0,255"},
        {"obj.pixeloption('type', 'rgb') mes(table.concat({obj.getpixel(12, 0)}, ','))", "0,255,0,51"},
        {"obj.pixeloption('type', 'rgb') mes(table.concat({obj.getpixel(7, 9)}, ','))", "0,0,0,0"},
        {"mes(table.concat({obj.getpixel(1, 0, 'yc')}, ','))", ycText(0, 255, 0, 51)},
        {"mes(table.concat({obj.getpixel(0, 1, 'yc')}, ','))", ycText(255, 255, 255, 128)},
        // Only lower-case names choose a form.
        {"obj.pixeloption('type', 'YC') mes(select('#', obj.getpixel(0, 0)))", "2"},
        {"obj.pixeloption('get', 'framebuffer') mes(table.concat({obj.getpixel(3, 1, 'rgb')}, ','))", "0,0,255,255"},
    };
    // Pixel options last for one run only: the second case reads from the frame, yet the third
    // gets the object's red pixel without choosing a target.
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.body), "") << c.body;
        EXPECT_EQ(message, c.expected) << c.body;
    }
}

TEST_P(ScriptPixels, WritesBlendIntoTheObjectImageOrTheFrame)
{
    // The pixel (0, 0) is opaque red; each write puts s = white at 0.5
    // (premultiplied 0.5) on it with a blend.
    const Pixel d = Red;
    // The scripts pass straight white with alpha 0.5, while images hold premultiplied colour, so
    // each channel arrives as 1 * 0.5.
    const Pixel s = {0.5f, 0.5f, 0.5f, 0.5f};
    // Source over destination on premultiplied values. For red that is 0.5 + 1 * 0.5 = 1, for
    // green 0.5 + 0 * 0.5 = 0.5.
    const auto over = [&](int c) { return s[c] + d[c] * (1 - s[3]); };
    const float alpha = s[3] + d[3] * (1 - s[3]);
    // Blend 0 is over, 1 adds, 2 subtracts and 3 multiplies; blend 4, the default and a blend
    // option without a number store s as it is. Results are not clamped: adding gives red 1.5 and
    // subtracting gives green -0.5, which half floats can hold. The 'rgb' write has alpha 51 of
    // 255, so white becomes 0.2 in each channel.
    const struct {
        const char* body;
        Pixel expected;
    } cases[] = {
        {"obj.putpixel(0, 0, 0xffffff, 0.5)", s},
        {"obj.pixeloption('blend', 0) obj.putpixel(0, 0, 0xffffff, 0.5)", {over(0), over(1), over(2), over(3)}},
        {"obj.pixeloption('blend', 1) obj.putpixel(0, 0, 0xffffff, 0.5)", {d[0] + s[0], d[1] + s[1], d[2] + s[2], alpha}},
        {"obj.pixeloption('blend', 2) obj.putpixel(0, 0, 0xffffff, 0.5)", {d[0] - s[0], d[1] - s[1], d[2] - s[2], alpha}},
        {"obj.pixeloption('blend', 3) obj.putpixel(0, 0, 0xffffff, 0.5)",
         {d[0] * (1 - s[3]) + s[0] * d[0], d[1] * (1 - s[3]) + s[1] * d[1], d[2] * (1 - s[3]) + s[2] * d[2], alpha}},
        {"obj.pixeloption('blend', 4) obj.putpixel(0, 0, 0xffffff, 0.5)", s},
        {"obj.pixeloption('blend', 0) obj.pixeloption('blend') obj.putpixel(0, 0, 0xffffff, 0.5)", s},
        {"obj.pixeloption('type', 'rgb') obj.putpixel(0, 0, 255, 255, 255, 51)", {0.2f, 0.2f, 0.2f, 0.2f}},
        // Y 4096, no colour difference, A 4096: opaque white.
        {"obj.pixeloption('type', 'yc') obj.putpixel(0, 0, 4096, 0, 0, 4096)", {1, 1, 1, 1}},
        // Outside the image nothing changes.
        {"obj.putpixel(5, 0, 0xffffff, 0.5) obj.putpixel(-1, 0, 0xffffff, 0.5)", d},
    };
    for (const auto& c : cases) {
        // Each run begins with the fixture's image again. Every expected value is worked out from
        // d, so a write left over from the case before would break it.
        ASSERT_EQ(run(c.body), "") << c.body;
        ASSERT_TRUE(leftImage) << c.body;
        const std::vector<Pixel> pixels = FrameFixture::read(*leftImage);
        expectPixel(pixels[0], c.expected, c.body);
        // The right-hand neighbour must stay as it was, which catches a write that covers more
        // than its one pixel.
        expectPixel(pixels[1], FaintGreen, c.body);
    }

    // Into the frame.
    ASSERT_EQ(run("obj.pixeloption('put', 'frm') obj.putpixel(2, 1, 0xff0000, 1)"), "");
    const std::vector<Pixel> frameNow = FrameFixture::read(*frame);
    // The frame is stored row by row and is 4 wide, so (2, 1) is index 1 * 4 + 2 = 6.
    expectPixel(frameNow[1 * FrameWidth + 2], Red, "frame pixel written");
    expectPixel(frameNow[0], Blue, "frame pixel left");
    expectPixel(FrameFixture::read(*leftImage)[0], Red, "object left");
}

TEST_P(ScriptPixels, ReadsKeepTheirCopyUntilTheReadTargetIsChosenAgain)
{
    // The first getpixel takes a copy of the whole target and later reads use it, so `kept` is
    // still red after the write. Setting 'get' drops the copy even though it names the target
    // already in use. Each local takes only the first result, the colour, and leaves alpha out.
    EXPECT_EQ(run("local before = obj.getpixel(0, 0)\n"
                  "obj.putpixel(0, 0, 0x0000ff, 1)\n"
                  "local kept = obj.getpixel(0, 0)\n"
                  "obj.pixeloption('get', 'object')\n"
                  "local fresh = obj.getpixel(0, 0)\n"
                  "mes(string.format('%06x %06x %06x', before, kept, fresh))"),
              "");
    EXPECT_EQ(message, "ff0000 ff0000 0000ff");
}

TEST_P(ScriptPixels, CopiesMovePixelsWithinTheObjectOrIntoTheFrame)
{
    // The destination comes first, then the source: red at (0, 0) goes to (1, 1), index 1 * 2 + 1
    // = 3, which was clear before.
    ASSERT_EQ(run("obj.copypixel(1, 1, 0, 0)"), "");
    std::vector<Pixel> pixels = FrameFixture::read(*leftImage);
    expectPixel(pixels[3], Red, "copied within the object");
    expectPixel(pixels[0], Red, "source kept");

    ASSERT_EQ(run("obj.pixeloption('put', 'framebuffer') obj.pixeloption('blend', 0) obj.copypixel(3, 0, 0, 1)"), "");
    const std::vector<Pixel> frameNow = FrameFixture::read(*frame);
    // The source is the object's half white pixel at (0, 1), premultiplied 0.5. Over opaque blue
    // it gives 0.5 for red and green, and 0.5 + 1 * 0.5 = 1 for blue and alpha.
    const Pixel over = {0.5f, 0.5f, 0.5f + 1 * 0.5f, 1};
    expectPixel(frameNow[3], over, "half white over blue");
    expectPixel(frameNow[2], Blue, "frame pixel left");
}

TEST_P(ScriptPixels, WholeImagesTravelAsStraightBytes)
{
    // Read, check the bytes, change one and write back into a new shape.
    ASSERT_EQ(run("local data, w, h = obj.getpixeldata('object')\n"
                  "local bgra = obj.getpixeldata('object', 'bgra')\n"
                  "obj.putpixeldata('object', data, 1, 4)\n"
                  "mes(w .. 'x' .. h .. ' ' .. obj.w .. 'x' .. obj.h .. ' ' .. type(data) .. ' ' .. type(bgra))"),
              "");
    // The 2 x 2 data is 16 bytes, so it fits a 1 x 4 image as well, and the object takes the new
    // shape at once. w and h still tell the size at the time of the read.
    EXPECT_EQ(message, "2x2 1x4 userdata userdata");
    ASSERT_TRUE(leftImage);
    ASSERT_EQ(leftImage->width, 1u);
    ASSERT_EQ(leftImage->height, 4u);
    // Bytes run row by row in both shapes, so pixel n of the square becomes row n of the column.
    const std::vector<Pixel> pixels = FrameFixture::read(*leftImage);
    expectPixel(pixels[0], Red, "pixel 0");
    expectPixel(pixels[1], FaintGreen, "pixel 1");
    // Alpha 0.5 is 127.5 of 255 and was read as 128. Writing it back gives 128 / 255 = 0.502, and
    // straight white is multiplied by that again.
    expectPixel(pixels[2], {0.502f, 0.502f, 0.502f, 0.502f}, "pixel 2 (alpha 128 of 255)");
    expectPixel(pixels[3], Clear, "pixel 3");

    // "bgra" swaps red and blue both ways; the frame and the cache take
    // data of their size.
    ASSERT_EQ(run("local data = obj.getpixeldata('object', 'bgra')\n"
                  "obj.putpixeldata('object', data, 2, 2)\n"
                  "obj.putpixeldata('cache:x', data, 2, 2, 'bgra')\n"
                  "obj.putpixeldata('framebuffer', obj.getpixeldata('framebuffer'), 4, 2)\n"
                  "local c = obj.getpixel(0, 0) mes(string.format('%06x', c))"),
              "");
    // Red read as "bgra" is 0, 0, 255, 255. Written back without a format, these bytes count as
    // red, green, blue, alpha and make blue.
    EXPECT_EQ(message, "0000ff");
    // The same bytes written with 'bgra' are swapped back, so the cache holds red. The entry
    // outlives the run and is found under its full name, prefix included.
    auto cached = cache.find("cache:x");
    ASSERT_TRUE(cached);
    expectPixel(FrameFixture::read(*cached)[0], Red, "cache entry");
    expectPixel(FrameFixture::read(*frame)[5], Blue, "frame written back");
}

TEST_P(ScriptPixels, BadPixelCallsFailClearly)
{
    // A rejected size must not be judged by its product alone. -2 x -2 is 4 pixels, just the 16
    // bytes at hand, and 2147483647 squared times 4 wraps to 4 in 32 bits, which would seem to
    // fit.
    const struct {
        const char* body;
        const char* error;
    } cases[] = {
        {"obj.pixeloption('colour', 1)", "unsupported"},
        {"obj.putpixeldata('object', 'not data', 1, 1)", "invalid userdata"},
        // 16 bytes do not hold a 4 x 4 image, nor any absurd size.
        {"obj.putpixeldata('object', obj.getpixeldata('object'), 4, 4)", "invalid userdata"},
        {"obj.putpixeldata('object', obj.getpixeldata('object'), 2147483647, 2147483647)", "invalid userdata"},
        {"obj.putpixeldata('object', obj.getpixeldata('object'), -2, -2)", "invalid userdata"},
    };
    for (const auto& c : cases) {
        const std::string error = run(c.body);
        EXPECT_NE(error.find(c.error), std::string::npos) << c.body << " -> " << error;
        // A refused call must leave the object image in place with its old width of 2.
        ASSERT_TRUE(leftImage) << c.body;
        EXPECT_EQ(leftImage->width, 2u) << c.body;
    }
    // Unknown format and buffer names are no script errors. Each call returns no values, so both
    // counts are 0 and join to "00", and the reason goes to the log.
    EXPECT_EQ(run("mes(select('#', obj.getpixeldata('object', 'argb')) .. select('#', obj.getpixeldata('nothing')))"),
              "");
    EXPECT_EQ(message, "00");
    EXPECT_TRUE(log.contains("invalid format type. name=argb")) << log.text();
    EXPECT_TRUE(log.contains("invalid buffer type. name=nothing")) << log.text();
}

} // namespace
