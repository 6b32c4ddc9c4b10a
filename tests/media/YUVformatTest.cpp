// YUV colour tables and the conversions between the media's YUV formats
// and the pipeline's pixel format, checked on the software device against
// CPU references of the conversion formulas.
#include "media/GpuServices.h"

#include "media/ConstantBufferCommon.h"
#include "media/ImageBuffer.h"
#include "media/RenderBuffer.h"
#include "media/ResourceConvert.h"
#include "media/YUVformat.h"
#include "platform/codec/Yuy2ToHalf.h"
#include "platform/gpu/Context.h"
#include "shader/ShaderList.h"
#include "setting/SettingService.h"
#include "system/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

using Media::YUVformat;

namespace {

// Both tables are stored row by row for Y on 0..1 and for Cb and Cr centred on 0. The first decode
// row {1, 0, 1.402}, for example, means R = Y + 1.402 * Cr. Range scaling and offsets are left to
// the code that uses the table.
struct Matrix {
    const char* name;
    float decode[9]; // R, G, B from Y, Cb, Cr
    float encode[9]; // Y, Cb, Cr from R, G, B
};

// The first encode row sums to 1 and the other two to 0, so white and greys give Y equal to their
// level and no chroma. Keep these sums when changing digits.
const Matrix bt601{"BT.601",
                   {1.0f, 0.0f, 1.402f, 1.0f, -0.344136f, -0.714136f, 1.0f, 1.772f, 0.0f},
                   {0.299f, 0.587f, 0.114f, -0.168736f, -0.331264f, 0.5f, 0.5f, -0.418688f, -0.081312f}};
// Red weighs 0.2126 in luma here against 0.299 in BT.601. That gap is what lets a test tell which
// of the two tables was applied.
const Matrix bt709{"BT.709",
                   {1.0f, 0.0f, 1.5748f, 1.0f, -0.187324f, -0.468124f, 1.0f, 1.8556f, 0.0f},
                   {0.2126f, 0.7152f, 0.0722f, -0.114572f, -0.385428f, 0.5f, 0.5f, -0.454153f, -0.045847f}};

// Parses the text straight from memory, so a test needs no ini file on disk. The caller owns the
// result.
std::unique_ptr<System::IniFile> iniOf(const std::string& text)
{
    auto file = std::make_unique<System::IniFile>();
    file->loadMemory(text);
    return file;
}

// Returns the message of the exception for the caller to search. A call that does not throw
// records a failure and gives an empty text, so the caller's search for a message fails as well.
// Only types derived from std::exception are caught here.
std::string expectThrow(const std::function<void()>& call)
{
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    ADD_FAILURE() << "no exception";
    return {};
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// ------------------------------------------------------------ tables

TEST(YUVformatTable, BlocksFollowTheConfiguredMatrix)
{
    // A matrix of distinct values shows where each coefficient lands.
    auto file = iniOf("[YUV2RGB]\n0=M,0,1,2,3,4,5,6,7,8,9\n[RGB2YUV]\n0=M,0,1,2,3,4,5,6,7,8,9\n");
    YUVformat format;
    format.InitializeColorTable(*file);
    ASSERT_EQ(1u, format.yuvToRgb.size());
    const auto& d = format.yuvToRgb.entries[0];
    // YC48 puts 1.0 at 4096, while a signed normalised 16-bit texel puts it at 32767. A sample of
    // 4096 is therefore read as about 0.125, and k, just under 8, brings it back to 1.
    const float k = 32767.0f / 4096.0f;
    // Decoding: columns in texel order (Cb, Y, Cr) for the 8-bit blocks.
    EXPECT_FLOAT_EQ(2 * 255.0f / 224, d.limited.transform[0][0]);
    // The ini gives row 0 as Y 1, Cb 2, Cr 3, and the 8-bit block holds it as 2, 1, 3. A YUY2
    // group Y0 Cb Y1 Cr viewed as G8R8_G8B8 delivers Cb in red, Y in green and Cr in blue. The
    // yc48 block keeps the plain order Y, Cb, Cr, so its [2][1] is the ini's 8.
    EXPECT_FLOAT_EQ(1 * 255.0f / 219, d.limited.transform[0][1]);
    EXPECT_FLOAT_EQ(9 * 255.0f / 224, d.limited.transform[2][2]);
    EXPECT_FLOAT_EQ(5, d.full.transform[1][0]);
    EXPECT_FLOAT_EQ(4, d.full.transform[1][1]);
    EXPECT_FLOAT_EQ(8 * k, d.yc48.transform[2][1]);
    // Offsets follow the same texel order, so index 1 is luma: 16 is taken off in the limited
    // range and nothing in the full range. Chroma is centred on 128 in both ranges.
    EXPECT_FLOAT_EQ(-16.0f / 255, d.limited.offset[1]);
    EXPECT_FLOAT_EQ(0.0f, d.full.offset[1]);
    EXPECT_FLOAT_EQ(-128.0f / 255, d.full.offset[2]);
    // Encoding: rows scaled to the range of their component.
    const auto& e = format.rgbToYuv.entries[0];
    // When encoding, the component is the row, so a whole row shares one factor: 219/255 for Y and
    // 224/255 for Cb and Cr. The offsets are in the order Y, Cb, Cr here, which puts luma's 16/255
    // at index 0 and not at 1.
    EXPECT_FLOAT_EQ(3 * 219.0f / 255, e.limited.transform[0][2]);
    EXPECT_FLOAT_EQ(4 * 224.0f / 255, e.limited.transform[1][0]);
    EXPECT_FLOAT_EQ(6, e.full.transform[1][2]);
    EXPECT_FLOAT_EQ(7 / k, e.yc48.transform[2][0]);
    EXPECT_FLOAT_EQ(16.0f / 255, e.limited.offset[0]);
    EXPECT_FLOAT_EQ(128.0f / 255, e.full.offset[1]);
    // All six blocks must end in the row 0, 0, 0, 1 and have no fourth offset. The zero in the
    // first row's last column keeps the fourth channel out of that colour component.
    for (const auto* block : {&d.limited, &d.full, &d.yc48, &e.limited, &e.full, &e.yc48}) {
        EXPECT_EQ((std::array<float, 4>{0, 0, 0, 1}),
                  (std::array<float, 4>{block->transform[3][0], block->transform[3][1], block->transform[3][2],
                                        block->transform[3][3]}));
        EXPECT_EQ(0.0f, block->transform[0][3]);
        EXPECT_EQ(0.0f, block->offset[3]);
    }
}

// Keys are looked up as 0, 1, 2 and so on, whatever their order in the text: key 1 stands before
// key 0 here, yet A comes first. RGB2YUV has keys 0 and 2, so reading stops at the missing 1 and Y
// is not taken.
TEST(YUVformatTable, EntriesAreReadInKeyOrderUntilTheFirstGap)
{
    std::vector<std::string> logged;
    // Only lines logged from InitializeColorTable are kept, so messages from elsewhere do not
    // disturb the count below.
    System::Log::setSink([&](const System::Log::Type&, const char* place, const char* text) {
        if (std::string(place) == "Media::YUVformat::InitializeColorTable")
            logged.push_back(text);
    });
    auto file = iniOf("[YUV2RGB]\n1=B,720,1,0,0,0,1,0,0,0,1\n0=A,0,1,0,0,0,1,0,0,0,1\n"
                      "3=D,0,1,0,0,0,1,0,0,0,1\n2=A,1080,1,0,0,0,1,0,0,0,1\n"
                      "[RGB2YUV]\n0=X,0,1,0,0,0,1,0,0,0,1\n2=Y,0,1,0,0,0,1,0,0,0,1\n");
    YUVformat format;
    format.InitializeColorTable(*file);
    // The sink refers to the local vector, so it is removed before the checks: an ASSERT that
    // returns early would otherwise leave it pointing at a destroyed object.
    System::Log::setSink(nullptr);
    EXPECT_EQ((std::vector<std::wstring>{L"A", L"B", L"A", L"D"}), format.yuvToRgb.names);
    EXPECT_EQ(4u, format.yuvToRgb.size());
    EXPECT_EQ(0u, format.yuvToRgb.index.at(L"A")); // the first of a name wins
    // The second A keeps its place and its own height in the list. Only the lookup by name passes
    // over it.
    EXPECT_EQ(1080, format.yuvToRgb.entries[2].minHeight);
    EXPECT_EQ(1u, format.rgbToYuv.size());
    // One line is logged per accepted entry, four for YUV2RGB and then one for RGB2YUV. The count
    // has to hold before elements 0 and 4 are read.
    ASSERT_EQ(5u, logged.size());
    EXPECT_EQ("[YUV2RGB] 0: A", logged[0]);
    EXPECT_EQ("[RGB2YUV] 0: X", logged[4]);
}

TEST(YUVformatTable, DamagedSettingsStopWithTheirMessage)
{
    // YUV2RGB is valid in each case, so the error has to come from the entry in RGB2YUV, and the
    // message must name that section and key.
    const std::string good = "0=A,0,1,0,0,0,1,0,0,0,1\n";
    struct Case {
        std::string entry;
        const char* message;
    };
    // An entry needs exactly eleven fields: name, smallest height and nine coefficients. Text that
    // is no number fails in the ini parser with its own message, and an empty field is not read as
    // 0. The texts nan and inf do parse as floats, so a separate check refuses them. A key with an
    // empty value is an error, not the end of the list.
    const Case cases[] = {
        {"0=A,0,1,0,0,0,1,0,0,0", "yuv color setting invalid"},     // ten fields
        {"0=A,0,1,0,0,0,1,0,0,0,1,2", "yuv color setting invalid"}, // twelve
        {"0=", "yuv color setting invalid"},
        {"0=A,tall,1,0,0,0,1,0,0,0,1", "ini file parameter invalid format(int)"},
        {"0=A,0,1,0,x,0,1,0,0,0,1", "ini file parameter invalid format(float)"},
        {"0=A,0,1,0,,0,1,0,0,0,1", "ini file parameter invalid format(float)"},
        {"0=A,0,1,0,nan,0,1,0,0,0,1", "yuv color setting invalid"},
        {"0=A,0,1,0,inf,0,1,0,0,0,1", "yuv color setting invalid"},
    };
    for (const Case& c : cases) {
        auto file = iniOf("[YUV2RGB]\n" + good + "[RGB2YUV]\n" + c.entry + "\n");
        YUVformat format;
        std::string text = expectThrow([&] { format.InitializeColorTable(*file); });
        EXPECT_TRUE(contains(text, c.message)) << c.entry << " -> " << text;
        EXPECT_TRUE(contains(text, "section=RGB2YUV key=0")) << text;
    }
    // Both tables need at least one entry. The third text has both sections, but its YUV2RGB
    // starts at key 1, so the gap at 0 leaves that table empty.
    for (const char* text : {"[YUV2RGB]\n0=A,0,1,0,0,0,1,0,0,0,1\n", "[RGB2YUV]\n0=A,0,1,0,0,0,1,0,0,0,1\n",
                             "[YUV2RGB]\n1=A,0,1,0,0,0,1,0,0,0,1\n[RGB2YUV]\n0=A,0,1,0,0,0,1,0,0,0,1\n"}) {
        auto file = iniOf(text);
        YUVformat format;
        std::string error = expectThrow([&] { format.InitializeColorTable(*file); });
        EXPECT_TRUE(contains(error, "no yuv color setting")) << error;
        EXPECT_TRUE(contains(error, "Media::YUVformat::InitializeColorTable")) << error;
    }
}

TEST(YUVformatTable, ChoiceByHeightPrefersTheMostDemandingEntryReached)
{
    // Builds a table whose entries differ only in minHeight. The entry is parsed from a valid line
    // and its height is then overwritten. Names and index stay empty, so such a table serves only
    // choices by height or number.
    auto tableOf = [](std::vector<int32_t> heights) {
        YUVformat::ColorTable table;
        auto file = iniOf("[T]\n0=x,0,1,0,0,0,1,0,0,0,1\n");
        for (int32_t h : heights) {
            YUVformat::ColorValues entry(file->getSection("T").getValue("0"), YUVformat::Direction::YuvToRgb);
            entry.minHeight = h;
            table.entries.push_back(entry);
        }
        return table;
    };
    struct Case {
        std::vector<int32_t> heights;
        int32_t frame;
        size_t chosen;
    };
    // The cases amount to this: start at entry 0, whether or not the frame reaches it, and move to
    // a later entry when the frame reaches its height and that height is no smaller than the
    // current one. On equal heights the later entry wins. With {500, 0} and 100 lines entry 0
    // stays chosen, although only entry 1 is reached.
    const Case cases[] = {
        {{0, 720}, 1080, 1},        {{0, 720}, 480, 0},         {{0, 720, 720}, 720, 2},
        {{1000}, 10, 0},            {{500, 0}, 100, 0},         {{500, 0}, 600, 0},
        {{0, 720, 480}, 1080, 1},   {{0, 480, 720}, 1080, 2},   {{2000, 720}, 480, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.chosen, YUVformat::chooseByHeight(tableOf(c.heights), c.frame)) << c.frame;
    // Numbers are index + 1, limited to the table; 0 or less choose by height.
    auto table = tableOf({0, 720, 2160});
    // The explicit numbers are paired with heights that would choose otherwise: 2160 lines alone
    // would give entry 2, and 10 lines entry 0. The number therefore has to win over the height.
    EXPECT_EQ(0u, YUVformat::chooseEntry(table, 1, 2160));
    EXPECT_EQ(2u, YUVformat::chooseEntry(table, 99, 10));
    EXPECT_EQ(1u, YUVformat::chooseEntry(table, 0, 1080));
    EXPECT_EQ(1u, YUVformat::chooseEntry(table, -5, 1080));
}

TEST(YUVformatTable, TheSettingsServiceSuppliesTheShippedColourSpaces)
{
    // The service has to exist before InitializeColorTable is called without an argument, as that
    // form takes its text from the settings.
    System::Singleton<Setting::SettingService> settings;
    YUVformat format;
    format.InitializeColorTable();
    // Further colour spaces may be added to the settings. The checks fix only the first places,
    // because a chosen number is a position in the table.
    EXPECT_GE(format.yuvToRgb.size(), 2u);
    EXPECT_EQ(L"BT.601", format.yuvToRgb.names[0]);
    EXPECT_EQ(L"BT.709", format.rgbToYuv.names[1]);
}

// ------------------------------------------------------------ conversions

// Half-float storage and 8-bit sampling: 2e-3 covers both for values
// within 0..1.5.
constexpr float HalfTolerance = 2e-3f;

// The tests share one Direct3DService and change its tables, its output choice and its decoding
// flag. A test that changes anything more on the service must have it restored in TearDown, or
// later tests will see it.
class YuvConversion : public ::testing::Test {
protected:
    // Members are initialised in the order of declaration: the GPU services are fetched first,
    // then the Direct3D service, and last its flag is saved, before a test can change it. Keep
    // this order.
    GpuTest::GpuServices& services = GpuTest::GpuServices::get();
    Media::Direct3DService& d3d = *Media::Direct3DService::Get();
    const bool decodeYuy2OnCpu = d3d.decodeYuy2OnCpu;

    void SetUp() override { useTables(bt601, bt709); }
    // Runs after a failed ASSERT too. SetUp installs only the tables, so the empty output choice
    // set here is what lets the next test start with the choice by height and the limited range.
    void TearDown() override
    {
        d3d.decodeYuy2OnCpu = decodeYuy2OnCpu;
        useTables(bt601, bt709);
        d3d.setOutputYuv({});
    }

    // Writes one ini line in the form InitializeColorTable reads, such as 1=BT.709,720 followed by
    // the nine coefficients of the wanted direction.
    static std::string entryText(int key, const Matrix& m, int height, bool decode)
    {
        std::string text = std::to_string(key) + "=" + m.name + "," + std::to_string(height);
        for (float c : decode ? m.decode : m.encode) {
            char number[32];
            // Nine significant digits bring a float back exactly, so the parsed table equals the
            // reference matrix bit for bit.
            std::snprintf(number, sizeof(number), ",%.9g", c);
            text += number;
        }
        return text + "\n";
    }

    // Entry 0 for frames below 720 lines, entry 1 from 720.
    void useTables(const Matrix& low, const Matrix& high)
    {
        // Both sections are written because a table without entries is refused. A ColorSpaceChoice
        // counts from 1, so number 1 means the low matrix and number 2 the high one.
        auto file = iniOf("[YUV2RGB]\n" + entryText(0, low, 0, true) + entryText(1, high, 720, true) + "[RGB2YUV]\n" +
                          entryText(0, low, 0, false) + entryText(1, high, 720, false));
        d3d.yuvFormat.InitializeColorTable(*file);
    }

    // Reference decoding without clamping, since the half-float target keeps values outside 0..1.
    // Limited (81, 90, 240) becomes (0.297, -0.170, 0.5), and BT.601 turns that into about R
    // 0.998, G -0.002, B -0.004, nearly pure red.
    static std::array<float, 3> decode(const Matrix& m, float y, float cb, float cr)
    {
        return {m.decode[0] * y + m.decode[1] * cb + m.decode[2] * cr,
                m.decode[3] * y + m.decode[4] * cb + m.decode[5] * cr,
                m.decode[6] * y + m.decode[7] * cb + m.decode[8] * cr};
    }
    // Clamps before the matrix, because frames can hold values outside 0..1. Y comes out within
    // 0..1 and chroma within -0.5..0.5; blue in BT.601 gives 0.114, 0.5 and -0.081. Scaling to
    // bytes or to YC48 is up to the caller.
    static std::array<float, 3> encode(const Matrix& m, const float rgb[3])
    {
        float c[3];
        for (int i = 0; i < 3; ++i)
            c[i] = std::clamp(rgb[i], 0.0f, 1.0f);
        return {m.encode[0] * c[0] + m.encode[1] * c[1] + m.encode[2] * c[2],
                m.encode[3] * c[0] + m.encode[4] * c[1] + m.encode[5] * c[2],
                m.encode[6] * c[0] + m.encode[7] * c[1] + m.encode[8] * c[2]};
    }

    // A frame of the pixel format from straight RGB pixels, alpha 1.
    std::unique_ptr<Media::RenderBuffer> frame(uint32_t width, uint32_t height, const std::vector<float>& rgba)
    {
        auto image = GpuTest::image(width, height, rgba);
        // DXGI format 10 holds four half floats per pixel, which leads to the tolerances used
        // below. The single sample matches the plain image copied into it.
        auto buffer = std::make_unique<Media::RenderBuffer>(10, Media::SampleDesc{1, 0});
        buffer->createTexture2D(int32_t(width), int32_t(height));
        d3d.context->copyResource(buffer->texture, image->texture);
        return buffer;
    }

    static std::vector<float> colours()
    {
        // Pairs of equal pixels, since 4:2:2 keeps one chroma per pair.
        const float base[][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}, {0, 0, 0},
                                 {0.25f, 0.5f, 0.75f}, {0.9f, 0.6f, 0.1f}, {0.5f, 0.5f, 0.5f}};
        // Eight colours twice make 16 pixels of four floats, so pair p starts at index p * 8 and
        // pixel x at x * 4.
        std::vector<float> rgba;
        for (const auto& c : base)
            for (int twice = 0; twice < 2; ++twice)
                rgba.insert(rgba.end(), {c[0], c[1], c[2], 1.0f});
        return rgba;
    }
};

TEST_F(YuvConversion, Yuy2UploadDecodesWithTheChosenMatrixAndRange)
{
    // Samples around the legal range, each pair with its own chroma.
    const uint8_t samples[][3] = {{16, 128, 128}, {235, 128, 128}, {81, 90, 240},
                                  {145, 54, 34},  {41, 240, 110},  {0, 0, 255}};
    // Twelve pixels make six pairs, one for each sample.
    const uint32_t width = 12, height = 2;
    Media::ImageBuffer yuy2(107);
    yuy2.allocate(width, height, 0);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t pair = 0; pair < width / 2; ++pair) {
            const uint8_t* s = samples[pair];
            uint8_t* out = yuy2.row(y) + pair * 4;
            out[0] = s[0];
            out[1] = s[1];
            // The second luma is 10 above the first in row 0 and 20 above it in row 1. Mixing up
            // the lumas of a pair, or the rows, therefore changes the result.
            out[2] = uint8_t(std::min(255, s[0] + 10 * int(y + 1)));
            out[3] = s[2];
        }
    struct Case {
        Media::ColorSpaceChoice choice;
        const Matrix* matrix;
        bool full;
    };
    // Number 0 chooses by height, and two lines give the first entry. Number 99 is limited to the
    // last entry, BT.709.
    const Case cases[] = {{{0, 0}, &bt601, false}, {{0, 1}, &bt601, true}, {{2, 0}, &bt709, false},
                          {{2, 1}, &bt709, true},  {{99, 0}, &bt709, false}, {{1, 0}, &bt601, false}};
    for (const Case& c : cases) {
        auto target = Media::ResourceBuffer::ResourceBufferFromImage(yuy2, c.choice);
        ASSERT_EQ(width, target->width);
        auto got = GpuTest::pixels(*target);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                const uint8_t* in = yuy2.row(y) + (x / 2) * 4;
                float luma = in[(x & 1) ? 2 : 0], cb = in[1], cr = in[3];
                // Brings the bytes to the scale of the reference: the full range divides by 255,
                // the limited range takes 16 off luma and divides by 219 for luma and 224 for
                // chroma. Samples such as (0, 0, 255) lie outside the legal limited range and have
                // to decode by the same formula.
                auto rgb = c.full ? decode(*c.matrix, luma / 255, (cb - 128) / 255, (cr - 128) / 255)
                                  : decode(*c.matrix, (luma - 16) / 219, (cb - 128) / 224, (cr - 128) / 224);
                const float* px = &got[(y * width + x) * 4];
                // The step of a half float grows with its value, so above 1 the tolerance grows in
                // proportion.
                for (int i = 0; i < 3; ++i)
                    EXPECT_NEAR(rgb[i], px[i], HalfTolerance * std::max(1.0f, std::fabs(rgb[i])))
                        << c.matrix->name << " full " << c.full << " x " << x << " y " << y << " c " << i;
                EXPECT_EQ(1.0f, px[3]);
            }
    }
}

TEST_F(YuvConversion, BlackDecodesToZeroWhateverTheMatrix)
{
    // Arbitrary coefficients show that the offset is applied before the matrix: black is then (0,
    // 0, 0), and any matrix keeps it there. The encode part only completes the ini text.
    const Matrix odd{"odd", {0.3f, 2.0f, -1.5f, 7.0f, 0.1f, 0.9f, -2.0f, 0.5f, 3.0f}, {1, 0, 0, 0, 1, 0, 0, 0, 1}};
    useTables(odd, odd);
    Media::ImageBuffer yuy2(107);
    yuy2.allocate(2, 1, 0);
    // Black luma is 16 in the limited range and 0 in the full range, with chroma at 128 in both.
    for (auto [luma, full] : {std::pair{16, 0}, std::pair{0, 1}}) {
        const uint8_t bytes[4] = {uint8_t(luma), 128, uint8_t(luma), 128};
        std::memcpy(yuy2.data(), bytes, 4);
        auto target = Media::ResourceBuffer::ResourceBufferFromImage(yuy2, {1, full});
        auto got = GpuTest::pixels(*target);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(0.0f, got[i], 1e-3f) << "full " << full;
        EXPECT_EQ(1.0f, got[3]);
    }
}

TEST_F(YuvConversion, Yc48UploadDecodesTheSixteenBitScale)
{
    // With 4096 as 1.0, the third sample is (0.5, -0.5, 0.5). The last, 4500, is luma of about
    // 1.099, above white, and must come through without clamping.
    const int16_t samples[][3] = {{0, 0, 0}, {4096, 0, 0}, {2048, -2048, 2048}, {1000, 1500, -700}, {4500, 0, 0}};
    const uint32_t width = 5;
    Media::ImageBuffer yc48(13);
    yc48.allocate(width, 1, 0);
    for (uint32_t x = 0; x < width; ++x) {
        // The fourth value is left at 0, while the check below expects alpha 1, so alpha must not
        // be taken from the image.
        int16_t px[4] = {samples[x][0], samples[x][1], samples[x][2], 0};
        std::memcpy(yc48.row(0) + x * 8, px, 8);
    }
    for (auto [number, matrix] : {std::pair{1, &bt601}, std::pair{2, &bt709}}) {
        auto target = Media::ResourceBuffer::ResourceBufferFromImage(yc48, {number, 1}); // the range flag is moot
        auto got = GpuTest::pixels(*target);
        for (uint32_t x = 0; x < width; ++x) {
            auto rgb = decode(*matrix, samples[x][0] / 4096.0f, samples[x][1] / 4096.0f, samples[x][2] / 4096.0f);
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(rgb[i], got[x * 4 + i], HalfTolerance * std::max(1.0f, std::fabs(rgb[i])))
                    << matrix->name << " x " << x << " c " << i;
            EXPECT_EQ(1.0f, got[x * 4 + 3]);
        }
    }
}

TEST_F(YuvConversion, Yuy2ReadBackMatchesTheEncodingReference)
{
    auto rgba = colours();
    const uint32_t width = uint32_t(rgba.size() / 4);
    auto source = frame(width, 1, rgba);
    struct Case {
        std::wstring space;
        int range;
        const Matrix* matrix;
    };
    // An empty or unknown name chooses by height (1 line: the first entry).
    const Case cases[] = {{L"", 0, &bt601}, {L"", 1, &bt601}, {L"BT.709", 0, &bt709},
                          {L"BT.709", 1, &bt709}, {L"unknown", 0, &bt601}};
    for (const Case& c : cases) {
        d3d.setOutputYuv({c.space, c.range});
        auto image = source->createImageBuffer(107, false);
        ASSERT_EQ(107u, image->format);
        ASSERT_EQ(width, image->width);
        // Both pixels of a pair are equal, so encoding the first gives the shared chroma and both
        // lumas.
        for (uint32_t pair = 0; pair < width / 2; ++pair) {
            auto yuv = encode(*c.matrix, &rgba[pair * 8]);
            // Limited BT.601 red, for example, gives Y 0.299 * 219 + 16 = 81.5, rounded to 81, Cb
            // 90 and Cr 240.
            int y = c.range ? int(std::lround(yuv[0] * 255)) : int(std::lround(yuv[0] * 219 + 16));
            int cb = c.range ? int(std::lround(yuv[1] * 255 + 128)) : int(std::lround(yuv[1] * 224 + 128));
            int cr = c.range ? int(std::lround(yuv[2] * 255 + 128)) : int(std::lround(yuv[2] * 224 + 128));
            const uint8_t* got = image->row(0) + pair * 4;
            std::string where = std::string(c.matrix->name) + " range " + std::to_string(c.range) + " pair " +
                                std::to_string(pair);
            // The reference needs the clamp: full-range chroma of 0.5 gives 255.5, which rounds to
            // 256 and does not fit a byte. The tolerance of 1 allows for a different rounding at
            // such borders.
            EXPECT_NEAR(std::clamp(y, 0, 255), got[0], 1) << where;
            EXPECT_NEAR(std::clamp(y, 0, 255), got[2], 1) << where;
            EXPECT_NEAR(std::clamp(cb, 0, 255), got[1], 1) << where;
            EXPECT_NEAR(std::clamp(cr, 0, 255), got[3], 1) << where;
        }
    }
}

// The packed YUY2 pass against the per-pixel RGB-to-YUV pass whose (Y, Cb,
// Cr) pixels the CPU packs pairwise: the same bytes, tolerance 0, for even
// and odd widths (an odd width's last pair repeats its only luma) and
// pixels that differ within each pair.
TEST_F(YuvConversion, PackedYuy2ReadBackEqualsThePerPixelPassPackedOnTheCpu)
{
    for (uint32_t width : {1u, 2u, 5u, 6u, 7u}) {
        const uint32_t height = 3;
        std::vector<float> rgba;
        // The remainders vary along both axes, so neighbouring pixels and rows differ. Blue is 1.4
        // at x = 3, which both passes have to clamp alike.
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
                rgba.insert(rgba.end(), {float((x * 37 + y * 11) % 17) / 16.0f, float((x * 5 + y * 29) % 13) / 12.0f,
                                         x == 3 ? 1.4f : float((x * 23 + y * 7) % 11) / 10.0f, 1.0f});
        auto source = frame(width, height, rgba);
        for (int range : {0, 1}) {
            d3d.setOutputYuv({L"", range});
            // With an empty name, three lines choose entry 0, so the per-pixel pass is given the
            // block of that same entry and range.
            const YUVformat::ColorValues& entry = d3d.yuvFormat.rgbToYuv.entries[0];
            Media::ConstantBufferPointer block;
            Media::ConstantBufferCommon::create(block, range ? &entry.full : &entry.limited,
                                                sizeof(YUVformat::ColorBlock));
            // Format 28 stores 8-bit channels, so each pixel is already rounded to bytes before
            // the CPU packs it. The packed pass has to reproduce that rounding to match exactly.
            Media::RenderBuffer perPixel(28, {1, 0});
            perPixel.createTexture2D(int32_t(width), int32_t(height));
            d3d.context->setConstantBuffer(Platform::Gpu::ShaderStage::Pixel, 0, block);
            services.shaders->pixelShaders[Shader::RgbToYuv].drawViewToRenderBuffer(
                perPixel, source->createShaderResourceView());
            // Slot 0 is emptied again so that the block does not stay bound for createImageBuffer,
            // which must supply its own.
            d3d.context->setConstantBuffer(Platform::Gpu::ShaderStage::Pixel, 0, nullptr);
            auto pixels = perPixel.readImageBuffer();
            Media::ImageBuffer expected(107);
            expected.allocate(width, height, 0);
            // The pitch of the read-back is passed on because its rows may be longer than width *
            // 4 bytes.
            expected.packYuy2(pixels->data(), width, height, pixels->pitch);

            auto image = source->createImageBuffer(107, false);
            ASSERT_EQ(107u, image->format);
            ASSERT_EQ(width, image->width);
            ASSERT_EQ(height, image->height);
            ASSERT_EQ(expected.pitch, image->pitch);
            // Two pixels share four bytes and an odd width rounds up: width 5 gives 3 * 4 = 12.
            // Only these bytes are compared, not any padding up to the pitch.
            const size_t rowBytes = (width + 1) / 2 * 4;
            for (uint32_t y = 0; y < height; ++y)
                EXPECT_EQ(std::vector<uint8_t>(expected.row(y), expected.row(y) + rowBytes),
                          std::vector<uint8_t>(image->row(y), image->row(y) + rowBytes))
                    << "width " << width << " range " << range << " row " << y;
        }
    }
}

TEST_F(YuvConversion, Yc48ReadBackMatchesTheEncodingReference)
{
    // YC48 keeps chroma for each pixel, so the changes below may make the pixels of a pair differ.
    auto rgba = colours();
    rgba[0] = 1.7f;  // beyond white: clamped before encoding
    rgba[5] = -0.3f; // below black
    const uint32_t width = uint32_t(rgba.size() / 4);
    auto source = frame(width, 1, rgba);
    for (auto [space, matrix] : {std::pair{L"BT.601", &bt601}, std::pair{L"BT.709", &bt709}}) {
        d3d.setOutputYuv({space, 0});
        auto image = source->createImageBuffer(13, false);
        ASSERT_EQ(13u, image->format);
        for (uint32_t x = 0; x < width; ++x) {
            auto yuv = encode(*matrix, &rgba[x * 4]);
            int16_t got[4];
            std::memcpy(got, image->row(0) + x * 8, 8);
            // An input stored as a half float just below 1 can be off by 2^-12, which is one unit
            // of 4096. Rounding to an integer adds half a unit.
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(yuv[i] * 4096, got[i], 1.5) << matrix->name << " x " << x << " c " << i;
        }
    }
}

TEST_F(YuvConversion, RoundTripsKeepTheColourPerTable)
{
    auto rgba = colours();
    const uint32_t width = uint32_t(rgba.size() / 4);
    auto source = frame(width, 1, rgba);
    // The 8-bit limited range quantises to about 1/219 of full scale, which
    // the matrices spread by up to 1.9 per colour component.
    struct Case {
        const wchar_t* space;
        int range;
        uint32_t format;
        int32_t number;
        float tolerance;
    };
    // The name used for encoding and the number used for decoding must mean the same table, BT.601
    // with 1 and BT.709 with 2. For blue in limited BT.709, half a luma step is 0.0023 and half a
    // chroma step times 1.8556 is 0.0041, together 0.0064 and within 0.012.
    const Case cases[] = {{L"BT.601", 0, 107, 1, 0.012f}, {L"BT.601", 1, 107, 1, 0.011f},
                          {L"BT.709", 0, 107, 2, 0.012f}, {L"BT.709", 1, 107, 2, 0.011f},
                          {L"BT.601", 0, 13, 1, 2e-3f},   {L"BT.709", 0, 13, 2, 2e-3f}};
    for (const Case& c : cases) {
        d3d.setOutputYuv({c.space, c.range});
        auto image = source->createImageBuffer(c.format, false);
        auto back = Media::ResourceBuffer::ResourceBufferFromImage(*image, {c.number, c.range});
        auto got = GpuTest::pixels(*back);
        for (size_t i = 0; i < rgba.size(); ++i)
            EXPECT_NEAR(rgba[i], got[i], c.tolerance) << "format " << c.format << " range " << c.range << " at " << i;
    }
}

TEST_F(YuvConversion, TallFramesChooseTheirColourSpaceByHeight)
{
    // Pure red differs in luma between the two tables.
    const uint32_t width = 2, height = 720;
    std::vector<float> rgba;
    for (uint32_t i = 0; i < width * height; ++i)
        rgba.insert(rgba.end(), {1, 0, 0, 1});
    auto tall = frame(width, height, rgba);
    auto image = tall->createImageBuffer(107, false);
    // No output is set here, so height decides. Red gives 63 with BT.709 and 81 with BT.601, far
    // enough apart for a tolerance of 1 to tell them apart.
    EXPECT_NEAR(std::lround(0.2126 * 219 + 16), image->row(0)[0], 1);
    auto shortFrame = frame(width, 1, {1, 0, 0, 1, 1, 0, 0, 1});
    image = shortFrame->createImageBuffer(107, false);
    EXPECT_NEAR(std::lround(0.299 * 219 + 16), image->row(0)[0], 1);

    // The same for decoding: a 720-line YUY2 image of (Y 81, Cb 90, Cr 240).
    Media::ImageBuffer yuy2(107);
    yuy2.allocate(2, 720, 0);
    for (uint32_t y = 0; y < 720; ++y) {
        const uint8_t bytes[4] = {81, 90, 81, 240};
        std::memcpy(yuy2.row(y), bytes, 4);
    }
    // Leaving out the choice means choosing by height, and 720 lines just reach the second entry.
    auto decoded = GpuTest::pixels(*Media::ResourceBuffer::ResourceBufferFromImage(yuy2));
    // Red would be about 1.084 with BT.709 and 0.998 with BT.601, and blue -0.018 against -0.004.
    // Both gaps exceed the tolerance.
    auto expected = decode(bt709, (81 - 16) / 219.0f, (90 - 128) / 224.0f, (240 - 128) / 224.0f);
    EXPECT_NEAR(expected[0], decoded[0], HalfTolerance);
    EXPECT_NEAR(expected[2], decoded[2], HalfTolerance);
}

TEST_F(YuvConversion, Yuy2ImagesOfOddWidthDecodeTheirLastPixel)
{
    // Plug-ins may hand over odd widths: the last pair holds one pixel.
    const uint32_t width = 5;
    Media::ImageBuffer yuy2(107);
    yuy2.allocate(width, 1, 0);
    // Five pixels take three groups of four bytes. The last group holds pixel 4 with luma 235 and
    // chroma 54 and 34; its second luma, 0, belongs to no pixel.
    const uint8_t bytes[12] = {81, 90, 145, 240, 41, 240, 200, 110, 235, 54, 0, 34};
    std::memcpy(yuy2.data(), bytes, sizeof bytes);
    auto target = Media::ResourceBuffer::ResourceBufferFromImage(yuy2, {1, 0});
    ASSERT_EQ(width, target->width);
    auto got = GpuTest::pixels(*target);
    for (uint32_t x = 0; x < width; ++x) {
        const uint8_t* pair = bytes + x / 2 * 4;
        auto rgb = decode(bt601, (pair[(x & 1) ? 2 : 0] - 16) / 219.0f, (pair[1] - 128) / 224.0f,
                          (pair[3] - 128) / 224.0f);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(rgb[i], got[x * 4 + i], HalfTolerance * std::max(1.0f, std::fabs(rgb[i])))
                << "x " << x << " c " << i;
    }
    // Rows too short to hold the last pair whole are refused.
    Media::ImageBuffer cut(107);
    // Two bytes per pixel give a pitch of 10, while the three pairs of a five-pixel row need 12.
    cut.allocate(width, 2, width * 2);
    EXPECT_TRUE(contains(expectThrow([&] { Media::ResourceBuffer::ResourceBufferFromImage(cut); }),
                         "image size not supported."));
}

TEST_F(YuvConversion, Yuy2DecodesAlikeOnTheCpuAndThroughTheShader)
{
    if (!Platform::Codec::Yuy2ToHalf::available())
        GTEST_SKIP() << "no half-float instructions for the CPU decoding";
    // An odd width past one eight-pixel step, bytes all over the range.
    const uint32_t width = 19, height = 3;
    Media::ImageBuffer yuy2(107);
    yuy2.allocate(width, height, 0);
    // Since 37 is odd, no byte value returns within 256 bytes, so a misplaced byte shows up as a
    // difference.
    for (uint32_t i = 0; i < yuy2.size(); ++i)
        yuy2.data()[i] = uint8_t(i * 37 + 11);
    for (Media::ColorSpaceChoice choice : {Media::ColorSpaceChoice{1, 0}, Media::ColorSpaceChoice{2, 1}}) {
        // The flag selects the path for the same image and choice. TearDown restores it, even when
        // an ASSERT below leaves the test early.
        d3d.decodeYuy2OnCpu = false;
        auto shader = GpuTest::pixels(*Media::ResourceBuffer::ResourceBufferFromImage(yuy2, choice));
        d3d.decodeYuy2OnCpu = true;
        auto cpu = GpuTest::pixels(*Media::ResourceBuffer::ResourceBufferFromImage(yuy2, choice));
        // The same bits: the CPU rounds to halves as the device's render
        // targets do, so exported pictures stay the same.
        ASSERT_EQ(shader.size(), cpu.size());
        for (size_t i = 0; i < cpu.size(); ++i)
            ASSERT_EQ(shader[i], cpu[i]) << "colour space " << choice.colorSpace << " full " << choice.fullRange
                                         << " at " << i;
    }
}

TEST_F(YuvConversion, UnsupportedFormatsNameBothFormats)
{
    // Only the size is set and no pixels are allocated, so the refusal has to come from the
    // formats alone.
    Media::ImageBuffer floats(2);
    floats.width = floats.height = 1;
    // The target is 4 by 4 and the image 1 by 1, so a resize made before the refusal would be seen
    // in the width.
    auto target = std::make_unique<Media::ResourceBuffer>(4, 4);
    std::string text = expectThrow([&] { Media::ResourceConvert::convert(floats, *target, {}); });
    EXPECT_TRUE(contains(text, "unsupported convert format.")) << text;
    EXPECT_TRUE(contains(text, "DXGI format 2 -> 10")) << text;
    EXPECT_TRUE(contains(text, "Media::ResourceConvert::convert")) << text;
    EXPECT_EQ(4u, target->width); // a refused conversion leaves the target alone

    Media::ImageBuffer yuy2(107);
    yuy2.allocate(2, 1, 0);
    auto mask = Media::ResourceBuffer::createWithFormat(2, 1, 65);
    text = expectThrow([&] { Media::ResourceConvert::convert(yuy2, *mask, {}); });
    // The message names 69 and not 107, because a YUY2 image is uploaded as the G8R8_G8B8 texture
    // format and the pair is looked up under that.
    EXPECT_TRUE(contains(text, "DXGI format 69 -> 65")) << text;

    auto source = frame(2, 1, {0, 0, 0, 1, 0, 0, 0, 1});
    text = expectThrow([&] { Media::ResourceConvert::convert(*source, 28); });
    EXPECT_TRUE(contains(text, "DXGI format 10 -> 28")) << text;
    // The source format counts as well: 107 can be made from a frame of format 10, but not from
    // one of format 28.
    Media::RenderBuffer bytes(28, {1, 0});
    bytes.createTexture2D(2, 1);
    text = expectThrow([&] { Media::ResourceConvert::convert(bytes, 107); });
    EXPECT_TRUE(contains(text, "DXGI format 28 -> 107")) << text;
}

TEST_F(YuvConversion, OutputNamesAreFoundInTheEncodingTable)
{
    // The result is a number as used in ColorSpaceChoice, index + 1, with 0 for an empty or
    // unknown name. The comparison is case-sensitive, so bt.709 is unknown.
    EXPECT_EQ(0, Media::findYuvColorSpace(L""));
    EXPECT_EQ(1, Media::findYuvColorSpace(L"BT.601"));
    EXPECT_EQ(2, Media::findYuvColorSpace(L"BT.709"));
    EXPECT_EQ(0, Media::findYuvColorSpace(L"bt.709"));
}

} // namespace
