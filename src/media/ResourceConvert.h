#pragma once

#include "media/PendingReadBack.h"
#include "media/ResourceBuffer.h"

#include <cstdint>
#include <memory>

namespace Media {

class ImageBuffer;
class RenderBuffer;

// Conversions between CPU images of the media formats and GPU images of
// the pipeline's pixel format, on the GPU.
struct ResourceConvert {
    // Uploads `image` and converts it into `target` (format 10), which takes
    // the image's size.
    static void convert(const ImageBuffer& image, ResourceBuffer& target, ColorSpaceChoice choice);
    // Reads a frame back as YUY2 (107) or YC48 (13).
    static std::shared_ptr<ImageBuffer> convert(RenderBuffer& source, uint32_t format);
    // The same read-back with the wait for the device left to finish().
    static PendingReadBack beginConvert(RenderBuffer& source, uint32_t format);
};

} // namespace Media
