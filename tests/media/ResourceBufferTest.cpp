/*
 * Checks GPU image buffers by pixels read back from the device: size limits, cropping, clearing,
 * copying, shared textures, CPU image uploads and surface writes. Most tests fill a source through
 * ramp(), whose red and green encode a pixel's own column and row, apply one operation and compare
 * the floats from GpuTest::pixels, four per pixel, row after row. The writes() table feeds one
 * test that runs the same sharing check over different ways of changing a buffer. The upload
 * texture cache belongs to the Direct3DService singleton and outlives a test, so the test that
 * counts its entries clears it first and last.
 */
#include "GpuServices.h"

#include "media/ImageBuffer.h"
#include "media/ResourceBuffer.h"
#include "media/UploadTextures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

using Media::ResourceBuffer;

namespace {

// Holding the reference makes each test call GpuServices::get() before its body, since a fixture
// is built anew for each test; the bodies themselves never use the member.
class ResourceBuffers : public ::testing::Test {
protected:
    GpuTest::GpuServices& services = GpuTest::GpuServices::get();
};

// Steps of 1/8 are exact in half floats as well as floats, so values survive the trip through the
// GPU and can be compared exactly. Pixel (3, 2) becomes 0.375, 0.25, 0.5, 1.
std::vector<float> ramp(uint32_t w, uint32_t h)
{
    std::vector<float> v;
    // Rows are the outer loop, which puts pixel (x, y) at index (y * w + x) * 4, the order the
    // tests read back.
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            v.insert(v.end(), {float(x) / 8, float(y) / 8, 0.5f, 1.0f});
    return v;
}

TEST_F(ResourceBuffers, SidesAreClampedAndEmptyImagesHaveNoTexture)
{
    ResourceBuffer big(20000, 100);
    EXPECT_EQ(16384u, big.width);
    EXPECT_EQ(100u, big.height);
    EXPECT_TRUE(big.texture);
    EXPECT_EQ(10u, big.format);
    ResourceBuffer empty(0, 0);
    EXPECT_FALSE(empty.texture);
    // The cast wraps -5 to 4294967291, so a negative side ends at the upper limit and not at an
    // empty image.
    ResourceBuffer negative(uint32_t(-5), 4);
    EXPECT_EQ(16384u, negative.width);
}

TEST_F(ResourceBuffers, CroppingCutsAndExtends)
{
    const uint32_t W = 8, H = 6;
    auto source = GpuTest::image(W, H, ramp(W, H));
    // The offset says where the source's origin lands in the result, so result column i shows
    // source column i - x.
    auto expectCrop = [&](uint32_t w, uint32_t h, int32_t x, int32_t y) {
        auto cropped = source->createCropped(w, h, x, y);
        auto got = GpuTest::pixels(*cropped);
        for (uint32_t j = 0; j < h; ++j)
            for (uint32_t i = 0; i < w; ++i) {
                // Signed arithmetic is needed here: with x = 2, column 0 maps to -2 and counts as
                // outside, and with x = -2 it maps to source column 2.
                int sx = int(i) - x, sy = int(j) - y;
                bool inside = sx >= 0 && sy >= 0 && sx < int(W) && sy < int(H);
                const float* p = &got[(j * w + i) * 4];
                EXPECT_FLOAT_EQ(inside ? sx / 8.0f : 0.0f, p[0]) << w << "x" << h << " at " << i << "," << j;
                EXPECT_FLOAT_EQ(inside ? 1.0f : 0.0f, p[3]);
            }
    };
    expectCrop(W - 4, H - 2, -2, -1); // the centre
    expectCrop(W + 4, H + 4, 2, 2);   // on a transparent border
    expectCrop(4, 4, 4, 4);           // beyond: transparent
    // Columns 0 to 3 map to source columns 20 to 23, past the right edge of an 8 pixel wide image.
    expectCrop(4, 4, -20, 0);
}

TEST_F(ResourceBuffers, ClearRectWithAnEmptyRectangleClearsNothing)
{
    auto image = GpuTest::image(4, 4, ramp(4, 4));
    const float red[4] = {1, 0, 0, 1};
    // The arguments are left, top, right, bottom. Here left equals right; in the next call bottom
    // 1 lies above top 3.
    image->clearRect(red, 2, 0, 2, 4);
    image->clearRect(red, 0, 3, 4, 1);
    auto got = GpuTest::pixels(*image);
    EXPECT_FLOAT_EQ(0.0f, got[0]);
    image->clearRect(red, 1, 1, 3, 2);
    got = GpuTest::pixels(*image);
    EXPECT_FLOAT_EQ(1.0f, got[(1 * 4 + 1) * 4]);
    EXPECT_FLOAT_EQ(0.0f, got[(1 * 4 + 1) * 4 + 1]);
    // The right edge is exclusive: the rectangle from 1 to 3 covers columns 1 and 2, and column 3
    // keeps its ramp value.
    EXPECT_FLOAT_EQ(3 / 8.0f, got[(1 * 4 + 3) * 4]);
}

TEST_F(ResourceBuffers, CopyRegionCopiesOnlyRectanglesInsideTheSource)
{
    auto source = GpuTest::image(8, 8, ramp(8, 8));
    ResourceBuffer target(4, 4);
    const float zero[4] = {0, 0, 0, 0};
    // Every ramp pixel has alpha 1, so a target cleared to zero shows by its alpha whether
    // anything was copied.
    target.clear(zero);
    // 6 + 4 = 10 runs past the source's 8 columns. The whole copy is dropped, not trimmed to the
    // part that fits.
    target.copyRegion(*source, 6, 6, 4, 4); // leaves the source: nothing
    EXPECT_FLOAT_EQ(0.0f, GpuTest::pixels(target)[3]);
    target.copyRegion(*source, 4, 4, 5, 2); // wider than the target: nothing
    EXPECT_FLOAT_EQ(0.0f, GpuTest::pixels(target)[3]);
    target.copyRegion(*source, 3, 2, 2, 2); // smaller than the target: copied
    auto got = GpuTest::pixels(target);
    // The rectangle lands at the target's origin, so pixel 0 is source pixel (3, 2) and its right
    // neighbour has red 4/8.
    EXPECT_FLOAT_EQ(3 / 8.0f, got[0]);
    EXPECT_FLOAT_EQ(2 / 8.0f, got[1]);
    EXPECT_FLOAT_EQ(4 / 8.0f, got[4]);
    // Index 35 is the alpha of the first pixel in row 2, just below the two copied rows.
    EXPECT_FLOAT_EQ(0.0f, got[(2 * 4) * 4 + 3]);
    // 0xffffffff + 2 is 1 in 32 bits, which a plain x + width <= 8 test would accept. The pixel
    // from the previous copy must still be there.
    target.copyRegion(*source, 0xffffffffu, 0, 2, 2); // a sum that wraps 32 bits
    EXPECT_FLOAT_EQ(3 / 8.0f, GpuTest::pixels(target)[0]);
}

TEST_F(ResourceBuffers, CloneCopiesThePixels)
{
    auto source = GpuTest::image(3, 2, ramp(3, 2));
    auto copy = source->clone();
    EXPECT_EQ(GpuTest::pixels(*source), GpuTest::pixels(*copy));
}

// Every way of writing into a buffer, each leaving pixel (0, 0) red.
struct Write {
    const char* name;
    std::function<void(ResourceBuffer&)> apply;
    // Set for writes that leave the other pixels alone, where the test can also check that the
    // private copy received the source's content.
    bool onlyFirstPixel = false;
};

std::vector<Write> writes()
{
    // Static because the lambdas run after this function has returned, and they use the array
    // without capturing it.
    static const float red[4] = {1, 0, 0, 1};
    return {
        {"clear", [](ResourceBuffer& b) { b.clear(red); }},
        {"clearRect", [](ResourceBuffer& b) { b.clearRect(red, 0, 0, 1, 1); }, true},
        {"copyRegion",
         [](ResourceBuffer& b) {
             auto source = GpuTest::image(1, 1, {1, 0, 0, 1});
             b.copyRegion(*source, 0, 0, 1, 1);
         },
         true},
        {"render target view",
         [](ResourceBuffer& b) {
             // The clear below goes to the context and bypasses the buffer, so creating the view
             // is the buffer's chance to part from a shared texture. The storage view works the
             // same way.
             b.createRenderTargetView();
             Media::Direct3DService::Get()->context->clearRenderTargetView(b.renderTargetView, red);
         }},
        {"storage view",
         [](ResourceBuffer& b) {
             b.createUnorderedAccessView();
             Media::Direct3DService::Get()->context->clearUnorderedAccessViewFloat(b.unorderedAccessView, red);
         }},
        {"surface",
         [](ResourceBuffer& b) {
             // One row of half floats with only its first pixel red and opaque. It is repeated for
             // each row, and a row takes width * 8 bytes: four channels of two bytes.
             std::vector<uint16_t> row(size_t(b.width) * 4, 0);
             row[0] = GpuTest::floatToHalf(1);
             row[3] = GpuTest::floatToHalf(1);
             std::vector<uint16_t> rows;
             for (uint32_t y = 0; y < b.height; ++y)
                 rows.insert(rows.end(), row.begin(), row.end());
             b.getSurface().upload(reinterpret_cast<const uint8_t*>(rows.data()), size_t(b.width) * 8);
         }},
    };
}

TEST_F(ResourceBuffers, ASharedBufferCopiesItsTextureBeforeAnyWrite)
{
    const uint32_t W = 3, H = 2;
    for (const Write& write : writes()) {
        SCOPED_TRACE(write.name);
        // A new pair for each way of writing, because the write ends the sharing.
        auto source = GpuTest::image(W, H, ramp(W, H));
        auto shared = source->share();
        EXPECT_EQ(shared->texture, source->texture);
        EXPECT_EQ(GpuTest::pixels(*source), GpuTest::pixels(*shared));
        // Reading as a storage image keeps the texture shared.
        shared->readStorageView();
        EXPECT_EQ(shared->texture, source->texture);
        write.apply(*shared);
        EXPECT_NE(shared->texture, source->texture);
        const std::vector<float> written = GpuTest::pixels(*shared);
        EXPECT_FLOAT_EQ(1.0f, written[0]);
        EXPECT_FLOAT_EQ(0.0f, written[1]);
        EXPECT_EQ(ramp(W, H), GpuTest::pixels(*source));
        // The rest of the copy is the source's.
        if (write.onlyFirstPixel) {
            // Pixel (2, 1) is the last one of the 3 × 2 image, far from the one written.
            EXPECT_FLOAT_EQ(2 / 8.0f, written[(1 * W + 2) * 4]);
        }
    }
}

TEST_F(ResourceBuffers, TheLastHolderOfASharedTextureWritesInPlace)
{
    auto source = GpuTest::image(2, 2, ramp(2, 2));
    auto shared = source->share();
    // Kept to compare with after the clear. This extra handle must not count as a holder, or the
    // clear would move to a new texture.
    auto texture = shared->texture;
    source.reset();
    const float red[4] = {1, 0, 0, 1};
    shared->clear(red);
    EXPECT_EQ(shared->texture, texture);
    EXPECT_FLOAT_EQ(1.0f, GpuTest::pixels(*shared)[0]);
}

TEST_F(ResourceBuffers, ASwappedTextureTakesItsSharingAlong)
{
    auto source = GpuTest::image(2, 2, ramp(2, 2));
    auto shared = source->share();
    auto own = GpuTest::image(2, 2, std::vector<float>(16, 0.25f));
    // `own` now shows the source's texture, and must copy it before writing.
    own->swapTexture(*shared);
    const float red[4] = {1, 0, 0, 1};
    own->clear(red);
    shared->clear(red);
    EXPECT_EQ(ramp(2, 2), GpuTest::pixels(*source));
    EXPECT_FLOAT_EQ(1.0f, GpuTest::pixels(*own)[0]);
}

TEST_F(ResourceBuffers, CopyFromRGBAOnceAndOnlyIn8BitFormats)
{
    std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 128};
    ResourceBuffer image(0, 0);
    // The refused format must leave the buffer empty, since the next call fills the same one.
    EXPECT_THROW(image.copyFromRGBA(10, rgba.data(), 2, 1), std::exception);
    image.copyFromRGBA(28, rgba.data(), 2, 1);
    EXPECT_EQ(28u, image.format);
    try {
        image.copyFromRGBA(28, rgba.data(), 2, 1);
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("already allocated resource buffer."), std::string::npos);
    }
    // A fresh buffer, so that the error can only concern the format and not an earlier allocation.
    ResourceBuffer other(0, 0);
    try {
        other.copyFromRGBA(41, rgba.data(), 2, 1);
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("invalid pixel format."), std::string::npos);
    }
}

TEST_F(ResourceBuffers, CpuImagesUploadDirectlyOrConverted)
{
    // An 8-bit straight-alpha image is premultiplied on the way in.
    Media::ImageBuffer rgba(28);
    rgba.allocate(2, 1, 0);
    const uint8_t px[8] = {255, 128, 0, 128, 0, 0, 255, 255};
    std::memcpy(rgba.data(), px, 8);
    auto converted = ResourceBuffer::ResourceBufferFromImage(rgba);
    EXPECT_EQ(10u, converted->format);
    auto got = GpuTest::pixels(*converted);
    EXPECT_NEAR(128 / 255.0f, got[0], 2e-3);
    // Green 128 at alpha 128 becomes 0.502 * 0.502 = 0.252, while full red simply becomes the
    // alpha, 0.502.
    EXPECT_NEAR(128 / 255.0f * 128 / 255.0f, got[1], 2e-3);
    EXPECT_NEAR(1.0f, got[6], 2e-3);
    // One in the pixel format goes up as it is.
    Media::ImageBuffer half(10);
    half.allocate(1, 1, 0);
    // Values outside 0 to 1 and a half alpha reveal any clamping or premultiplying: 2.0 must come
    // back as 2.0, not 1.0.
    const uint16_t h[4] = {GpuTest::floatToHalf(2.0f), GpuTest::floatToHalf(-1.0f), 0, GpuTest::floatToHalf(0.5f)};
    std::memcpy(half.data(), h, 8);
    auto direct = ResourceBuffer::ResourceBufferFromImage(half);
    got = GpuTest::pixels(*direct);
    EXPECT_FLOAT_EQ(2.0f, got[0]);
    EXPECT_FLOAT_EQ(-1.0f, got[1]);
    // YUY2 becomes a 4:2:2 texture of the same size.
    Media::ImageBuffer yuy2(107);
    yuy2.allocate(4, 2, 0);
    ResourceBuffer packed(0, 0);
    packed.uploadImage(yuy2);
    EXPECT_EQ(69u, packed.format);
    EXPECT_EQ(4u, packed.width);
    EXPECT_EQ(2u, packed.height);
}

TEST_F(ResourceBuffers, UploadTexturesAreKeptPerSizeAndFormat)
{
    Media::UploadTextures& uploads = Media::Direct3DService::Get()->uploadTextures();
    uploads.clear();
    // Frames of one size go up through one texture; each conversion shows
    // its own frame although both are recorded before either is read.
    Media::ImageBuffer frame(87);
    frame.allocate(3, 2, 0);
    std::vector<std::unique_ptr<ResourceBuffer>> converted;
    for (uint8_t value : {40, 200}) {
        std::memset(frame.data(), value, frame.size());
        converted.push_back(ResourceBuffer::ResourceBufferFromImage(frame));
        EXPECT_EQ(1u, uploads.size());
    }
    for (size_t i = 0; i < converted.size(); ++i) {
        const float alpha = (i == 0 ? 40 : 200) / 255.0f;
        auto got = GpuTest::pixels(*converted[i]);
        for (size_t p = 0; p < got.size(); p += 4) {
            // All bytes of a frame are equal, so colour equals alpha before premultiplying: 40/255
            // = 0.157 gives 0.0246.
            EXPECT_NEAR(alpha * alpha, got[p], 2e-3) << "frame " << i; // premultiplied
            EXPECT_NEAR(alpha, got[p + 3], 2e-3) << "frame " << i;
        }
    }
    const auto kept = uploads.upload(3, 2, 87, frame.data(), frame.pitch).texture;
    EXPECT_EQ(kept, uploads.upload(3, 2, 87, frame.data(), frame.pitch).texture);
    // A size or format more makes a texture of its own, up to the kept
    // number; then the least recently used goes.
    uploads.upload(3, 2, 28, frame.data(), frame.pitch);
    EXPECT_EQ(2u, uploads.size());
    // Kept different widths of height 1 are as many new entries as the cache holds, which pushes
    // out both 3 × 2 textures.
    for (uint32_t width = 1; width <= Media::UploadTextures::Kept; ++width)
        uploads.upload(width, 1, 87, frame.data(), frame.pitch);
    EXPECT_EQ(Media::UploadTextures::Kept, uploads.size());
    EXPECT_NE(kept, uploads.upload(3, 2, 87, frame.data(), frame.pitch).texture);
    uploads.clear();
}

TEST_F(ResourceBuffers, ViewsAFormatCannotHaveFailWithTheCallName)
{
    auto image = ResourceBuffer::createWithFormat(4, 4, 28); // not a drawing format
    try {
        image->createRenderTargetView();
        FAIL();
    } catch (const std::exception& e) {
        // The message must name both the device call that failed and the method that made it.
        EXPECT_NE(std::string(e.what()).find("Direct3D.device->CreateRenderTargetView"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("Media::ResourceBuffer::createRenderTargetView"), std::string::npos);
    }
    auto mask = ResourceBuffer::createWithFormat(4, 4, Media::Direct3DService::Get()->maskFormat);
    EXPECT_NO_THROW(mask->createRenderTargetView());
}

TEST_F(ResourceBuffers, TheSurfaceTakesPaintedRows)
{
    auto image = GpuTest::image(2, 2, ramp(2, 2));
    auto surface = image->getSurface();
    EXPECT_EQ(2u, surface.width);
    EXPECT_EQ(10u, surface.format);
    std::vector<uint16_t> rows(2 * 2 * 4, GpuTest::floatToHalf(0.25f));
    // The pitch is 16 bytes: two pixels of four half floats.
    surface.upload(reinterpret_cast<const uint8_t*>(rows.data()), 16);
    // Index 5 is the green of pixel (1, 0), which the ramp had left at 0.
    EXPECT_FLOAT_EQ(0.25f, GpuTest::pixels(*image)[5]);
}

} // namespace
