/*
 * Checks the service that reads picture files and built-in button images and writes PNG and JPEG
 * files. The fixture keeps an ImageService alive and a temporary folder at hand; tests write a
 * file there, often built or altered byte by byte, and pass its path to the service. Loaded files
 * come back as image buffers of format 28, while resources come back as bitmaps made for a render
 * target. Failures are exceptions whose text names the step and the method, and the tests search
 * that text.
 */
#include "media/ImageBuffer.h"
#include "media/ImageService.h"
#include "media/RenderTarget.h"
#include "platform/draw2d/RenderTarget.h"
#include "platform/imaging/ImageDecoder.h"
#include "system/Singleton.h"

#include "support/ErrorText.h"
#include "support/TempDir.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

namespace {

using Media::ImageService;

using ::Test::errorText;

std::wstring wide(const std::filesystem::path& path)
{
    return path.wstring();
}

// The assertion ends this helper only, so after a failed write the calling test still goes on.
void savePicture(const QImage& image, const std::filesystem::path& path, const char* format)
{
    QImageWriter writer(QString::fromStdString(path.string()), format);
    ASSERT_TRUE(writer.write(image)) << writer.errorString().toStdString();
}

// Computes the CRC-32 that PNG chunks carry: the register starts with all bits set and is inverted
// at the end.
uint32_t crc32(const unsigned char* data, size_t size)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        // Each byte enters at the low end and is shifted out bit by bit. The term 0 - (crc & 1) is
        // all ones when the low bit is set and zero otherwise, so the polynomial is applied
        // without a branch.
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The first value of the first quantisation table of a JPEG file: libjpeg
// scales the base value 16 by (200 - 2 × quality) / 100 above quality 50.
int firstQuantValue(const std::string& jpeg)
{
    // The search starts behind the two-byte start marker. A table segment is FF DB, two length
    // bytes and one byte for precision and table number, so its first value is five bytes from the
    // marker; the loop's bound keeps that read inside the string.
    for (size_t i = 2; i + 5 < jpeg.size(); ++i) {
        if (static_cast<unsigned char>(jpeg[i]) == 0xFF && static_cast<unsigned char>(jpeg[i + 1]) == 0xDB)
            return static_cast<unsigned char>(jpeg[i + 5]);
    }
    // No byte value equals -1, so a file without a table fails the caller's comparison.
    return -1;
}

class ImageServiceTest : public ::testing::Test {
protected:
    // ImageService::Get() works only while this object lives. The fixture is built anew for each
    // test, so no service state passes from one test to the next.
    System::Singleton<ImageService> service;
    ::Test::TempDir dir{"plomer2-images"};
};

TEST_F(ImageServiceTest, DecodesFilesAsStraightRgbaAtFullSize)
{
    // A palette with a half-transparent entry: straight, not premultiplied.
    QImage palette(3, 2, QImage::Format_Indexed8);
    palette.setColorTable({qRgba(200, 100, 50, 128), qRgba(0, 255, 0, 255)});
    palette.fill(0);
    // Only the last pixel takes the second entry, which makes a mix-up of rows or columns visible.
    palette.setPixel(2, 1, 1);
    savePicture(palette, dir / "palette.png", "png");

    uint32_t format = 0, width = 0, height = 0;
    EXPECT_TRUE(ImageService::Get().canLoadFile(wide(dir / "palette.png"), format, width, height));
    EXPECT_EQ(format, 28u);
    EXPECT_EQ(width, 3u);
    EXPECT_EQ(height, 2u);

    auto image = ImageService::Get().loadFromFile(wide(dir / "palette.png"));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->format, 28u);
    EXPECT_EQ(image->width, 3u);
    EXPECT_EQ(image->height, 2u);
    // Three pixels need 12 bytes, but rows may be padded, so the pixels below are reached through
    // row().
    EXPECT_GE(image->pitch, 12u);
    const uint8_t* first = image->row(0);
    // Premultiplied with an alpha of 128, the red of 200 would read about 100.
    EXPECT_EQ(std::vector<int>(first, first + 4), (std::vector<int>{200, 100, 50, 128}));
    // Byte 8 is where the third pixel of the row starts.
    const uint8_t* last = image->row(1) + 8;
    EXPECT_EQ(std::vector<int>(last, last + 4), (std::vector<int>{0, 255, 0, 255}));
}

TEST_F(ImageServiceTest, AnimationsGiveTheirFirstFrameAndOrientationIsNotApplied)
{
    // A two-frame 1 × 1 GIF: red, then blue.
    const unsigned char gif[] = {
        'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0,        // screen, 2-colour table
        255, 0, 0, 0, 0, 255,                                       // red, blue
        0x21, 0xF9, 4, 0, 10, 0, 0, 0,                              // frame delay
        0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0,       // frame 1: index 0
        0x21, 0xF9, 4, 0, 10, 0, 0, 0,
        0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x4C, 0x01, 0,       // frame 2: index 1
        0x3B};
    ::Test::writeFile(dir / "anim.gif", std::string(reinterpret_cast<const char*>(gif), sizeof gif));
    auto frame = ImageService::Get().loadFromFile(wide(dir / "anim.gif"));
    ASSERT_TRUE(frame);
    // The second frame would give blue here.
    EXPECT_EQ(std::vector<int>(frame->row(0), frame->row(0) + 4), (std::vector<int>{255, 0, 0, 255}));

    // A 4 × 2 JPEG tagged "turn by 90 degrees" (EXIF orientation 6) stays 4 × 2.
    QImage wideImage(4, 2, QImage::Format_RGB32);
    wideImage.fill(Qt::white);
    QBuffer jpeg;
    jpeg.open(QIODevice::WriteOnly);
    ASSERT_TRUE(wideImage.save(&jpeg, "jpeg"));
    const unsigned char exif[] = {0xFF, 0xE1, 0, 34, 'E', 'x', 'i', 'f', 0, 0,            // APP1
                                  'I', 'I', 42, 0, 8, 0, 0, 0,                             // TIFF header
                                  1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0,         // orientation 6
                                  0, 0, 0, 0};
    // The segment's length byte of 34 counts itself and what follows but not the marker: 2 for the
    // length, 6 for the Exif name, 8 for the TIFF header and 18 for the directory with its one
    // entry.
    std::string tagged = jpeg.data().toStdString();
    // Offset 2 is just behind the JPEG's start marker, so the tag comes before the other segments.
    tagged.insert(2, reinterpret_cast<const char*>(exif), sizeof exif);
    ::Test::writeFile(dir / "turned.jpg", tagged);
    // Qt must see the tag first; otherwise an unturned result would prove nothing.
    ASSERT_EQ(QImageReader(QString::fromStdString((dir / "turned.jpg").string())).transformation(),
              QImageIOHandler::TransformationRotate90);
    auto turned = ImageService::Get().loadFromFile(wide(dir / "turned.jpg"));
    // A turn by 90 degrees would have made this 2 x 4.
    EXPECT_EQ(turned->width, 4u);
    EXPECT_EQ(turned->height, 2u);
}

TEST_F(ImageServiceTest, UnreadableFilesThrowWithTheFailingStep)
{
    ::Test::writeFile(dir / "text.png", "not an image at all");
    ::Test::writeFile(dir / "empty.png", "");
    const std::wstring missing = wide(dir / "missing.png");
    uint32_t format = 0, width = 0, height = 0;
    // Wrong contents, an empty file and a missing one all fail at the same step, the making of the
    // decoder.
    for (const std::wstring& path : {wide(dir / "text.png"), wide(dir / "empty.png"), missing}) {
        const std::string text = errorText([&] { ImageService::Get().loadFromFile(path); });
        EXPECT_NE(text.find("factory->CreateDecoderFromFilename() failed."), std::string::npos) << text;
        EXPECT_NE(text.find("Media::ImageService::loadFromFile()"), std::string::npos) << text;
        // The query for format and size fails too, and its text names canLoadFile() as the place
        // instead of loadFromFile().
        EXPECT_NE(errorText([&] { ImageService::Get().canLoadFile(path, format, width, height); })
                      .find("Media::ImageService::canLoadFile()"),
                  std::string::npos);
    }

    // A PNG whose header claims 20000 pixels across is refused before any
    // pixel memory is taken.
    QImage small(2, 2, QImage::Format_RGB32);
    small.fill(Qt::black);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(small.save(&buffer, "png"));
    std::string png = buffer.data().toStdString();
    // IHDR data starts at byte 16: width, height (big-endian), then its CRC at 29.
    const uint32_t claimed = 20000;
    // The width goes in with its highest byte first: 20000 is 0x4E20, so the bytes are 0, 0, 0x4E
    // and 0x20.
    png[16] = char(claimed >> 24), png[17] = char(claimed >> 16), png[18] = char(claimed >> 8), png[19] = char(claimed);
    // A chunk's checksum covers its type and data but not its length field: from byte 12, 4 + 13 =
    // 17 bytes. With the old checksum the file could be refused for damage and not for its size.
    const uint32_t crc = crc32(reinterpret_cast<const unsigned char*>(png.data()) + 12, 17);
    png[29] = char(crc >> 24), png[30] = char(crc >> 16), png[31] = char(crc >> 8), png[32] = char(crc);
    ::Test::writeFile(dir / "huge.png", png);
    const std::string text = errorText([&] { ImageService::Get().loadFromFile(wide(dir / "huge.png")); });
    // The file gets past the opening step, and the error comes from the step that asks for the
    // size.
    EXPECT_NE(text.find("frame->GetSize() failed."), std::string::npos) << text;

    // A format that learns its size only by decoding (a damaged MNG of 161
    // bytes whose decoder would take 1.6 GB) is refused before decoding.
    const std::wstring mng =
        wide(std::filesystem::path(PLOMER2_SOURCE_DIR) / "tests/fuzz/corpus/png/mng-claims-huge-size.png");
    EXPECT_NE(errorText([&] { ImageService::Get().canLoadFile(mng, format, width, height); })
                  .find("Media::ImageService::canLoadFile()"),
              std::string::npos);
    EXPECT_NE(errorText([&] { ImageService::Get().loadFromFile(mng); }).find("Media::ImageService::loadFromFile()"),
              std::string::npos);
    // Asked directly, the decoder answers with a result code, which shows that the file is already
    // turned away on opening.
    Platform::Imaging::ImageDecoder decoder;
    EXPECT_EQ(decoder.open(mng), Platform::Imaging::UnknownFormat);

    // Damaged pixel data after a valid header: an error or an image, never a crash.
    std::string cut = buffer.data().toStdString();
    // The cut removes the 12-byte end chunk and the last 8 bytes of the chunk before it. The
    // outcome is then ignored: reaching the end of the test is what counts.
    cut.resize(cut.size() - 20);
    ::Test::writeFile(dir / "cut.png", cut);
    (void)errorText([&] { ImageService::Get().loadFromFile(wide(dir / "cut.png")); });
}

TEST_F(ImageServiceTest, SavesPngAndJpegFromEachRowLayout)
{
    // Two pixels of each layout, rows padded to 12 bytes.
    const uint8_t bgrx[2][12] = {{10, 20, 30, 0, 40, 50, 60, 7}, {70, 80, 90, 1, 100, 110, 120, 2}};
    ImageService::Get().saveToFile(wide(dir / "bgr.png"), bgrx, 2, 2, 12, ImageService::PixelFormat::BGR32,
                                   ImageService::ContainerFormat::Png);
    QImage bgr(QString::fromStdString((dir / "bgr.png").string()));
    ASSERT_FALSE(bgr.isNull());
    EXPECT_FALSE(bgr.hasAlphaChannel());
    // The bytes are in blue, green, red order, so 10, 20, 30 reads back as red 30, green 20, blue
    // 10.
    EXPECT_EQ(bgr.pixel(0, 0), qRgb(30, 20, 10));
    EXPECT_EQ(bgr.pixel(1, 1), qRgb(120, 110, 100));
    // 72 pixels per inch.
    EXPECT_EQ(bgr.dotsPerMeterX(), 2835);

    // Premultiplied B, G, R, A comes back straight.
    const uint8_t pbgra[1][8] = {{50, 25, 100, 128, 0, 0, 0, 0}};
    ImageService::Get().saveToFile(wide(dir / "alpha.png"), pbgra, 2, 1, 8, ImageService::PixelFormat::PBGRA32,
                                   ImageService::ContainerFormat::Png);
    const QImage alpha =
        QImage(QString::fromStdString((dir / "alpha.png").string())).convertToFormat(QImage::Format_ARGB32);
    const QRgb p = alpha.pixel(0, 0);
    EXPECT_EQ(qAlpha(p), 128);
    // Dividing by the alpha undoes the premultiplication: 100 x 255 / 128 is 199, 25 gives 50 and
    // 50 gives 100. Rounding may move each by one.
    EXPECT_NEAR(qRed(p), 199, 1);
    EXPECT_NEAR(qGreen(p), 50, 1);
    EXPECT_NEAR(qBlue(p), 100, 1);
    // A pixel with zero alpha cannot be divided this way, so only its transparency is checked.
    EXPECT_EQ(qAlpha(alpha.pixel(1, 0)), 0);

    // The JPEG writers' path: format 88 rows with the quality in percent.
    Media::ImageBuffer frame(88);
    frame.allocate(16, 16, 0);
    std::memset(frame.data(), 128, frame.size());
    frame.saveToJpegFile(wide(dir / "q85.jpg"), 85);
    frame.saveToJpegFile(wide(dir / "q50.jpg"), 50);
    // Quality 85 scales by (200 - 170) / 100 = 0.3, and 16 x 0.3 = 4.8 is rounded to 5. Quality 50
    // scales by 1 and leaves 16.
    EXPECT_EQ(firstQuantValue(::Test::readFile(dir / "q85.jpg")), 5);
    EXPECT_EQ(firstQuantValue(::Test::readFile(dir / "q50.jpg")), 16);
    auto back = ImageService::Get().loadFromFile(wide(dir / "q85.jpg"));
    // The pixel at (8, 8) is read from a format 28 image, 4 bytes a pixel. JPEG is lossy, so the
    // grey may be off by a little.
    EXPECT_NEAR(back->row(8)[8 * 4], 128, 2);
}

TEST_F(ImageServiceTest, AFailedSaveLeavesNoFileAndKeepsTheOldOne)
{
    const uint8_t pixels[16] = {};
    const std::wstring target = wide(dir / "kept.png");
    ::Test::writeFile(dir / "kept.png", "old contents");

    // Refused arguments: nothing is touched.
    std::string text = errorText([&] {
        // Two pixels of 4 bytes need rows of 8 bytes, so a pitch of 4 is refused.
        ImageService::Get().saveToFile(target, pixels, 2, 2, 4, ImageService::PixelFormat::BGR32,
                                       ImageService::ContainerFormat::Png);
    });
    // The error comes from the step that takes in the pixels, before the target file is touched.
    EXPECT_NE(text.find("factory->CreateBitmapFromMemory() failed."), std::string::npos) << text;
    EXPECT_EQ(::Test::readFile(dir / "kept.png"), "old contents");

    // A folder cannot be replaced by the finished file: the step that puts
    // it in place fails and the written bytes go.
    std::filesystem::create_directory(dir / "folder.png");
    text = errorText([&] {
        ImageService::Get().saveToFile(wide(dir / "folder.png"), pixels, 2, 2, 8, ImageService::PixelFormat::BGR32,
                                       ImageService::ContainerFormat::Png);
    });
    // rfind() with position 0 matches at the start of the text alone, so this checks a prefix.
    EXPECT_EQ(text.rfind("failed to open file.", 0), 0u) << text;
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder.png"));

    // A folder that does not exist.
    text = errorText([&] {
        ImageService::Get().saveToFile(wide(dir / "none" / "x.png"), pixels, 2, 2, 8,
                                       ImageService::PixelFormat::BGR32, ImageService::ContainerFormat::Png);
    });
    EXPECT_EQ(text.rfind("failed to open file.", 0), 0u) << text;

    // The count takes in the folder's direct entries. It would also rise if the save into the
    // folder that does not exist had created it.
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
        ++count;
    EXPECT_EQ(count, 2u); // kept.png and the folder, no temporary files
}

TEST_F(ImageServiceTest, AMissingResourceThrowsWithFindResource)
{
    // A target with nothing behind it is enough, as the search for the resource fails first.
    Media::RenderTarget target;
    const std::string text = errorText([&] { ImageService::Get().loadFromResource(99999, target); });
    EXPECT_NE(text.find("FindResource() failed."), std::string::npos) << text;
    EXPECT_NE(text.find("Media::ImageService::loadFromResource()"), std::string::npos) << text;
}

TEST_F(ImageServiceTest, ButtonImagesAreBuiltIntoTheProgram)
{
    // The render target is given this image's address, so the image is declared first and outlives
    // it.
    QImage window(8, 8, QImage::Format_ARGB32_Premultiplied);
    Media::RenderTarget target;
    target.target = std::make_shared<Platform::Draw2D::RenderTarget>(&window);
    // The 24 button images, 32 × 32 with alpha.
    for (int id : {133, 134, 136, 137, 138, 141, 142, 144, 145, 147, 148, 149, 150, 151, 152, 153, 154, 155, 156, 157,
                   159, 160, 162, 163}) {
        auto bitmap = ImageService::Get().loadFromResource(id, target);
        ASSERT_TRUE(bitmap) << id;
        EXPECT_EQ(bitmap->width(), 32u) << id;
        EXPECT_EQ(bitmap->height(), 32u) << id;
        EXPECT_EQ(bitmap->image().format(), QImage::Format_ARGB32_Premultiplied) << id;
    }
    // The gear: an opaque ring around a transparent hole, premultiplied.
    auto gear = ImageService::Get().loadFromResource(154, target);
    // (16, 16) is the hole in the middle, (16, 8) lies on the ring above it and (0, 0) is the
    // corner outside.
    EXPECT_EQ(qAlpha(gear->image().pixel(16, 16)), 0);
    EXPECT_EQ(qAlpha(gear->image().pixel(16, 8)), 255);
    EXPECT_EQ(qAlpha(gear->image().pixel(0, 0)), 0);
    // Only "PNG" resources are found by this call.
    EXPECT_NE(errorText([&] { ImageService::Get().loadFromResource(143, target); }).find("FindResource"),
              std::string::npos);
}

// A plain TEST without the fixture, so no service exists. Get() then reports this by an exception
// and not by a null result.
TEST(ImageServiceScope, GetOutsideItsScopeThrows)
{
    EXPECT_NE(errorText([] { ImageService::Get(); }).find("image service not created."), std::string::npos);
}

} // namespace
