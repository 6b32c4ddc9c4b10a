#pragma once

#include "media/GpuServices.h"
#include "media/RenderBuffer.h"
#include "render/RenderVideoWorker.h"

#include <array>
#include <future>
#include <memory>
#include <vector>

// Frames on the software device for drawing tests: made filled with one
// colour, read back as float pixels row by row.
namespace FrameFixture {

using Pixel = std::array<float, 4>;

inline std::unique_ptr<Media::RenderBuffer> frame(int32_t w, int32_t h, Pixel fill = {0, 0, 0, 0})
{
    auto target = std::make_unique<Media::RenderBuffer>();
    target->createTexture2D(w, h);
    target->createRenderTargetView();
    Media::Direct3DService::Get()->context->clearRenderTargetView(target->renderTargetView, fill.data());
    return target;
}

inline void clear(Media::RenderBuffer& target, Pixel fill)
{
    Media::Direct3DService::Get()->context->clearRenderTargetView(target.renderTargetView, fill.data());
}

inline std::vector<Pixel> read(Media::RenderBuffer& target)
{
    auto copy = target.createResourceBuffer(true);
    auto values = GpuTest::pixels(*copy);
    std::vector<Pixel> out(values.size() / 4);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = {values[i * 4], values[i * 4 + 1], values[i * 4 + 2], values[i * 4 + 3]};
    return out;
}

// A pixel-format image from premultiplied pixels, row by row.
inline std::unique_ptr<Media::ResourceBuffer> image(uint32_t w, uint32_t h, const std::vector<Pixel>& texels)
{
    std::vector<float> flat;
    for (const Pixel& p : texels)
        flat.insert(flat.end(), p.begin(), p.end());
    return GpuTest::image(w, h, flat);
}

// The pixels of an image as Pixel records.
inline std::vector<Pixel> read(Media::ResourceBuffer& image)
{
    auto values = GpuTest::pixels(image);
    std::vector<Pixel> out(values.size() / 4);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = {values[i * 4], values[i * 4 + 1], values[i * 4 + 2], values[i * 4 + 3]};
    return out;
}

// Asks the worker for a one-shot render of the frame: the future holds its
// pixels once the worker has drawn it.
inline std::future<std::vector<Pixel>> renderOneShot(Render::RenderVideoWorker& worker, int32_t frame)
{
    auto done = std::make_shared<std::promise<std::vector<Pixel>>>();
    std::future<std::vector<Pixel>> pixels = done->get_future();
    worker.requestRenderingFrame(Render::RenderTaskType::OneShot, frame,
                                 [done](int32_t, Media::RenderBuffer& target, Anchor::AnchorList*) {
                                     done->set_value(read(target));
                                 });
    return pixels;
}

} // namespace FrameFixture
