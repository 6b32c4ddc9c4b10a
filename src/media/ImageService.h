#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Platform::Draw2D {
class Bitmap;
}

namespace Media {

class ImageBuffer;
class RenderTarget;

// Image files for the whole process: decodes files into 8-bit RGBA CPU
// images, encodes pixel rows into PNG and JPEG files, and turns the
// program's built-in PNG images into bitmaps for drawing. A counted
// singleton (System::Singleton<Media::ImageService>) made at start-up
// before the Direct2D service; usable from any thread without a lock.
class ImageService {
public:
    // How the rows handed to saveToFile are laid out.
    enum class PixelFormat {
        RGBA32,  // straight R, G, B, A
        BGR32,   // B, G, R and an ignored fourth byte
        PBGRA32, // premultiplied B, G, R, A
    };
    enum class ContainerFormat { Png, Jpeg };

    // One encoder setting; "ImageQuality" (0..1) is the one understood,
    // others are ignored.
    struct EncoderOption {
        const char* name = nullptr;
        float value = 0;
    };

    // DXGI_FORMAT_R8G8B8A8_UNORM: what every decoded file becomes.
    static constexpr uint32_t DecodedFormat = 28;

    ImageService();
    ~ImageService();
    ImageService(const ImageService&) = delete;
    ImageService& operator=(const ImageService&) = delete;

    // Throws "image service not created." outside its scope.
    static ImageService& Get();

    // Opens the file and finds its first frame's size without reading the
    // pixels where the format allows. Throws when the file cannot be opened
    // or decoded; false when the frame does not convert to RGBA.
    bool canLoadFile(const std::wstring& path, uint32_t& format, uint32_t& width, uint32_t& height);
    // The first frame as straight RGBA (format 28) at its full size.
    std::shared_ptr<ImageBuffer> loadFromFile(const std::wstring& path);
    // Writes one frame of `height` rows, `pitch` bytes apart. A failure
    // leaves any earlier file of that name untouched and no partial file.
    void saveToFile(const std::wstring& path, const void* pixels, uint32_t width, uint32_t height, uint32_t pitch,
                    PixelFormat source, ContainerFormat container, const EncoderOption* option = nullptr);
    // The built-in PNG image of that id as a bitmap for the target.
    std::shared_ptr<Platform::Draw2D::Bitmap> loadFromResource(int id, const RenderTarget& target);
};

} // namespace Media
