/*
 * Checks the list of transitions and the mask images its entries draw for a given size, progress,
 * softness and aspect choice. Alpha is the part of a mask that matters: 0 is not yet revealed, 1
 * fully revealed. Tests with image transitions fill a TransitionFolder before building
 * DrawingServices, because the registry must find the files when it makes its list. Built-in
 * shapes are drawn directly, while the clock and line wipes and any softening of a shape go
 * through filter callbacks, which one test replaces with recorders.
 */
#include "resource/TransitionList.h"

#include "media/ImageService.h"
#include "media/ResourceBuffer.h"
#include "resource/DrawingTestServices.h"
#include "resource/ImageRead.h"
#include "resource/ResourceService.h"
#include "system/FileName.h"

#include "support/ErrorText.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace {

using Resource::TransitionList;

using ::Test::errorText;

// PNG images in %Transition% for the registry made by one test, removed after.
class TransitionFolder {
public:
    TransitionFolder() : folder_(System::FileName::makeExpandedPath(L"%Transition%"))
    {
        std::filesystem::create_directories(folder_);
    }
    // Only the files written here are removed; the folder itself stays.
    ~TransitionFolder()
    {
        for (const auto& name : written_)
            std::filesystem::remove(folder_ / name);
    }
    // Grey levels, row by row.
    void add(const std::string& name, int width, int height, const std::vector<int>& grey)
    {
        QImage image(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Pixels are addressed as y * width + x, so grey must hold at least width * height
                // values. In a 4 wide image, column 1 of row 1 is value 5.
                const int g = grey[size_t(y * width + x)];
                image.setPixel(x, y, qRgb(g, g, g));
            }
        // On failure this returns from add() alone, before the name is recorded; the calling test
        // goes on.
        ASSERT_TRUE(image.save(QString::fromStdString((folder_ / name).string()), "png"));
        written_.push_back(name);
    }
    // Writes the bytes as they are, which allows a file with an image name that is no image.
    void addBytes(const std::string& name, const std::string& bytes)
    {
        ::Test::writeFile(folder_ / name, bytes);
        written_.push_back(name);
    }

private:
    std::filesystem::path folder_;
    std::vector<std::string> written_;
};

class TransitionListTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ::Test::ensureGuiApplication(); }

    static std::vector<float> alpha(Media::ResourceBuffer& image)
    {
        std::vector<float> result;
        for (const auto& pixel : ::Test::readColors(image))
            result.push_back(pixel[3]);
        return result;
    }

    // The run of pixels above half alpha through the middle of a line.
    static int extent(const std::vector<float>& values, size_t start, size_t step, size_t count)
    {
        // Pixel i lies at start + i * step, so a step of 1 walks along a row and a step of the
        // image width walks down a column. Every pixel above half is counted, which equals the
        // length of the run when the shape is one unbroken span.
        int n = 0;
        for (size_t i = 0; i < count; ++i)
            n += values[start + i * step] > 0.5f;
        return n;
    }

    // A fixture member exists before the test body runs, so the image service is there before
    // DrawingServices and outlives it.
    System::Singleton<Media::ImageService> images;
};

TEST_F(TransitionListTest, BuiltInWipesComeFirstThenTheSortedImages)
{
    TransitionFolder folder;
    // Added in reverse order, so that the list's sorting shows. In "a.two.png" only the last
    // extension is dropped from the name.
    folder.add("b.png", 1, 1, {0});
    folder.add("a.two.png", 1, 1, {0});
    ::Test::DrawingServices services;
    const TransitionList& list = services.resources().transitions;
    ASSERT_EQ(list.size(), 9u);
    const wchar_t* names[] = {L"ワイプ(円)",   L"ワイプ(四角)",   L"ワイプ(時計)", L"ワイプ(横)", L"ワイプ(縦)",
                              L"ワイプ(星型)", L"ワイプ(ハート)", L"a.two",        L"b"};
    // The scale enlarges a shape so that it covers the mask's corners at full progress. For the
    // circle it is √2, the ratio of a square's diagonal to its side.
    const float scales[] = {1.4142135f, 2, 1, 1, 1, 3, 2.2f, 1, 1};
    const int32_t modes[] = {0, 0, 1, 2, 3, 0, 0, 0, 0};
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].name, names[i]) << i;
        EXPECT_FLOAT_EQ(list[i].scale, scales[i]) << i;
        EXPECT_EQ(list[i].mode, modes[i]) << i;
        EXPECT_EQ(list.list.getSourceLabel(int32_t(i)), list[i].name) << i;
        EXPECT_EQ(list[i].imageFile.empty(), i < 7) << i;
    }
    const auto& paths = services.resources().figurePaths;
    // Entries point at the registry's own paths, so the addresses are compared, not the contents.
    EXPECT_EQ(list[0].shape, &paths[Resource::PathDataList::Circle]);
    EXPECT_EQ(list[1].shape, &paths[Resource::PathDataList::Diamond]);
    EXPECT_EQ(list[2].shape, &paths[Resource::PathDataList::Square]);
    EXPECT_EQ(list[5].shape, &paths[Resource::PathDataList::Star]);
    EXPECT_EQ(list[6].shape, &paths[Resource::PathDataList::Heart]);
    EXPECT_EQ(list[7].shape, nullptr);

    Resource::TransitionResource holder;
    EXPECT_EQ(holder.transitions, &list);
}

TEST_F(TransitionListTest, GrowingShapesGoFromTransparentToOpaque)
{
    ::Test::DrawingServices services;
    const TransitionList& list = services.resources().transitions;
    for (size_t index : {0, 1, 5, 6}) {
        for (bool keep : {true, false}) {
            auto start = list[index].createMaskImage(32, 20, 0.0f, 0, keep);
            // Square masks too: the star's notches would leave their top
            // corners uncovered at its full size.
            auto end = list[index].createMaskImage(32, 32, 1.0f, 0, keep);
            ASSERT_TRUE(start && end);
            EXPECT_EQ(end->format, Media::Direct3DService::Get()->pixelFormat);
            const auto first = alpha(*start), last = alpha(*end);
            // The largest alpha being 0 means that the whole mask is transparent; the smallest
            // alpha below checks likewise that no pixel is left uncovered.
            EXPECT_EQ(*std::max_element(first.begin(), first.end()), 0.0f) << index;
            EXPECT_GT(*std::min_element(last.begin(), last.end()), 0.95f) << index << " keep " << keep;
        }
    }
    // Just before the end the scales alone cover a wide mask.
    for (size_t index : {0, 1, 6}) {
        // For the circle, 0.99 × 32 × 1.4142 is about 44.8 across, more than the mask's diagonal
        // of about 37.7. The star is left out because its notches would leave gaps.
        auto nearly = list[index].createMaskImage(32, 20, 0.99f, 0, true);
        const auto values = alpha(*nearly);
        EXPECT_GT(*std::min_element(values.begin(), values.end()), 0.9f) << index;
    }
    // A mask without width or height gives null instead of an empty image.
    EXPECT_FALSE(list[0].createMaskImage(0, 20, 0.5f, 0, true));
    EXPECT_FALSE(list[0].createMaskImage(20, 0, 0.5f, 0, true));
    // A progress that is not a number draws the start.
    auto broken = list[0].createMaskImage(8, 8, std::nanf(""), 0, true);
    ASSERT_TRUE(broken);
    const auto values = alpha(*broken);
    EXPECT_EQ(*std::max_element(values.begin(), values.end()), 0.0f);
}

TEST_F(TransitionListTest, KeepingTheAspectDrawsACircleElseAnEllipse)
{
    ::Test::DrawingServices services;
    const TransitionList::Entry& circle = services.resources().transitions[0];
    const uint32_t W = 192, H = 108;
    const float p = 0.3f;
    auto round = circle.createMaskImage(W, H, p, 0, true);
    auto oval = circle.createMaskImage(W, H, p, 0, false);
    ASSERT_TRUE(round && oval);
    const auto a = alpha(*round), b = alpha(*oval);
    // The diameter follows the mask's width: 0.3 × 192 × 1.4142 is about 81.5. Without keeping the
    // aspect, the vertical extent follows the height instead, 0.3 × 108 × 1.4142 or about 45.8.
    const double diameter = p * W * 1.4142135;
    // Starts at the left of the middle row and walks along it; the next check starts at the top of
    // the middle column and steps by W.
    EXPECT_NEAR(extent(a, size_t(H / 2) * W, 1, W), diameter, 2);
    EXPECT_NEAR(extent(a, W / 2, W, H), diameter, 2);
    EXPECT_NEAR(extent(b, size_t(H / 2) * W, 1, W), diameter, 2);
    EXPECT_NEAR(extent(b, W / 2, W, H), p * H * 1.4142135, 2);
}

TEST_F(TransitionListTest, ClipWipesUseTheRegisteredFilters)
{
    ::Test::DrawingServices services;
    TransitionList& list = services.resources().transitions;

    // Without the filters the wipes that need them name the missing class.
    std::string text = errorText([&] { list[2].createMaskImage(16, 8, 0.5f, 0, false); });
    EXPECT_NE(text.find("default effect not found"), std::string::npos) << text;
    EXPECT_NE(text.find("Effect::AngleClipFilter"), std::string::npos) << text;
    EXPECT_NE(text.find("Effect::EffectService::getDefaultEffect()"), std::string::npos) << text;
    EXPECT_NE(errorText([&] { list[3].createMaskImage(16, 8, 0.5f, 0, false); }).find("Effect::LineClipFilter"),
              std::string::npos);
    // A shape needs the blur filter only when softness is above 0, which is why the tests that
    // pass 0 draw shapes with no filter set.
    EXPECT_NE(errorText([&] { list[0].createMaskImage(16, 8, 0.5f, 3, false); }).find("Effect::BokashiFilter"),
              std::string::npos);

    // The recorders below keep references to these locals, so the list must not call them after
    // the test body ends.
    std::vector<std::vector<float>> calls;
    std::vector<float> firstPixel;
    list.filters.angleClip = [&](Media::ResourceBuffer& image, float base, float range, float x, float y, float blur,
                                 bool centred) {
        // Read during the call, this shows what the clip filter is given: an opaque black image.
        const auto pixel = ::Test::readColors(image)[0];
        firstPixel.assign(pixel.begin(), pixel.end());
        calls.push_back({base, range, x, y, blur, float(centred)});
    };
    list.filters.lineClip = [&](Media::ResourceBuffer& image, float angle, float width, float x, float y, float blur) {
        calls.push_back({angle, width, x, y, blur});
    };
    list.filters.blur = [&](Media::ResourceBuffer& image, float size, float aspect, int32_t mode) {
        // Index 8 * 16 + 8 is the middle of a 16 × 16 mask. A 16 × 8 mask has only 128 pixels, so
        // this recorder must not run for the smaller masks.
        calls.push_back({size, aspect, float(mode), ::Test::readColors(image)[8 * 16 + 8][3]});
    };
    ASSERT_TRUE(list[2].createMaskImage(16, 8, 0.25f, 5, false));
    ASSERT_TRUE(list[3].createMaskImage(16, 8, 0.25f, 7, false));
    ASSERT_TRUE(list[4].createMaskImage(16, 8, 0.75f, 2, false));
    ASSERT_TRUE(list[0].createMaskImage(16, 16, 0.5f, 3, true));
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(firstPixel, (std::vector<float>{0, 0, 0, 1}));
    // A progress of 0.25 gives 0.25 × 360 = 90 as the base, and the remaining 270 degrees as a
    // negative range. The softness 5 is passed on as the blur.
    EXPECT_EQ(calls[0], (std::vector<float>{90, -270, 0, 0, 5, 0}));
    // The line's offset from the centre is (0.25 - 0.5) × 16 = -4 across; the vertical wipe below
    // gets (0.75 - 0.5) × 8 = 2 down.
    EXPECT_EQ(calls[1], (std::vector<float>{-90, 0, -4, 0, 7}));
    EXPECT_EQ(calls[2], (std::vector<float>{0, 0, 0, 2, 2}));
    // The blur runs over the drawn shape: its middle is opaque.
    EXPECT_EQ(calls[3], (std::vector<float>{3, 0, 2, 1}));
}

TEST_F(TransitionListTest, ImageMasksRevealDarkPixelsFirst)
{
    TransitionFolder folder;
    std::vector<int> ramp;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 16; ++x)
            ramp.push_back(x * 17);
    folder.add("ramp.png", 16, 4, ramp);
    // Both rows are white, black, black, white.
    folder.add("edges.png", 4, 2, {255, 0, 0, 255, 255, 0, 0, 255});
    folder.addBytes("broken.png", "not a picture");
    ::Test::DrawingServices services;
    const TransitionList& list = services.resources().transitions;
    // Seven built-in wipes and three files: the broken one is listed too, and fails only when a
    // mask is asked of it.
    ASSERT_EQ(list.size(), 10u);
    const TransitionList::Entry& broken = list[7];
    const TransitionList::Entry& edges = list[8];
    const TransitionList::Entry& rampEntry = list[9];
    ASSERT_EQ(rampEntry.name, L"ramp");

    for (float p : {0.0f, 0.3f, 0.5f, 1.0f}) {
        for (int softness : {0, 40}) {
            auto mask = rampEntry.createMaskImage(16, 4, p, softness, false);
            ASSERT_TRUE(mask);
            const auto values = alpha(*mask);
            // CPU reference of the mask from luminance.
            const float s = (softness + 16.0f) / 384.0f, t = 1 - (2 * s + 1) * p + s;
            for (int x = 0; x < 16; ++x) {
                const float luma = x * 17 / 255.0f;
                // With progress 0.5 and softness 0, t is 0.5, so black is already at 1 and white
                // still at 0.
                const float v = std::clamp(((1 - luma) - (t - s)) / (2 * s), 0.0f, 1.0f);
                // The index 16 + x reads the second row; the cubic smooths the ramp at both ends.
                EXPECT_NEAR(values[size_t(16 + x)], v * v * (3 - 2 * v), 0.02f)
                    << "progress " << p << " softness " << softness << " x " << x;
            }
        }
    }

    // Keeping the aspect, the 4 × 2 image covers a 4 × 4 mask by its middle
    // half: the white first column moves out of sight.
    auto plain = edges.createMaskImage(4, 4, 0.5f, 0, false);
    auto kept = edges.createMaskImage(4, 4, 0.5f, 0, true);
    ASSERT_TRUE(plain && kept);
    // Index 4 is the first pixel of the second row. Stretched, it falls on the white column, which
    // is hidden at half progress; with the aspect kept, it falls on the black second column, which
    // is already revealed.
    EXPECT_LT(alpha(*plain)[4], 0.01f);
    EXPECT_GT(alpha(*kept)[4], 0.99f);

    EXPECT_FALSE(broken.createMaskImage(16, 4, 0.5f, 0, false));
    EXPECT_FALSE(rampEntry.createMaskImage(0, 4, 0.5f, 0, false));
}

} // namespace
