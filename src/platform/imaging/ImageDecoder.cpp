#include "platform/imaging/ImageDecoder.h"

#include "platform/file/FileSystem.h"

#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace Platform::Imaging {
namespace {

// Qt refuses to allocate images above a process-wide limit (256 MB by
// default), which would refuse sizes the program supports: one 16384 ×
// 16384 frame at 16 bits per channel needs 2 GB. Sides are checked before
// reading (formats that cannot tell their size are refused).
void raiseAllocationLimit()
{
    static std::once_flag once;
    std::call_once(once, [] { QImageReader::setAllocationLimit(2048); });
}

bool isVectorFormat(const QByteArray& format)
{
    // Vector documents have no pixel size of their own; they are figures.
    return format == "svg" || format == "svgz";
}

} // namespace

ImageDecoder::ImageDecoder()
{
    raiseAllocationLimit();
}

ImageDecoder::~ImageDecoder()
{
    reader_.setDevice(nullptr);
}

Result ImageDecoder::fail(Result result, const QString& text)
{
    errorText_ = text.toStdString();
    ready_ = false;
    return result;
}

Result ImageDecoder::open(const std::wstring& path)
{
    file_ = std::make_unique<QFile>();
    // Opened by the file layer, which refuses pipes and devices instead of
    // waiting at them; the file object takes the handle over.
    int error = ENOENT;
    const int handle = path.empty() ? File::invalidHandle
                                    : File::open(QString::fromStdWString(path).toStdString(), File::OpenKind::Read, error);
    if (handle < 0)
        return fail(OpenFailed, QString::fromLocal8Bit(std::strerror(error)));
    if (!file_->open(handle, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        File::close(handle);
        return fail(OpenFailed, file_->errorString());
    }
    return start(file_.get());
}

Result ImageDecoder::open(const void* data, size_t size)
{
    if (data == nullptr || size == 0 || size > static_cast<size_t>(INT32_MAX))
        return fail(InvalidArgument, QString());
    bytes_ = QByteArray::fromRawData(static_cast<const char*>(data), static_cast<qsizetype>(size));
    buffer_ = std::make_unique<QBuffer>(&bytes_);
    buffer_->open(QIODevice::ReadOnly);
    return start(buffer_.get());
}

Result ImageDecoder::start(QIODevice* device)
{
    ready_ = false;
    frame_ = QImage();
    width_ = height_ = 0;
    reader_.setDevice(device);
    // The content decides, as a file named ".png" may hold a JPEG.
    reader_.setDecideFormatFromContent(true);
    reader_.setAutoTransform(false);
    if (!reader_.canRead() || isVectorFormat(reader_.format()))
        return fail(UnknownFormat, reader_.errorString());
    // The first frame only (animations, multi-page files).
    if (reader_.imageCount() > 1)
        reader_.jumpToImage(0);
    // A format that cannot tell its size before its pixels are decoded is
    // refused: its decoder takes the memory of whatever size the data claim
    // (gigabytes for a file of a hundred bytes) before the size can be
    // checked against the largest the program handles.
    const QSize size = reader_.size();
    if (!size.isValid())
        return fail(UnknownFormat, QStringLiteral("the size is not told before the pixels"));
    if (size.width() < 1 || size.height() < 1 || static_cast<uint32_t>(size.width()) > MaxSide
        || static_cast<uint32_t>(size.height()) > MaxSide) {
        return fail(SizeRefused, QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()));
    }
    width_ = static_cast<uint32_t>(size.width());
    height_ = static_cast<uint32_t>(size.height());
    ready_ = true;
    return Ok;
}

Result ImageDecoder::readFrame()
{
    if (!frame_.isNull())
        return Ok;
    QImage image;
    if (!reader_.read(&image) || image.isNull()) {
        const auto error = reader_.error();
        return fail(error == QImageReader::UnsupportedFormatError ? UnknownFormat : DecodeFailed,
                    reader_.errorString());
    }
    // A header may promise one size and the data give another.
    if (width_ != 0 && (static_cast<uint32_t>(image.width()) != width_ || static_cast<uint32_t>(image.height()) != height_))
        return fail(DecodeFailed, QStringLiteral("the frame size differs from the header"));
    if (image.width() < 1 || image.height() < 1 || static_cast<uint32_t>(image.width()) > MaxSide
        || static_cast<uint32_t>(image.height()) > MaxSide)
        return fail(SizeRefused, QStringLiteral("%1 x %2").arg(image.width()).arg(image.height()));
    frame_ = std::move(image);
    return Ok;
}

Result ImageDecoder::copyRgba(uint8_t* destination, size_t pitch, size_t size)
{
    if (!ready_)
        return fail(InvalidArgument, QString());
    const size_t rowBytes = size_t(width_) * 4;
    if (destination == nullptr || pitch < rowBytes || size < pitch * (height_ - 1) + rowBytes)
        return fail(InvalidArgument, QString());
    const Result read = readFrame();
    if (read != Ok)
        return read;
    const QImage rgba = frame_.convertToFormat(QImage::Format_RGBA8888);
    if (rgba.isNull())
        return fail(DecodeFailed, QStringLiteral("out of memory while converting"));
    for (uint32_t y = 0; y < height_; ++y)
        std::memcpy(destination + size_t(y) * pitch, rgba.constScanLine(static_cast<int>(y)), rowBytes);
    return Ok;
}

Result ImageDecoder::readPremultiplied(QImage& image)
{
    if (!ready_)
        return fail(InvalidArgument, QString());
    const Result read = readFrame();
    if (read != Ok)
        return read;
    image = frame_.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return fail(DecodeFailed, QStringLiteral("out of memory while converting"));
    return Ok;
}

} // namespace Platform::Imaging
