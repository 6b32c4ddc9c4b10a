#pragma once

#include <QImage>

#include <cstddef>
#include <cstdint>

// Drawing into a GPU image paints a picture in memory first and hands its
// rows over in the image's own pixel format. These helpers choose the picture
// format for a GPU format (numbers as the DXGI format list gives them) and
// convert the painted rows.
namespace Platform::Draw2D {

// The picture format that drawing for `dxgiFormat` paints on, or
// QImage::Format_Invalid when such images cannot be drawn on.
QImage::Format surfaceImageFormat(uint32_t dxgiFormat);

// Bytes of one pixel of a GPU format that surfaceImageFormat accepts, else 0.
size_t surfaceBytesPerPixel(uint32_t dxgiFormat);

// Whether the painted rows differ from the GPU format's rows (else they can
// be handed over as they are).
bool surfaceNeedsConversion(uint32_t dxgiFormat);

// Writes the picture's pixels as rows of `dxgiFormat` (premultiplied), each
// `pitch` bytes apart. Returns false, writing nothing, when the picture is not
// in surfaceImageFormat(dxgiFormat) or the pitch is too small.
bool convertSurface(const QImage& image, uint32_t dxgiFormat, uint8_t* destination, size_t pitch);

// The reverse, for pictures that start from a GPU image's content.
bool loadSurface(QImage& image, uint32_t dxgiFormat, const uint8_t* source, size_t pitch);

// IEEE half-float helpers (round to nearest even).
uint16_t floatToHalf(float value);
float halfToFloat(uint16_t half);

} // namespace Platform::Draw2D
