#include "media/ImageBuffer.h"

#include "media/ImageService.h"

namespace Media {

void ImageBuffer::saveToJpegFile(const std::wstring& path, uint32_t quality) const
{
    // Rows of format 88 (B, G, R, unused); the encoder ignores the fourth byte.
    const ImageService::EncoderOption option{"ImageQuality", static_cast<float>(quality) / 100.0f};
    ImageService::Get().saveToFile(path, data(), width, height, pitch, ImageService::PixelFormat::BGR32,
                                   ImageService::ContainerFormat::Jpeg, &option);
}

} // namespace Media
