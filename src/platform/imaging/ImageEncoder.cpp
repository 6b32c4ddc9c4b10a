#include "platform/imaging/ImageEncoder.h"

#include <QImage>
#include <QImageWriter>
#include <QSaveFile>
#include <QString>

#include <algorithm>
#include <cmath>

namespace Platform::Imaging {
namespace {

constexpr uint32_t maximumSide = 16384;

QImage::Format qtFormat(PixelLayout layout)
{
    switch (layout) {
    case PixelLayout::Rgba: return QImage::Format_RGBA8888;
    case PixelLayout::Bgrx: return QImage::Format_RGB32;
    case PixelLayout::PremultipliedBgra: return QImage::Format_ARGB32_Premultiplied;
    }
    return QImage::Format_Invalid;
}

} // namespace

Result encodeImage(const std::wstring& path, const EncodeRequest& request, std::string& errorText)
{
    errorText.clear();
    const uint64_t rowBytes = uint64_t(request.width) * 4;
    if (path.empty() || request.pixels == nullptr || request.width == 0 || request.height == 0
        || request.width > maximumSide || request.height > maximumSide || request.pitch < rowBytes
        || request.pitch > INT32_MAX)
        return InvalidArgument;

    // A view of the caller's rows; nothing is copied until a conversion.
    QImage source(static_cast<const uchar*>(request.pixels), static_cast<int>(request.width),
                  static_cast<int>(request.height), static_cast<qsizetype>(request.pitch), qtFormat(request.layout));
    QImage image;
    if (request.layout == PixelLayout::Bgrx) {
        // The fourth byte is not alpha and need not be 255: dropping it
        // keeps the encoder from reading it.
        image = source.convertToFormat(QImage::Format_RGB888);
    } else {
        image = source.copy();
    }
    if (image.isNull()) {
        errorText = "out of memory";
        return EncodeFailed;
    }
    const int dotsPerMeter = static_cast<int>(std::lround(request.resolution / 0.0254));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);

    QSaveFile file(QString::fromStdWString(path));
    if (!file.open(QIODevice::WriteOnly)) {
        errorText = file.errorString().toStdString();
        return OpenFailed;
    }
    QImageWriter writer(&file, request.container == Container::Jpeg ? "jpeg" : "png");
    if (request.quality >= 0)
        writer.setQuality(std::min(request.quality, 100));
    if (!writer.write(image)) {
        errorText = writer.errorString().toStdString();
        // Not committed: the temporary file goes with the object.
        file.cancelWriting();
        return writer.error() == QImageWriter::DeviceError ? WriteFailed : EncodeFailed;
    }
    if (!file.commit()) {
        errorText = file.errorString().toStdString();
        return WriteFailed;
    }
    return Ok;
}

} // namespace Platform::Imaging
