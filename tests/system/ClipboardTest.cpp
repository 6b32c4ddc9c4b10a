/*
 * Checks text and images on their way to the clipboard by reading them back through Qt, and text
 * through the wrapper too. Images come from makeImage(), whose pixel values encode their position,
 * so a swapped row or channel shows in the expected numbers; makeBitmap() is also checked byte by
 * byte without the clipboard. The clipboard is state shared between the tests, so the fixture
 * empties it before each one.
 */
#include "system/Clipboard.h"

#include "system/Log.h"

#include "support/GuiApplication.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using System::Clipboard;

// Copies with memcpy because a field inside the string need not be aligned for uint32_t. The value
// has the machine's own byte order, so the expected numbers assume a little-endian one.
uint32_t read32(const std::string& bytes, size_t at)
{
    uint32_t value;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// A CPU image filled by hand: pixel (x, y) has bytes (x, y, 10 + x, 200).
struct TestImage {
    std::vector<uint8_t> bytes;
    // Points into bytes. Moving the struct keeps the vector's block and so the pointer; a copy's
    // image would still point at the original's pixels.
    Clipboard::Image image;
};

TestImage makeImage(uint32_t format, uint32_t width, uint32_t height)
{
    TestImage made;
    // Width 3 gives a pitch of 16: 12 bytes of pixels and 4 zero bytes. Code that took rows as
    // tightly packed would read row 1 from the wrong place.
    const size_t pitch = width * 4 + 4; // padded rows
    made.bytes.assign(pitch * height, 0);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = made.bytes.data() + pitch * y + x * 4;
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = uint8_t(10 + x);
            p[3] = 200;
        }
    made.image = {format, width, height, pitch, made.bytes.data()};
    return made;
}

class ClipboardTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ::Test::ensureGuiApplication(); }
    void SetUp() override { QGuiApplication::clipboard()->clear(); }
};

TEST_F(ClipboardTest, TextGoesOnAndComesBack)
{
    // The clipboard is empty here, and the preset value shows that a failed read leaves the
    // caller's string alone.
    std::wstring text = L"kept";
    EXPECT_FALSE(Clipboard::getText(text));
    EXPECT_EQ(text, L"kept");

    ASSERT_TRUE(Clipboard::setText(L"テキスト\nline 2 😀"));
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdWString(), L"テキスト\nline 2 😀");
    ASSERT_TRUE(Clipboard::getText(text));
    EXPECT_EQ(text, L"テキスト\nline 2 😀");

    // An empty text is a text.
    ASSERT_TRUE(Clipboard::setText(L""));
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasText());
    text = L"x";
    EXPECT_TRUE(Clipboard::getText(text));
    EXPECT_EQ(text, L"");
}

TEST_F(ClipboardTest, AnImageWithoutTextReadsAsNoTextQuietly)
{
    ASSERT_TRUE(Clipboard::setImage(makeImage(88, 3, 2).image));
    std::vector<std::string> lines;
    // Installed after setImage(), so that just the read is captured, and removed before the local
    // vector it refers to goes away.
    System::Log::setSink([&](const System::Log::Type&, const char*, const char* line) { lines.push_back(line); });
    std::wstring text = L"kept";
    EXPECT_FALSE(Clipboard::getText(text));
    System::Log::resetSink();
    EXPECT_EQ(text, L"kept");
    EXPECT_TRUE(lines.empty());
}

TEST_F(ClipboardTest, BitmapsHaveTheLayoutOfTheirFormat)
{
    // 24 bits from format 88: stride 3 × 3 = 9 padded to 12, image size 24.
    const std::string bgr = Clipboard::makeBitmap(makeImage(88, 3, 2).image);
    ASSERT_EQ(bgr.size(), 40u + 24u);
    EXPECT_EQ(read32(bgr, 0), 40u);
    EXPECT_EQ(read32(bgr, 4), 3u);
    EXPECT_EQ(read32(bgr, 8), 2u);
    // Offsets follow BITMAPINFOHEADER: planes at 12, bits per pixel at 14, compression at 16,
    // image size at 20. Looking at the low byte is enough for the two 16-bit fields.
    EXPECT_EQ(bgr[12], 1);
    EXPECT_EQ(bgr[14], 24);
    EXPECT_EQ(read32(bgr, 16), 0u);
    EXPECT_EQ(read32(bgr, 20), 24u);
    for (size_t at = 24; at < 40; at += 4)
        EXPECT_EQ(read32(bgr, at), 0u);
    // The first stored row is the image's last (y = 1); the fourth byte is dropped.
    const std::vector<uint8_t> firstRow(bgr.begin() + 40, bgr.begin() + 52);
    EXPECT_EQ(firstRow, (std::vector<uint8_t>{0, 1, 10, 1, 1, 11, 2, 1, 12, 0, 0, 0}));

    // 32 bits from format 87: stride 12, rows in reverse order, alpha kept.
    const std::string bgra = Clipboard::makeBitmap(makeImage(87, 3, 2).image);
    ASSERT_EQ(bgra.size(), 40u + 24u);
    EXPECT_EQ(bgra[14], 32);
    EXPECT_EQ(read32(bgra, 20), 24u);
    // Offset 52 is 40 + 12, the second stored row, which holds the image's top row y = 0.
    const std::vector<uint8_t> lastRow(bgra.begin() + 52, bgra.end());
    EXPECT_EQ(lastRow, (std::vector<uint8_t>{0, 0, 10, 200, 1, 0, 11, 200, 2, 0, 12, 200}));

    EXPECT_TRUE(Clipboard::makeBitmap(makeImage(28, 3, 2).image).empty());
}

TEST_F(ClipboardTest, ImagesReachTheClipboardAsPicturesAndBitmaps)
{
    ASSERT_TRUE(Clipboard::setImage(makeImage(88, 3, 2).image));
    const QImage image = QGuiApplication::clipboard()->image();
    ASSERT_EQ(image.size(), QSize(3, 2));
    // Blue is stored first: pixel (2, 1) has the bytes 2, 1, 12, hence red 12, green 1, blue 2.
    EXPECT_EQ(image.pixel(2, 1), qRgb(12, 1, 2));
    const QByteArray bmp = QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("image/bmp"));
    // The 14 bytes are the BMP file header, which makeBitmap() does not include.
    ASSERT_EQ(bmp.size(), 14 + 40 + 24);
    EXPECT_EQ(bmp.left(2), QByteArray("BM"));

    ASSERT_TRUE(Clipboard::setImage(makeImage(87, 3, 2).image));
    const QImage alpha = QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(alpha.pixel(0, 0)), 200);
    EXPECT_EQ(qRed(alpha.pixel(1, 0)), 11);
}

TEST_F(ClipboardTest, AFailedWriteIsShownAndLeavesTheClipboard)
{
    ASSERT_TRUE(Clipboard::setText(L"before"));
    std::vector<std::string> places, lines;
    System::Log::setSink([&](const System::Log::Type&, const char* place, const char* line) {
        places.push_back(place);
        lines.push_back(line);
    });
    // The caller must convert other formats first.
    EXPECT_FALSE(Clipboard::setImage(makeImage(28, 3, 2).image));
    System::Log::resetSink();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(places.back(), "Dialog::showException");
    EXPECT_NE(lines.back().find("show exception dialog."), std::string::npos);
    EXPECT_NE(lines.back().find("image format not supported."), std::string::npos);
    // The format must be refused before the clipboard is touched, or the earlier text would be
    // lost.
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "before");
}

} // namespace
