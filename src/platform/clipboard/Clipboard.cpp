/*
 * Moves text and bitmaps between the program and Qt's clipboard. Each operation first asks for the
 * clipboard and gives up when there is no GUI application. Text is converted between wide strings
 * and QString. A bitmap is checked against its own header, decoded into an image and also wrapped
 * as a BMP file, and both forms are offered together in one set of MIME data.
 */
#include "platform/clipboard/Clipboard.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QString>

#include <cstring>
#include <memory>

namespace Platform::Clipboard {
namespace {

QClipboard* clipboard()
{
    // The cast also fails for a plain QCoreApplication, which has no clipboard, as well as for no
    // application at all.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return nullptr;
    return QGuiApplication::clipboard();
}

uint32_t read32(const uint8_t* p)
{
    // Assembles the value byte by byte in little-endian order, so the pointer needs no alignment.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void write32(uint8_t* p, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}

} // namespace

const char* resultText(int32_t result)
{
    switch (result) {
    case Ok: return "no error";
    case NoApplication: return "there is no clipboard without the GUI application";
    case NoText: return "the clipboard holds no text";
    case InvalidBitmap: return "the bitmap is not valid";
    default: return "unknown clipboard error";
    }
}

bool isAvailable()
{
    return clipboard() != nullptr;
}

bool hasText()
{
    QClipboard* board = clipboard();
    if (board == nullptr)
        return false;
    const QMimeData* data = board->mimeData();
    return data != nullptr && data->hasText();
}

Result getText(std::wstring& text)
{
    QClipboard* board = clipboard();
    if (board == nullptr)
        return NoApplication;
    const QMimeData* data = board->mimeData();
    if (data == nullptr || !data->hasText())
        return NoText;
    // Up to the first NUL, as a C text would end.
    QString value = data->text();
    const qsizetype end = value.indexOf(QChar(u'\0'));
    if (end >= 0)
        value.truncate(end);
    text = value.toStdWString();
    return Ok;
}

Result setText(const std::wstring& text)
{
    QClipboard* board = clipboard();
    if (board == nullptr)
        return NoApplication;
    board->setText(QString::fromStdWString(text));
    return Ok;
}

Result setBitmap(const void* bitmap, size_t size)
{
    QClipboard* board = clipboard();
    if (board == nullptr)
        return NoApplication;
    const auto* bytes = static_cast<const uint8_t*>(bitmap);
    // The size test comes first so that the header reads below stay inside the caller's memory.
    if (bytes == nullptr || size < 40 || read32(bytes) != 40)
        return InvalidBitmap;
    const auto width = static_cast<int32_t>(read32(bytes + 4));
    const auto height = static_cast<int32_t>(read32(bytes + 8));
    const uint16_t bits = static_cast<uint16_t>(bytes[14] | bytes[15] << 8);
    // A negative height, which marks top-down rows, is refused, so the code below can assume
    // bottom-up order.
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384 || (bits != 24 && bits != 32))
        return InvalidBitmap;
    // Rounds the row up to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes, and 15 + 3 =
    // 18 with the low two bits cleared gives 16.
    const size_t stride = (size_t(width) * (bits / 8) + 3) & ~size_t(3);
    if (size < 40 + stride * size_t(height))
        return InvalidBitmap;

    QImage image(width, height, bits == 32 ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull())
        return InvalidBitmap;
    for (int32_t y = 0; y < height; ++y) {
        // Rows are stored bottom-up.
        const uint8_t* row = bytes + 40 + stride * size_t(height - 1 - y);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* p = row + size_t(x) * (bits / 8);
            // Pixels are stored as blue, green, red; the fourth byte of a 32-bit pixel becomes
            // alpha, and 24-bit pixels are opaque.
            out[x] = bits == 32 ? qRgba(p[2], p[1], p[0], p[3]) : qRgb(p[2], p[1], p[0]);
        }
    }

    // The same bitmap as a BMP file for programs that take the raw form.
    QByteArray file(static_cast<qsizetype>(14 + size), '\0');
    auto* header = reinterpret_cast<uint8_t*>(file.data());
    header[0] = 'B';
    header[1] = 'M';
    write32(header + 2, static_cast<uint32_t>(file.size()));
    // Offset of the pixels from the start of the file: 14 bytes of file header plus 40 of bitmap
    // header, so 54. The reserved bytes between the two fields stay zero.
    write32(header + 10, 14 + 40);
    std::memcpy(header + 14, bytes, size);

    auto data = std::make_unique<QMimeData>();
    data->setImageData(image);
    data->setData(QStringLiteral("image/bmp"), file);
    // The clipboard takes ownership of the MIME data, hence the release.
    board->setMimeData(data.release());
    return Ok;
}

} // namespace Platform::Clipboard
