/*
 * Saves a strip of a window's picture, draws over it and checks that it is painted back in the
 * same place. The target draws into a QImage, so results are read as pixels.
 */
#include "media/WindowTemporaryImage.h"

#include "platform/draw2d/PixelProbe.h"
#include "resource/DrawingTestServices.h"

#include <gtest/gtest.h>

namespace {

using Platform::Draw2D::SolidColorBrush;

TEST(WindowTemporaryImage, SavedStripIsPaintedBackWhereItWasTaken)
{
    ::Test::DrawingServices services;
    QImage image = ::Test::blankImage(40, 20);
    Media::RenderTarget window;
    window.target = std::make_shared<Platform::Draw2D::RenderTarget>(&image);
    window.rectangle = {0, 0, 40, 20};
    const Media::RenderTarget::Point controlPosition{10, 5};
    {
        Media::RenderTarget::DrawScope scope(window, 0, 0, 40, 20, true);
        window.fillRectangle(0, 0, 40, 20, SolidColorBrush({0, 0, 1, 1}));
    }
    Media::WindowTemporaryImage strip;
    EXPECT_THROW(strip.popImage(), std::runtime_error);

    // The offset 4 is added to the control's x of 10, so the strip covers x 14 to 15 and y 5 to
    // 14.
    strip.pushImage(&controlPosition, &window, 4, 2, 10);
    const std::shared_ptr<Platform::Draw2D::Bitmap> saved = strip.image.resource;
    {
        // A cursor line drawn over the strip.
        Media::RenderTarget::DrawScope scope(window, 0, 0, 40, 20, true);
        window.fillRectangle(14, 5, 16, 15, SolidColorBrush({1, 0, 0, 1}));
    }
    EXPECT_EQ(image.pixel(14, 6), qRgba(255, 0, 0, 255));
    strip.popImage();
    EXPECT_EQ(image.pixel(14, 6), qRgba(0, 0, 255, 255));
    EXPECT_EQ(image.pixel(15, 14), qRgba(0, 0, 255, 255));
    EXPECT_EQ(window.beginCount, 0);

    // An equal size reuses the bitmap; a new height replaces it. Holding the old one in saved
    // keeps its address from being reused, which would upset the comparison.
    strip.pushImage(&controlPosition, &window, 8, 2, 10);
    EXPECT_EQ(strip.image.resource, saved);
    strip.pushImage(&controlPosition, &window, 8, 2, 12);
    EXPECT_NE(strip.image.resource, saved);
    EXPECT_EQ(strip.image.resource->height(), 12u);
}

} // namespace
