/*
 * Draws a half coloured, half transparent picture through the Copy pixel shader into render
 * buffers, then checks what comes back from read-backs, copies and the preview. The expected
 * numbers follow from the premultiplied colour (0.25, 0.5, 0, 0.5): scaled by 255 it reads about
 * 64, 128, 0, 128, and with the alpha divided out 128, 255, 0, 128. Pixels from the right half
 * tell whether alpha was kept or forced opaque. Texture reuse and the auxiliary images are tested
 * on buffers that are only created, not drawn.
 */
#include "GpuServices.h"

#include "media/ImageBuffer.h"
#include "media/PreviewImage.h"
#include "media/RenderBuffer.h"
#include "shader/ShaderList.h"

#include <gtest/gtest.h>

namespace {

// Members are initialised in the order they are declared, so the GPU services are fetched before
// the Direct3D service is asked for. Keep that order.
class RenderBuffers : public ::testing::Test {
protected:
    GpuTest::GpuServices& services = GpuTest::GpuServices::get();
    Media::Direct3DService& d3d = *Media::Direct3DService::Get();

    // A frame of w x h with premultiplied (0.25, 0.5, 0, 0.5) on the left
    // half and transparent black on the right.
    void render(Media::RenderBuffer& frame, int32_t w, int32_t h)
    {
        frame.createTexture2D(w, h);
        // The lambda lists four floats per pixel, row by row. The halves split at w / 2 in
        // integers: a width of 5 colours columns 0 and 1 and leaves 2 to 4 transparent.
        auto source = GpuTest::image(uint32_t(w), uint32_t(h), [&] {
            std::vector<float> v;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    v.insert(v.end(), x < w / 2 ? std::initializer_list<float>{0.25f, 0.5f, 0, 0.5f}
                                                : std::initializer_list<float>{0, 0, 0, 0});
            return v;
        }());
        services.shaders->pixelShaders[Shader::Copy].drawTextureToRenderBuffer(frame, *source);
    }
};

TEST_F(RenderBuffers, SameSizeKeepsTheTextureAndItsViews)
{
    Media::RenderBuffer frame;
    frame.createTexture2D(8, 4);
    auto texture = frame.texture;
    auto view = frame.createShaderResourceView();
    // Asking for the same size again must change nothing, so that views already handed out still
    // match the texture.
    frame.createTexture2D(8, 4);
    EXPECT_EQ(texture, frame.texture);
    EXPECT_EQ(view, frame.shaderResourceView);
    // A new width replaces the texture and drops the view with it; the view stays empty until it
    // is created again.
    frame.createTexture2D(4, 4);
    EXPECT_NE(texture, frame.texture);
    EXPECT_FALSE(frame.shaderResourceView);
}

TEST_F(RenderBuffers, ReadBackInTheRequestedFormats)
{
    Media::RenderBuffer frame;
    render(frame, 4, 2);
    // Passing true divides the colour by its alpha; passing false, as further down, leaves it
    // premultiplied. The bytes of a pixel run blue, green, red, alpha.
    auto straight = frame.createImageBuffer(87, true);
    ASSERT_EQ(87u, straight->format);
    const uint8_t* left = straight->row(0);
    EXPECT_EQ(0, left[0]);                 // blue
    EXPECT_NEAR(255, left[1], 1);          // green 0.5 / 0.5
    EXPECT_NEAR(128, left[2], 1);          // red 0.25 / 0.5
    EXPECT_NEAR(128, left[3], 1);
    auto premultiplied = frame.createImageBuffer(87, false);
    EXPECT_NEAR(128, premultiplied->row(0)[1], 1);
    EXPECT_NEAR(64, premultiplied->row(0)[2], 1);
    // The fourth byte is 255 in this format even in the right half, where the frame's own alpha is
    // 0.
    auto opaque = frame.createImageBuffer(88, false);
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(255, opaque->row(y)[x * 4 + 3]);
    // Without a requested format the frame's own one is kept: four half floats, 8 bytes a pixel. A
    // row may be padded beyond its 32 bytes, and byte 6 starts the alpha of the first pixel.
    auto same = frame.readImageBuffer();
    EXPECT_EQ(10u, same->format);
    EXPECT_GE(same->pitch, 4u * 8u);
    EXPECT_FLOAT_EQ(0.5f, GpuTest::halfToFloat(same->row(1) + 6));
}

// A read-back issued and not yet finished keeps its frame while the next
// frame is drawn and its read-back issued: each finishes with its own
// pixels, in either order, and a dropped one frees its staging image.
TEST_F(RenderBuffers, PendingReadBacksKeepTheirOwnFrames)
{
    Media::RenderBuffer frame;
    render(frame, 4, 2);
    for (uint32_t format : {88u, 107u}) {
        auto first = frame.beginImageBuffer(format, false);
        const float white[4] = {1, 1, 1, 1};
        frame.createRenderTargetView();
        d3d.context->clearRenderTargetView(frame.renderTargetView, white);
        auto second = frame.beginImageBuffer(format, false);
        auto dropped = frame.beginImageBuffer(format, false);
        // Assigning an empty read-back discards one that was issued but never finished; the other
        // two must still deliver.
        dropped = Media::PendingReadBack();
        auto later = second.finish();
        auto earlier = first.finish();
        // Finishing uses a read-back up: it is empty afterwards, and a second finish returns
        // nothing instead of the same image.
        EXPECT_TRUE(first.empty());
        EXPECT_FALSE(first.finish());
        ASSERT_TRUE(earlier && later);
        // The left half of the first frame is dark, the whole second white.
        EXPECT_LT(earlier->row(0)[0], 200) << format;
        // White reads as 235 + 20 = 255 in format 88 but as 235 in format 107.
        EXPECT_EQ(235 + (format == 88 ? 20 : 0), later->row(0)[0]) << format;
        EXPECT_EQ(later->row(1)[0], later->row(1)[2]) << format;
        // The clear left the frame white, so the picture is drawn again for the next format.
        render(frame, 4, 2);
    }
}

TEST_F(RenderBuffers, CopyToRGBAPacksRowsAndRefusesOtherFormats)
{
    Media::RenderBuffer frame;
    render(frame, 4, 2);
    // 4 x 2 pixels of 4 bytes make 32. The filler 7 would reveal a write made before the format is
    // refused.
    std::vector<uint8_t> untouched(32, 7);
    try {
        frame.copyToRGBA(untouched.data());
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("invalid pixel format."), std::string::npos);
    }
    EXPECT_EQ(std::vector<uint8_t>(32, 7), untouched);
    Media::RenderBuffer rgba(28, {1, 0});
    render(rgba, 4, 2);
    std::vector<uint8_t> rows(32, 7);
    rgba.copyToRGBA(rows.data());
    EXPECT_NEAR(64, rows[0], 1);
    // Rows follow each other without padding, so the second starts at byte 16 and its first alpha
    // is byte 19. Byte 31 is the last alpha, in the transparent half.
    EXPECT_NEAR(128, rows[16 + 3], 1);
    EXPECT_EQ(0, rows[31]);
}

TEST_F(RenderBuffers, AResourceCopyIsOpaqueUnlessCopiedDirectly)
{
    Media::RenderBuffer frame;
    render(frame, 4, 2);
    auto opaque = frame.createResourceBuffer(false);
    // Float 15 is the alpha of the fourth pixel in the first row, which is transparent in the
    // frame. Only the direct copy keeps that 0.
    EXPECT_FLOAT_EQ(1.0f, GpuTest::pixels(*opaque)[3 * 4 + 3]);
    auto direct = frame.createResourceBuffer(true);
    EXPECT_FLOAT_EQ(0.0f, GpuTest::pixels(*direct)[3 * 4 + 3]);
}

TEST_F(RenderBuffers, AuxiliaryImagesAreClearedOnceOnly)
{
    Media::RenderBuffer frame;
    frame.createTexture2D(4, 4);
    auto& geometry = frame.getCameraGeometryBuffer();
    EXPECT_FLOAT_EQ(-1.0f, GpuTest::pixels(geometry)[3]);
    const float one[4] = {1, 1, 1, 1};
    // Overwriting the initial -1 with 1 shows whether a later request clears again: it must return
    // the same image with the 1 still in it.
    geometry.clear(one);
    EXPECT_EQ(&geometry, &frame.getCameraGeometryBuffer());
    EXPECT_FLOAT_EQ(1.0f, GpuTest::pixels(frame.getCameraGeometryBuffer())[3]);
    EXPECT_EQ(41u, frame.getCameraDepthBuffer().format);
    EXPECT_FLOAT_EQ(0.0f, GpuTest::pixels(frame.getCameraDepthBuffer())[0]);
    EXPECT_EQ(10u, frame.getWorkBuffer().format);
    // The caller sizes the list of shadow buffers. An index inside it gets its image on request,
    // while one past the end throws and does not grow the list.
    frame.shadowBuffers.resize(1);
    auto& shadow = frame.getShadowBuffer(0);
    EXPECT_EQ(uint32_t(d3d.shadowBufferSize), shadow.width);
    EXPECT_EQ(16u, shadow.format);
    EXPECT_FLOAT_EQ(1.0f, GpuTest::pixels(shadow)[1]);
    EXPECT_THROW(frame.getShadowBuffer(1), std::out_of_range);
}

TEST_F(RenderBuffers, PreviewKeepsTheMappedPitch)
{
    Media::PreviewImage preview;
    Media::RenderBuffer frame;
    render(frame, 5, 3);
    preview.setImage(frame);
    std::lock_guard lock(preview.mutex);
    EXPECT_EQ(28u, preview.image.format);
    EXPECT_EQ(5u, preview.image.width);
    // Five pixels need 20 bytes, yet the stored pitch is larger, so rows have to be reached
    // through row() and not by width.
    EXPECT_GT(preview.image.pitch, 5u * 4u);
    EXPECT_NEAR(64, preview.image.row(2)[0], 1);   // premultiplied red 0.25
    EXPECT_NEAR(128, preview.image.row(2)[3], 1);
    EXPECT_EQ(0, preview.image.row(2)[4 * 4 + 3]);
    uint8_t* block = preview.image.data();
    // The mutex is released by hand around the second setImage and then taken again, because the
    // guard unlocks it at the end of the scope.
    preview.mutex.unlock();
    preview.setImage(frame); // the same size reuses the memory
    preview.mutex.lock();
    EXPECT_EQ(block, preview.image.data());
}

} // namespace
