/*
 * Loads image files into CPU buffers, saves pixels as PNG or JPEG files and turns PNG resources of
 * the program into bitmaps for drawing. Decoding and encoding are left to Platform::Imaging, whose
 * result codes become exceptions here. Files are decoded into an ImageBuffer, whereas a resource
 * becomes a premultiplied QImage in the layout of its render target. Get() throws until the
 * service has been created, and the load and save methods keep nothing between calls.
 */
#include "media/ImageService.h"

#include "media/ImageBuffer.h"
#include "media/RenderTarget.h"
#include "platform/imaging/ImageDecoder.h"
#include "platform/imaging/ImageEncoder.h"
#include "platform/imaging/ProgramResource.h"
#include "system/Exception.h"
#include "system/File.h"
#include "system/FileError.h"
#include "system/Log.h"
#include "system/Singleton.h"
#include "system/Strings.h"

#include <QImage>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace Media {
namespace {

// Returns the exception instead of throwing it, so that the throw stays visible at each call site.
// A detail, if there is one, follows the result's text in brackets.
std::runtime_error imagingError(const char* call, const char* place, int32_t result, const std::string& detail)
{
    std::string text = Platform::Imaging::resultText(result);
    if (!detail.empty())
        text += " (" + detail + ")";
    return System::Exception::hresultError(call, place, result, text.c_str());
}

// Opens the file and its first frame, reporting each failure by the call it
// stands for.
void openFrame(Platform::Imaging::ImageDecoder& decoder, const std::wstring& path, const char* place)
{
    using namespace Platform::Imaging;
    const Result result = decoder.open(path);
    switch (result) {
    case Ok: return;
    case SizeRefused: throw imagingError("frame->GetSize", place, result, decoder.errorText());
    case DecodeFailed: throw imagingError("decoder->GetFrame", place, result, decoder.errorText());
    default: throw imagingError("factory->CreateDecoderFromFilename", place, result, decoder.errorText());
    }
}

Platform::Imaging::PixelLayout layoutOf(ImageService::PixelFormat format)
{
    switch (format) {
    case ImageService::PixelFormat::RGBA32: return Platform::Imaging::PixelLayout::Rgba;
    case ImageService::PixelFormat::BGR32: return Platform::Imaging::PixelLayout::Bgrx;
    case ImageService::PixelFormat::PBGRA32: return Platform::Imaging::PixelLayout::PremultipliedBgra;
    }
    // Reached only by a value outside the enumeration, which is then treated as BGR32.
    return Platform::Imaging::PixelLayout::Bgrx;
}

} // namespace

ImageService::ImageService() = default;
ImageService::~ImageService() = default;

ImageService& ImageService::Get()
{
    auto* service = System::Singleton<ImageService>::instance();
    if (service == nullptr)
        throw System::Exception::message("Media::ImageService::Get", "image service not created.");
    return *service;
}

// Returns false only for a picture that opens but cannot be converted, and the format and size are
// filled in by then. A file that does not open throws instead.
bool ImageService::canLoadFile(const std::wstring& path, uint32_t& format, uint32_t& width, uint32_t& height)
{
    Platform::Imaging::ImageDecoder decoder;
    openFrame(decoder, path, "Media::ImageService::canLoadFile");
    format = DecodedFormat;
    width = decoder.width();
    height = decoder.height();
    return decoder.canConvertToRgba();
}

std::shared_ptr<ImageBuffer> ImageService::loadFromFile(const std::wstring& path)
{
    constexpr const char* place = "Media::ImageService::loadFromFile";
    Platform::Imaging::ImageDecoder decoder;
    openFrame(decoder, path, place);
    // The buffer applies its own size limits, so a picture with a side above ImageBuffer::MaxSide
    // throws here before any pixels are decoded.
    auto image = ImageBuffer::createShared(DecodedFormat, decoder.width(), decoder.height());
    if (!decoder.canConvertToRgba())
        throw System::Exception::message(place, "IWICFormatConverter can not convert.");
    // The pitch has to go along with the pointer, since the buffer's rows may be padded beyond the
    // picture's width.
    const Platform::Imaging::Result result = decoder.copyRgba(image->data(), image->pitch, image->size());
    if (result != Platform::Imaging::Ok)
        throw imagingError("converter->CopyPixels", place, result, decoder.errorText());
    return image;
}

void ImageService::saveToFile(const std::wstring& path, const void* pixels, uint32_t width, uint32_t height,
                              uint32_t pitch, PixelFormat source, ContainerFormat container,
                              const EncoderOption* option)
{
    constexpr const char* place = "Media::ImageService::saveToFile";
    Platform::Imaging::EncodeRequest request;
    request.pixels = pixels;
    request.width = width;
    request.height = height;
    request.pitch = pitch;
    request.layout = layoutOf(source);
    request.container = container == ContainerFormat::Jpeg ? Platform::Imaging::Container::Jpeg
                                                            : Platform::Imaging::Container::Png;
    // Quality applies to JPEG alone; otherwise the request keeps its default. A NaN would pass
    // through std::clamp unchanged, and converting it to int is undefined, hence the isfinite
    // test.
    if (option != nullptr && option->name != nullptr && std::strcmp(option->name, "ImageQuality") == 0
        && container == ContainerFormat::Jpeg && std::isfinite(option->value)) {
        // Turns the fraction into a percentage, rounding because a product just below a whole
        // number would lose one in the cast. 0.85 gives 85, while 1.2 gives 120 and is clamped to
        // 100.
        const float quality = std::round(option->value * 100.0f);
        request.quality = static_cast<int>(std::clamp(quality, 0.0f, 100.0f));
    }
    std::string detail;
    std::string bytes;
    // The image is encoded completely in memory, so a failing encoder never touches the file on
    // disk. An empty path is refused before that work is done.
    const Platform::Imaging::Result result =
        path.empty() ? Platform::Imaging::InvalidArgument : Platform::Imaging::encodeImageToMemory(request, bytes, detail);
    switch (result) {
    case Platform::Imaging::Ok: break;
    case Platform::Imaging::InvalidArgument:
        throw imagingError("factory->CreateBitmapFromMemory", place, result, detail);
    case Platform::Imaging::EncodeFailed: throw imagingError("frame->WriteSource", place, result, detail);
    default: throw imagingError("encoder->Commit", place, result, detail);
    }
    // The file class replaces the old image only with a whole new one; its
    // error names the step the disk refused and the system's reason.
    System::File file;
    try {
        file.open(path, System::File::ModeWrite);
        file.write(bytes.data(), bytes.size());
        // Closing belongs inside the try block, so that a FileError raised while finishing the
        // file is handled like a failed write.
        file.close();
    } catch (const System::FileError& e) {
        // Discards the unfinished output before logging, then rethrows the same exception so that
        // the caller still learns of the failure.
        file.discard();
        System::Log::error(place, "image file not written: %s", e.what());
        throw;
    }
}

std::shared_ptr<Platform::Draw2D::Bitmap> ImageService::loadFromResource(int id, const RenderTarget& target)
{
    constexpr const char* place = "Media::ImageService::loadFromResource";
    const Platform::Imaging::ProgramResource* resource = Platform::Imaging::findProgramResource(id, "PNG");
    if (resource == nullptr) {
        // A missing resource is a failed lookup, not a failed system call, so the error code is
        // set by hand.
        errno = ENOENT;
        throw System::Exception::win32Error("FindResource", place);
    }
    Platform::Imaging::ImageDecoder decoder;
    Platform::Imaging::Result result = decoder.open(resource->data, resource->size);
    if (result != Platform::Imaging::Ok)
        throw imagingError("factory->CreateDecoderFromStream", place, result, decoder.errorText());
    QImage picture;
    result = decoder.readPremultiplied(picture);
    if (result != Platform::Imaging::Ok)
        throw imagingError("converter->Initialize", place, result, decoder.errorText());
    // A target without a drawing target of its own uses its root's, so root must be set in that
    // case.
    const auto& drawing = target.target ? target.target : target.root->target;
    if (!drawing)
        throw imagingError("target->CreateBitmapFromWicBitmap", place, Platform::Imaging::InvalidArgument,
                           "no render target");
    // The bitmap takes the target's layout, so drawing it needs no conversion.
    const QImage::Format format = drawing->pixelFormat();
    // An invalid format gives nothing to convert to, so the picture then stays as decoded. A
    // matching format skips the conversion and its copy.
    if (format != QImage::Format_Invalid && format != picture.format())
        picture = picture.convertToFormat(format);
    return std::make_shared<Platform::Draw2D::Bitmap>(std::move(picture));
}

} // namespace Media
