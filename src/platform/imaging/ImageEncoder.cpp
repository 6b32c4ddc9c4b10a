#include "platform/imaging/ImageEncoder.h"

#include <QBuffer>
#include <QByteArray>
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

namespace {

// The request as an image the writer takes; a null image for a request the
// encoder cannot take (InvalidArgument) or no memory (EncodeFailed).
Result prepareImage(const EncodeRequest& request, QImage& image, std::string& errorText)
{
    errorText.clear();
    const uint64_t rowBytes = uint64_t(request.width) * 4;
    if (request.pixels == nullptr || request.width == 0 || request.height == 0 || request.width > maximumSide
        || request.height > maximumSide || request.pitch < rowBytes || request.pitch > INT32_MAX)
        return InvalidArgument;

    // A view of the caller's rows; nothing is copied until a conversion.
    QImage source(static_cast<const uchar*>(request.pixels), static_cast<int>(request.width),
                  static_cast<int>(request.height), static_cast<qsizetype>(request.pitch), qtFormat(request.layout));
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
    return Ok;
}

// Encodes into the device; false with the writer's or the device's words.
bool writeImage(QIODevice& device, const QImage& image, const EncodeRequest& request, std::string& errorText,
                Result& failure)
{
    QImageWriter writer(&device, request.container == Container::Jpeg ? "jpeg" : "png");
    if (request.quality >= 0)
        writer.setQuality(std::min(request.quality, 100));
    if (writer.write(image))
        return true;
    // A device error is the device's: its text names the system's reason,
    // the writer's only says "device error".
    errorText = (writer.error() == QImageWriter::DeviceError && !device.errorString().isEmpty()
                     ? device.errorString()
                     : writer.errorString())
                    .toStdString();
    failure = writer.error() == QImageWriter::DeviceError ? WriteFailed : EncodeFailed;
    return false;
}

} // namespace

Result encodeImageToMemory(const EncodeRequest& request, std::string& bytes, std::string& errorText)
{
    QImage image;
    if (const Result prepared = prepareImage(request, image, errorText); prepared != Ok)
        return prepared;
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    Result failure = Ok;
    if (!writeImage(buffer, image, request, errorText, failure))
        return failure;
    bytes.assign(encoded.constData(), static_cast<size_t>(encoded.size()));
    return Ok;
}

Result encodeImage(const std::wstring& path, const EncodeRequest& request, std::string& errorText)
{
    if (path.empty())
        return InvalidArgument;
    QImage image;
    if (const Result prepared = prepareImage(request, image, errorText); prepared != Ok)
        return prepared;

    QSaveFile file(QString::fromStdWString(path));
    if (!file.open(QIODevice::WriteOnly)) {
        errorText = file.errorString().toStdString();
        return OpenFailed;
    }
    Result failure = Ok;
    if (!writeImage(file, image, request, errorText, failure)) {
        // Not committed: the temporary file goes with the object.
        file.cancelWriting();
        return failure;
    }
    if (!file.commit()) {
        errorText = file.errorString().toStdString();
        return WriteFailed;
    }
    return Ok;
}

} // namespace Platform::Imaging
