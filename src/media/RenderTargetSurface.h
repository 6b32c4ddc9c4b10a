#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace Media {

// What drawing into a GPU image needs of the image: its size and pixel
// format (DXGI number), and where the painted rows go when the pass ends.
// The pixels are painted in memory and handed over in the image's format.
struct RenderTargetSurface {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t format = 0;
    // Receives the rows, top row first, `pitch` bytes apart.
    std::function<void(const uint8_t* rows, size_t pitch)> upload;
};

} // namespace Media
