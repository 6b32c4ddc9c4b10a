/*
 * Moves pixel rows between a QImage and memory laid out in one of seven DXGI formats. Both
 * directions, convertSurface and loadSurface, first let surfaceRowBytes check the picture format,
 * the pointer and the pitch, and touch no pixel when it declines. The two float formats share a
 * 16-bit unorm picture and are converted channel by channel; the other accepted formats are copied
 * row by row. Half floats go out through a table that floatToHalf fills once, and come back
 * through halfToUnorm, which clamps to 0..1.
 */
#include "platform/draw2d/SurfaceFormat.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>

namespace Platform::Draw2D {
namespace {

enum : uint32_t {
    R32G32B32A32_FLOAT = 2,
    R16G16B16A16_FLOAT = 10,
    R16G16B16A16_UNORM = 11,
    R10G10B10A2_UNORM = 24,
    R8G8B8A8_UNORM = 28,
    A8_UNORM = 65,
    B8G8R8A8_UNORM = 87,
};

// Half floats of every 16-bit unorm value: the painted 16-bit channels turn
// into the pipeline's half floats by one lookup each.
const std::array<uint16_t, 65536>& unormToHalfTable()
{
    // Filled on the first call; threads that arrive meanwhile wait for that one initialisation.
    // The 65536 entries of two bytes take 128 KiB, held on the heap.
    static const std::unique_ptr<std::array<uint16_t, 65536>> table = [] {
        auto values = std::make_unique<std::array<uint16_t, 65536>>();
        for (uint32_t i = 0; i < 65536; ++i)
            (*values)[i] = floatToHalf(static_cast<float>(i) / 65535.0f);
        return values;
    }();
    return *table;
}

uint16_t halfToUnorm(uint16_t half)
{
    const float value = halfToFloat(half);
    // Written as a negation so that NaN, which fails every comparison, also ends here as 0 and
    // never reaches lround.
    if (!(value > 0))
        return 0;
    if (value >= 1)
        return 65535;
    // Half 0x3800 is 0.5: 0.5 * 65535 = 32767.5, which lround takes away from zero to 32768.
    return static_cast<uint16_t>(std::lround(value * 65535.0f));
}

} // namespace

uint16_t floatToHalf(float value)
{
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    const uint32_t sign = (bits >> 16) & 0x8000u;
    const uint32_t magnitude = bits & 0x7fffffffu;
    // Every NaN turns into a quiet NaN with the same sign and loses its payload; infinity keeps an
    // empty mantissa.
    if (magnitude >= 0x7f800000u) // infinity or NaN
        return static_cast<uint16_t>(sign | 0x7c00u | (magnitude > 0x7f800000u ? 0x200u : 0u));
    // 0x477ff000 is 65520, midway between the largest half, 65504, and 65536. The tie already goes
    // to infinity, hence >= here.
    if (magnitude >= 0x477ff000u) // rounds beyond the largest half
        return static_cast<uint16_t>(sign | 0x7c00u);
    if (magnitude < 0x38800000u) { // subnormal half or zero
        // Below 2^-25, half of the smallest subnormal half, everything rounds to a signed zero.
        // This also keeps the shift below at 24 or less.
        if (magnitude < 0x33000000u)
            return static_cast<uint16_t>(sign);
        const uint32_t exponent = magnitude >> 23;
        const uint32_t mantissa = (magnitude & 0x7fffffu) | 0x800000u;
        // A float is mantissa * 2^(exponent - 150) and subnormal halves count in units of 2^-24,
        // so the mantissa shifts right by 126 - exponent. For 2^-24 the exponent is 103, the shift
        // 23, and 0x800000 becomes 1.
        const uint32_t shift = 126 - exponent; // 14..24
        uint32_t half = mantissa >> shift;
        const uint32_t remainder = mantissa & ((1u << shift) - 1);
        const uint32_t midpoint = 1u << (shift - 1);
        // Ties go to the even neighbour. A carry out of 0x3ff gives 0x400, which is the smallest
        // normal half, so it needs no case of its own.
        if (remainder > midpoint || (remainder == midpoint && (half & 1)))
            ++half;
        return static_cast<uint16_t>(sign | half);
    }
    // Rebiases the exponent from 127 to 15 by taking 112 off it, then drops 13 mantissa bits: 1.0f
    // is 0x3f800000, less 0x38000000 is 0x07800000, shifted 0x3c00. A rounding carry runs on into
    // the exponent as it should, and the limit above keeps it from reaching infinity.
    uint32_t half = ((magnitude - 0x38000000u) >> 13);
    const uint32_t remainder = magnitude & 0x1fffu;
    if (remainder > 0x1000u || (remainder == 0x1000u && (half & 1)))
        ++half;
    return static_cast<uint16_t>(sign | half);
}

float halfToFloat(uint16_t half)
{
    const uint32_t sign = static_cast<uint32_t>(half & 0x8000u) << 16;
    const uint32_t exponent = (half >> 10) & 0x1fu;
    const uint32_t mantissa = half & 0x3ffu;
    if (exponent == 0) {
        // Subnormals have no implicit leading bit: the value is mantissa * 2^-24, exact in a
        // float. Zero passes here too and keeps its sign.
        const float value = std::ldexp(static_cast<float>(mantissa), -24);
        return sign ? -value : value;
    }
    if (exponent == 31)
        return std::bit_cast<float>(sign | 0x7f800000u | (mantissa << 13));
    // Adds the bias difference back: 0x3c00 has exponent 15, and 15 + 112 = 127 gives 1.0f.
    return std::bit_cast<float>(sign | ((exponent + 112) << 23) | (mantissa << 13));
}

QImage::Format surfaceImageFormat(uint32_t dxgiFormat)
{
    switch (dxgiFormat) {
    // The float formats are painted in 16-bit unorm channels too, so the picture cannot hold
    // values outside 0..1 for them.
    case R32G32B32A32_FLOAT:
    case R16G16B16A16_FLOAT:
    case R16G16B16A16_UNORM: return QImage::Format_RGBA64_Premultiplied;
    case R10G10B10A2_UNORM: return QImage::Format_A2BGR30_Premultiplied;
    case R8G8B8A8_UNORM: return QImage::Format_RGBA8888_Premultiplied;
    case B8G8R8A8_UNORM: return QImage::Format_ARGB32_Premultiplied;
    case A8_UNORM: return QImage::Format_Alpha8;
    default: return QImage::Format_Invalid;
    }
}

size_t surfaceBytesPerPixel(uint32_t dxgiFormat)
{
    switch (dxgiFormat) {
    // Counts the bytes in GPU memory, not in the picture: the RGBA64 picture painted for this
    // format has 8 per pixel.
    case R32G32B32A32_FLOAT: return 16;
    case R16G16B16A16_FLOAT:
    case R16G16B16A16_UNORM: return 8;
    case R10G10B10A2_UNORM:
    case R8G8B8A8_UNORM:
    case B8G8R8A8_UNORM: return 4;
    case A8_UNORM: return 1;
    default: return 0;
    }
}

bool surfaceNeedsConversion(uint32_t dxgiFormat)
{
    return dxgiFormat == R16G16B16A16_FLOAT || dxgiFormat == R32G32B32A32_FLOAT;
}

namespace {

// The bytes of one row of the image in the format, when the image has the
// format's layout and the memory is there with room for a row per pitch.
std::optional<size_t> surfaceRowBytes(const QImage& image, uint32_t dxgiFormat, const void* memory, size_t pitch)
{
    const QImage::Format format = surfaceImageFormat(dxgiFormat);
    // A null QImage reports Format_Invalid itself, so without the first test it would match an
    // unknown GPU format.
    if (format == QImage::Format_Invalid || image.format() != format || memory == nullptr)
        return std::nullopt;
    const size_t rowBytes = static_cast<size_t>(image.width()) * surfaceBytesPerPixel(dxgiFormat);
    // Only the pitch can be checked here. The caller must provide memory for height - 1 pitches
    // plus one row.
    if (pitch < rowBytes)
        return std::nullopt;
    return rowBytes;
}

} // namespace

bool convertSurface(const QImage& image, uint32_t dxgiFormat, uint8_t* destination, size_t pitch)
{
    const std::optional<size_t> fitting = surfaceRowBytes(image, dxgiFormat, destination, pitch);
    if (!fitting)
        return false;
    const size_t rowBytes = *fitting;
    const size_t width = static_cast<size_t>(image.width());
    const int height = image.height();
    switch (dxgiFormat) {
    case R16G16B16A16_FLOAT: {
        const auto& table = unormToHalfTable();
        for (int y = 0; y < height; ++y) {
            const auto* in = reinterpret_cast<const uint16_t*>(image.constScanLine(y));
            // The caller's rows need not be aligned: values are copied in.
            uint8_t* out = destination + static_cast<size_t>(y) * pitch;
            // Four channels per pixel. Bytes between the end of a row and the next pitch are left
            // untouched.
            for (size_t i = 0; i < width * 4; ++i) {
                const uint16_t half = table[in[i]];
                std::memcpy(out + i * sizeof half, &half, sizeof half);
            }
        }
        return true;
    }
    case R32G32B32A32_FLOAT:
        for (int y = 0; y < height; ++y) {
            const auto* in = reinterpret_cast<const uint16_t*>(image.constScanLine(y));
            uint8_t* out = destination + static_cast<size_t>(y) * pitch;
            for (size_t i = 0; i < width * 4; ++i) {
                const float value = static_cast<float>(in[i]) * (1.0f / 65535.0f);
                std::memcpy(out + i * sizeof value, &value, sizeof value);
            }
        }
        return true;
    default:
        // Every other accepted format is painted in its GPU layout already.
        for (int y = 0; y < height; ++y)
            std::memcpy(destination + static_cast<size_t>(y) * pitch, image.constScanLine(y), rowBytes);
        return true;
    }
}

bool loadSurface(QImage& image, uint32_t dxgiFormat, const uint8_t* source, size_t pitch)
{
    const std::optional<size_t> fitting = surfaceRowBytes(image, dxgiFormat, source, pitch);
    if (!fitting)
        return false;
    const size_t rowBytes = *fitting;
    const size_t width = static_cast<size_t>(image.width());
    const int height = image.height();
    switch (dxgiFormat) {
    case R16G16B16A16_FLOAT:
        for (int y = 0; y < height; ++y) {
            const uint8_t* in = source + static_cast<size_t>(y) * pitch;
            // scanLine detaches a QImage that shares its pixels, so other copies of the picture
            // keep their content.
            auto* out = reinterpret_cast<uint16_t*>(image.scanLine(y));
            for (size_t i = 0; i < width * 4; ++i) {
                uint16_t half;
                std::memcpy(&half, in + i * sizeof half, sizeof half);
                out[i] = halfToUnorm(half);
            }
        }
        return true;
    case R32G32B32A32_FLOAT:
        for (int y = 0; y < height; ++y) {
            const uint8_t* in = source + static_cast<size_t>(y) * pitch;
            auto* out = reinterpret_cast<uint16_t*>(image.scanLine(y));
            for (size_t i = 0; i < width * 4; ++i) {
                float value;
                std::memcpy(&value, in + i * sizeof value, sizeof value);
                // The same clamping as in halfToUnorm: NaN and negatives become 0, and 1 or more
                // becomes 65535.
                out[i] = !(value > 0) ? 0 : value >= 1 ? 65535 : static_cast<uint16_t>(std::lround(value * 65535.0f));
            }
        }
        return true;
    default:
        // Copied row by row because the strides may differ: QImage pads the rows it allocates to 4
        // bytes, so an Alpha8 picture 5 wide has rows 8 apart, of which 5 bytes are copied.
        for (int y = 0; y < height; ++y)
            std::memcpy(image.scanLine(y), source + static_cast<size_t>(y) * pitch, rowBytes);
        return true;
    }
}

} // namespace Platform::Draw2D
