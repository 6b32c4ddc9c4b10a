// Masks of the image transitions on the software GPU against the CPU
// reference of the luminance window: the switch-over of a uniform picture,
// the aspect of tall pictures and pictures that disappeared.
#include "media/ImageService.h"
#include "media/ResourceBuffer.h"
#include "resource/DrawingTestServices.h"
#include "resource/ImageRead.h"
#include "resource/ResourceService.h"
#include "resource/TransitionList.h"
#include "system/FileName.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Resource::TransitionList;

// Alpha of an image mask for a pixel of luminance `luma`, as the mask pass
// must compute it.
float referenceAlpha(float luma, float progress, int softness)
{
    const float g = (static_cast<float>(softness) + 16.0f) / 384.0f;
    const float h = 1.0f - (2.0f * g + 1.0f) * progress + g;
    const float t = std::clamp(((1.0f - luma) - (h - g)) / (2.0f * g), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

class TransitionMask : public ::testing::Test {
protected:
    TransitionMask() : folder_(System::FileName::makeExpandedPath(L"%Transition%"))
    {
        ::Test::ensureGuiApplication();
        std::filesystem::create_directories(folder_);
    }
    ~TransitionMask() override
    {
        for (const auto& name : written_)
            std::filesystem::remove(folder_ / name);
    }

    // A picture of grey rows (one level per row) in the transition folder.
    void addRows(const std::string& name, int width, const std::vector<int>& rows)
    {
        QImage image(width, static_cast<int>(rows.size()), QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < width; ++x)
                image.setPixel(x, y, qRgb(rows[size_t(y)], rows[size_t(y)], rows[size_t(y)]));
        ASSERT_TRUE(image.save(QString::fromStdString((folder_ / name).string()), "png"));
        written_.push_back(name);
    }

    const TransitionList::Entry& entry(const TransitionList& list, const std::wstring& name)
    {
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].name == name)
                return list[i];
        ADD_FAILURE() << "no entry";
        return list[0];
    }

    static std::vector<float> alpha(Media::ResourceBuffer& image)
    {
        std::vector<float> result;
        for (const auto& pixel : ::Test::readColors(image))
            result.push_back(pixel[3]);
        return result;
    }

    std::filesystem::path folder_;
    std::vector<std::string> written_;
    System::Singleton<Media::ImageService> images_;
};

} // namespace

TEST_F(TransitionMask, UniformGreySwitchesAroundHalfway)
{
    addRows("grey.png", 4, {128, 128, 128, 128});
    ::Test::DrawingServices services;
    const TransitionList::Entry& grey = entry(services.resources().transitions, L"grey");
    // Tolerance: the pass writes half floats.
    const float luma = 128.0f / 255.0f;
    for (int softness : {0, 100}) {
        for (float progress : {0.0f, 0.3f, 0.45f, 0.48f, 0.5f, 0.52f, 0.55f, 0.7f, 1.0f}) {
            auto mask = grey.createMaskImage(6, 3, progress, softness, false);
            ASSERT_TRUE(mask);
            const float expected = referenceAlpha(luma, progress, softness);
            for (float value : alpha(*mask))
                ASSERT_NEAR(value, expected, 0.01f) << "softness " << softness << " progress " << progress;
        }
    }
    // Softness 0: a window 1/12 wide, so hidden at 0.45 and shown at 0.55.
    EXPECT_LT(alpha(*grey.createMaskImage(2, 2, 0.45f, 0, false))[0], 0.01f);
    EXPECT_GT(alpha(*grey.createMaskImage(2, 2, 0.55f, 0, false))[0], 0.99f);
}

TEST_F(TransitionMask, TallPictureKeepsItsMiddleHalf)
{
    // Twice as tall as a square mask: white bands at top and bottom, black
    // in the middle half.
    addRows("tall.png", 4, {255, 255, 0, 0, 0, 0, 255, 255});
    ::Test::DrawingServices services;
    const TransitionList::Entry& tall = entry(services.resources().transitions, L"tall");
    auto kept = tall.createMaskImage(4, 4, 0.5f, 0, true);
    auto stretched = tall.createMaskImage(4, 4, 0.5f, 0, false);
    ASSERT_TRUE(kept && stretched);
    const std::vector<float> keptAlpha = alpha(*kept);
    const std::vector<float> stretchedAlpha = alpha(*stretched);
    for (int x = 0; x < 4; ++x) {
        // Only the black middle is seen when the aspect is kept.
        EXPECT_GT(keptAlpha[size_t(x)], 0.99f) << x;
        EXPECT_GT(keptAlpha[size_t(12 + x)], 0.99f) << x;
        // Stretched, the white bands reach the top and bottom rows.
        EXPECT_LT(stretchedAlpha[size_t(x)], 0.01f) << x;
        EXPECT_LT(stretchedAlpha[size_t(12 + x)], 0.01f) << x;
    }
}

TEST_F(TransitionMask, PictureGoneGivesNoMask)
{
    addRows("gone.png", 2, {0, 255});
    ::Test::DrawingServices services;
    const TransitionList::Entry& gone = entry(services.resources().transitions, L"gone");
    std::filesystem::remove(folder_ / "gone.png");
    EXPECT_NO_THROW(EXPECT_FALSE(gone.createMaskImage(8, 8, 0.5f, 4, true)));
}
