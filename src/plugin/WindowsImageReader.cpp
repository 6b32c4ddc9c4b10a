/*
 * Passes still images to the image decoding service. Opening only asks the service whether it can
 * load the file and notes the size it reports; the pixels are loaded from the kept path at each
 * read, whatever the frame number.
 */
#include "plugin/WindowsImageReader.h"

#include "media/ImageBuffer.h"
#include "media/ImageService.h"

namespace Plugin {

using namespace std::string_literals;

std::shared_ptr<Media::ImageBuffer> WindowsImageReader::WindowsImageFile::readVideo(int32_t)
{
    return Media::ImageService::Get().loadFromFile(path);
}

// The `s` suffix keeps the zero characters between the filter's parts; a plain literal would end
// at the first one.
WindowsImageReader::WindowsImageReader()
    : InputPlugin(L"WIC image file reader",
                  L"PNGファイル (*.png)\0*.png\0JPEGファイル (*.jpg)\0*.jpg\0BMPファイル (*.bmp)\0*.bmp\0GIFファイル (*.gif)\0*.gif\0"s,
                  FlagVideo | FlagImage)
{
}

std::shared_ptr<InputFile> WindowsImageReader::open(const std::wstring& path, uint32_t)
{
    uint32_t format = 0, imageWidth = 0, imageHeight = 0;
    if (!Media::ImageService::Get().canLoadFile(path, format, imageWidth, imageHeight))
        return {};
    auto file = std::make_shared<WindowsImageFile>();
    file->flags = InputFile::FlagVideo;
    file->frameCount = 1;
    file->rate = 1;
    file->scale = 1;
    file->imageFormat = int32_t(Media::ImageService::DecodedFormat);
    file->width = int32_t(imageWidth);
    file->height = int32_t(imageHeight);
    file->path = path;
    return file;
}

} // namespace Plugin
