/*
 * Checks the figure list held by the drawing-resource registry: the order and kinds of its
 * entries, the requests it refuses, and the pixels it draws. A test opens its own DrawingServices,
 * takes the list from the registry, draws with createFigureImage or createFigureMask, and reads
 * the result back through readColors or readMask. Tests that need SVG files write them through
 * FigureFolder before they open the services. That order of declaration also closes the services
 * before the files are deleted.
 */
#include "resource/FigureList.h"

#include "media/Color.h"
#include "media/ResourceBuffer.h"
#include "resource/DrawingTestServices.h"
#include "resource/ImageRead.h"
#include "resource/ResourceService.h"
#include "system/FileName.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace {

using Resource::FigureList;

// SVG files in %Figure% for the registry made by one test, removed after.
class FigureFolder {
public:
    FigureFolder() : folder_(System::FileName::makeExpandedPath(L"%Figure%"))
    {
        // Creates missing parent folders as well and does nothing when the folder is already
        // there. The folder itself stays after the test.
        std::filesystem::create_directories(folder_);
    }
    ~FigureFolder()
    {
        // Deletes by recorded name, so other files in the folder are left alone. A file that is
        // already gone is no error for `remove`.
        for (const auto& name : written_)
            std::filesystem::remove(folder_ / name);
    }
    // Call it before the services are opened, as the tests here do. The name is recorded only
    // after the write, for the destructor to find.
    void add(const std::string& name, const std::string& text)
    {
        ::Test::writeFile(folder_ / name, text);
        written_.push_back(name);
    }

private:
    std::filesystem::path folder_;
    std::vector<std::string> written_;
};

class FigureListTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ::Test::ensureGuiApplication(); }

    // The pixels lie row by row, so `width` must be the width of the image they came from: with
    // width 40, (20, 1) is element 60. Neither coordinate is range-checked.
    static float alphaAt(const std::vector<::Test::Rgba>& pixels, uint32_t width, uint32_t x, uint32_t y)
    {
        return pixels[size_t(y) * width + x][3];
    }
};

// Opaque white, so the alpha read back equals the share of the pixel that the figure covers.
const Media::ColorRGBA white{1, 1, 1, 1};

TEST_F(FigureListTest, BuiltInFiguresComeFirstThenTheSortedSvgFiles)
{
    FigureFolder folder;
    // Written before the file starting with "a", so that the expected order can't come from the
    // order of creation.
    folder.add("b.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
    // Only the last extension is cut from the listed name, which leaves "a.figure".
    folder.add("a.figure.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
    // An extension that merely begins with "svg" must not match.
    folder.add("c.svgz", "not listed");
    ::Test::DrawingServices services;
    const FigureList& figures = services.resources().figures;

    const wchar_t* names[] = {L"背景", L"円", L"四角形", L"三角形", L"五角形", L"六角形", L"星型", L"ハート",
                              L"a.figure", L"b"};
    // Only the first three entries have a kind of their own; the other built-in shapes share 0
    // with the SVG files.
    const int32_t kinds[] = {1, 3, 2, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(figures.size(), 10u);
    for (size_t i = 0; i < figures.size(); ++i) {
        EXPECT_EQ(figures[i].name, names[i]) << i;
        EXPECT_EQ(figures[i].kind, kinds[i]) << i;
        EXPECT_EQ(figures.list.getSourceLabel(int32_t(i)), figures[i].name) << i;
        // Built-in entries 0 to 7 have a path, SVG entries 8 and 9 have none; the two sides must
        // agree for each index.
        EXPECT_EQ(figures[i].path == nullptr, i >= 8) << i;
    }
    const auto& paths = services.resources().figurePaths;
    // Addresses are compared, not contents: an entry points into the registry's own path list, so
    // it is valid only as long as that list.
    EXPECT_EQ(figures[0].path, &paths[Resource::PathDataList::Square]);
    EXPECT_EQ(figures[1].path, &paths[Resource::PathDataList::Circle]);
    EXPECT_EQ(figures[7].path, &paths[Resource::PathDataList::Heart]);
    EXPECT_EQ(figures[9].svgFile, System::FileName::makeExpandedPath(L"%Figure%/b.svg"));

    // The mix-in reaches the same list.
    Resource::FigureResource holder;
    EXPECT_EQ(holder.figures, &services.resources().figures);
}

TEST_F(FigureListTest, IndexesOutsideTheListAndEmptySizesGiveNothing)
{
    ::Test::DrawingServices services;
    const FigureList& figures = services.resources().figures;
    // Holds only while %Figure% contains no SVG files. It makes 8 the first index past the end for
    // the calls below.
    ASSERT_EQ(figures.size(), 8u);
    EXPECT_FALSE(figures.createFigureImage(8, nullptr, 16, 16, white, 65536, false));
    EXPECT_FALSE(figures.createFigureImage(-1, nullptr, 16, 16, white, 65536, false));
    EXPECT_FALSE(figures.createFigureMask(8, nullptr, 16, 16));
    EXPECT_FALSE(figures.createFigureImage(2, nullptr, 0, 16, white, 4, false));
    EXPECT_FALSE(figures.createFigureImage(3, nullptr, 16, 0, white, 4, false));
    // An oversized side is refused just like an empty one, although both sizes are positive.
    EXPECT_FALSE(figures.createFigureImage(3, nullptr, 16385, 16, white, 4, false));
}

TEST_F(FigureListTest, RectangleOutlinesTouchTheBorderAndThickOnesFill)
{
    ::Test::DrawingServices services;
    const FigureList& figures = services.resources().figures;

    // 2 × 10 ≥ 15: filled, in the colour as the pipeline keeps it.
    auto filled = figures.createFigureImage(2, nullptr, 15, 40, {1, 0, 0, 0.5f}, 10, false);
    ASSERT_TRUE(filled);
    // Colours come back premultiplied: red 1 × alpha 0.5 gives 0.5. Every pixel counts, since a
    // filled rectangle must leave no hole or soft border, and ASSERT stops at the first bad one.
    for (const auto& pixel : ::Test::readColors(*filled)) {
        ASSERT_NEAR(pixel[0], 0.5f, 1e-3);
        ASSERT_NEAR(pixel[3], 0.5f, 1e-3);
    }

    // At 40 × 40 a 10-pixel outline whose outer edge is the image border.
    auto outline = figures.createFigureImage(2, nullptr, 40, 40, white, 10, false);
    ASSERT_TRUE(outline);
    const auto pixels = ::Test::readColors(*outline);
    for (uint32_t x = 0; x < 40; ++x) {
        // 2 × 10 is less than 40, so a hole of 20 pixels remains, from 10 to 29. Row 20 and column
        // 20 both cross it and meet all four sides.
        const float expected = (x < 10 || x >= 30) ? 1.0f : 0.0f;
        EXPECT_NEAR(alphaAt(pixels, 40, x, 20), expected, 0.01f) << "x " << x;
        EXPECT_NEAR(alphaAt(pixels, 40, 20, x), expected, 0.01f) << "y " << x;
    }
    // The corner is fully covered, so the outline is square there and not rounded.
    EXPECT_NEAR(alphaAt(pixels, 40, 0, 0), 1.0f, 0.01f);
}

TEST_F(FigureListTest, CirclesKeepAHalfPixelFromTheBorder)
{
    ::Test::DrawingServices services;
    // A thickness of 65536 is far more than half of either side, so the ellipse is filled.
    auto circle = services.resources().figures.createFigureImage(1, nullptr, 16, 12, white, 65536, false);
    ASSERT_TRUE(circle);
    const auto pixels = ::Test::readColors(*circle);
    // CPU reference: the ellipse in (0.5, 0.5, 15, 11), coverage by 8 × 8
    // samples per pixel.
    const double cx = 8, cy = 6, rx = 7.5, ry = 5.5;
    double worst = 0;
    for (uint32_t y = 0; y < 12; ++y) {
        for (uint32_t x = 0; x < 16; ++x) {
            int inside = 0;
            for (int j = 0; j < 8; ++j)
                for (int i = 0; i < 8; ++i) {
                    // Samples sit at the centres of an 8 × 8 grid, from x + 1/16 to x + 15/16, so
                    // none falls on a pixel border.
                    const double px = x + (i + 0.5) / 8, py = y + (j + 0.5) / 8;
                    const double u = (px - cx) / rx, v = (py - cy) / ry;
                    inside += u * u + v * v <= 1;
                }
            worst = std::max(worst, std::abs(inside / 64.0 - alphaAt(pixels, 16, x, y)));
        }
    }
    // Allows an edge pixel to differ by slightly more than 8 of the 64 samples (8 / 64 = 0.125).
    EXPECT_LT(worst, 0.13);
    EXPECT_LT(alphaAt(pixels, 16, 0, 0), 0.01f);
    // The ellipse begins at x = 0.5, so the first column is about half covered at mid-height and
    // the second one fully.
    EXPECT_NEAR(alphaAt(pixels, 16, 0, 6), 0.5f, 0.15f);
    EXPECT_NEAR(alphaAt(pixels, 16, 1, 6), 1.0f, 0.02f);
}

TEST_F(FigureListTest, TriangleOutlinesKeepTheirCornersInsideAndRoundedOnesAreRounder)
{
    ::Test::DrawingServices services;
    const FigureList& figures = services.resources().figures;
    const uint32_t side = 64;
    const float lw = 4;
    auto sharp = figures.createFigureImage(3, nullptr, side, side, white, lw, false);
    auto round = figures.createFigureImage(3, nullptr, side, side, white, lw, true);
    ASSERT_TRUE(sharp && round);
    const auto sharpPixels = ::Test::readColors(*sharp);
    const auto roundPixels = ::Test::readColors(*round);

    // The path is mapped onto (4, 4, 56, 56) (inset factor 0.5: the stroke
    // width over 0.5 less): apex at (32, 4), base corners at y = 46.
    const float apexY = lw, baseY = lw + 0.75f * (side - 2 * lw);
    EXPECT_NEAR(alphaAt(sharpPixels, side, 32, uint32_t(apexY) + 1), 1.0f, 0.05f);
    // An outline, not a fill.
    EXPECT_LT(alphaAt(sharpPixels, side, 32, 30), 0.01f);
    // The base edge: the stroke straddles y = 46.
    EXPECT_NEAR(alphaAt(sharpPixels, side, 32, uint32_t(baseY)), 1.0f, 0.05f);
    // The stroke is 4 wide and ends at 46 + 2 = 48, so row 49 is clear.
    EXPECT_LT(alphaAt(sharpPixels, side, 32, uint32_t(baseY) + 3), 0.01f);
    // The mitred apex reaches the top row; the rounded one stops a stroke
    // half-width above the apex.
    float sharpTop = 0, roundTop = 0;
    // The apex angle is 60° and the half-width 2. A mitre reaches 2 / sin 30° = 4 above the apex
    // at y = 4, to the top edge; a round join reaches only 2, to y = 2, and misses both rows
    // summed here. Columns 31 and 32 lie on either side of the apex.
    for (uint32_t y = 0; y < 2; ++y) {
        sharpTop += alphaAt(sharpPixels, side, 32, y) + alphaAt(sharpPixels, side, 31, y);
        roundTop += alphaAt(roundPixels, side, 32, y) + alphaAt(roundPixels, side, 31, y);
    }
    EXPECT_GT(sharpTop, 0.3f);
    EXPECT_LT(roundTop, 0.05f);
    // Nothing is cut at the sides: the columns at the border stay empty.
    for (uint32_t y = 0; y < side; ++y) {
        EXPECT_LT(alphaAt(sharpPixels, side, 0, y), 0.01f);
        EXPECT_LT(alphaAt(sharpPixels, side, side - 1, y), 0.01f);
    }
}

TEST_F(FigureListTest, TheBackgroundTakesTheSceneSizeAndMasksAreAlwaysFilled)
{
    ::Test::DrawingServices services;
    const FigureList& figures = services.resources().figures;
    const Resource::SceneSize scene{24, 10};
    // The 400 × 400 asked for is ignored for index 0; the size comes from `scene`.
    auto background = figures.createFigureImage(0, &scene, 400, 400, {0, 1, 0, 1}, 2, false);
    ASSERT_TRUE(background);
    EXPECT_EQ(background->width, 24u);
    EXPECT_EQ(background->height, 10u);
    // A 2-pixel outline.
    const auto pixels = ::Test::readColors(*background);
    EXPECT_NEAR(alphaAt(pixels, 24, 0, 5), 1.0f, 0.01f);
    EXPECT_NEAR(alphaAt(pixels, 24, 12, 5), 0.0f, 0.01f);

    // Every built-in shape as a mask: filled, in the mask format, opaque in
    // the middle.
    for (int32_t index = 0; index < 8; ++index) {
        auto mask = figures.createFigureMask(index, &scene, 32, 32);
        ASSERT_TRUE(mask) << index;
        EXPECT_EQ(mask->format, Media::Direct3DService::Get()->maskFormat);
        const auto alpha = ::Test::readMask(*mask);
        const uint32_t width = mask->width;
        // The middle is found from the mask's own size, since index 0 need not follow the 32 × 32
        // asked for.
        EXPECT_GT(alpha[size_t(mask->height / 2) * width + width / 2], 0.99f) << index;
    }
}

TEST_F(FigureListTest, SvgFiguresDrawThroughTheDocument)
{
    FigureFolder folder;
    // Covers the left half of its view box, in grey, so that the checks can tell the file's own
    // colour from the requested one.
    folder.add("square.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 2 2\">"
                             "<rect width=\"1\" height=\"2\" fill=\"#808080\"/></svg>");
    // The name sorts after "square", which makes this file index 9.
    folder.add("zbroken.svg", "<svg");
    ::Test::DrawingServices services;
    const FigureList& figures = services.resources().figures;
    ASSERT_EQ(figures.size(), 10u);
    auto image = figures.createFigureImage(8, nullptr, 8, 8, {0, 0, 1, 1}, 3, false);
    ASSERT_TRUE(image);
    const auto pixels = ::Test::readColors(*image);
    // Row 4, column 1 lies in the rectangle. Blue is 1 and not the grey's 0.5: the requested
    // colour replaces the file's. Column 6 lies in the empty half.
    EXPECT_NEAR(pixels[8 * 4 + 1][2], 1.0f, 0.01f);
    EXPECT_NEAR(pixels[8 * 4 + 6][3], 0.0f, 0.01f);
    auto mask = figures.createFigureMask(8, nullptr, 8, 8);
    ASSERT_TRUE(mask);
    // The grey fill still gives a full mask, so the mask follows coverage and not brightness.
    EXPECT_NEAR(::Test::readMask(*mask)[8 * 4 + 1], 1.0f, 0.01f);
    // A damaged file is listed but draws nothing.
    EXPECT_FALSE(figures.createFigureImage(9, nullptr, 8, 8, white, 3, false));
}

} // namespace
