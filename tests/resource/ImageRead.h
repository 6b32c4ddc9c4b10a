#pragma once

#include "media/GpuServices.h"

#include <array>
#include <vector>

namespace Test {

using Rgba = std::array<float, 4>;

// Premultiplied RGBA of every pixel of a pixel-format image, row by row.
inline std::vector<Rgba> readColors(Media::ResourceBuffer& image)
{
    const std::vector<float> values = GpuTest::pixels(image);
    std::vector<Rgba> result;
    for (size_t i = 0; i + 3 < values.size(); i += 4)
        result.push_back({values[i], values[i + 1], values[i + 2], values[i + 3]});
    return result;
}

// The alpha of every pixel of an image in the mask format (one byte each).
inline std::vector<float> readMask(Media::ResourceBuffer& image)
{
    return GpuTest::readStagingCopy(image, [&image](const Platform::Gpu::MappedSubresource& mapped) {
        std::vector<float> alpha;
        for (uint32_t y = 0; y < image.height; ++y) {
            const uint8_t* row = static_cast<const uint8_t*>(mapped.data) + size_t(y) * mapped.rowPitch;
            for (uint32_t x = 0; x < image.width; ++x)
                alpha.push_back(row[x] / 255.0f);
        }
        return alpha;
    });
}

} // namespace Test
