/*
 * Maps DXGI format numbers to Vulkan formats and converts rows of pixels between the program's
 * layout and the device's. Images and vertex attributes have separate lookups, so a format known
 * to one may be unknown to the other. The emulation value of an image format picks the conversion
 * in toBacking and fromBacking, whose byte orders must stay matched. No state is kept: the table
 * is constant, and the converters write only to the caller's target.
 */
#include "platform/gpu/Internal.h"

#include <cstring>

namespace Platform::Gpu {

namespace {

// The two byte counts may differ only for an emulation with its own case in the converters,
// because their default case copies bytesPerPixel for both sides. An A8 row of 100 pixels takes
// 100 bytes in the program and 400 on the device.
const FormatInfo formats[] = {
    {Format::R32G32B32A32_FLOAT, VK_FORMAT_R32G32B32A32_SFLOAT, 16, 16, Emulation::None},
    {Format::R32G32B32A32_UINT, VK_FORMAT_R32G32B32A32_UINT, 16, 16, Emulation::None},
    {Format::R32G32B32A32_SINT, VK_FORMAT_R32G32B32A32_SINT, 16, 16, Emulation::None},
    {Format::R16G16B16A16_FLOAT, VK_FORMAT_R16G16B16A16_SFLOAT, 8, 8, Emulation::None},
    {Format::R16G16B16A16_UNORM, VK_FORMAT_R16G16B16A16_UNORM, 8, 8, Emulation::None},
    {Format::R16G16B16A16_SNORM, VK_FORMAT_R16G16B16A16_SNORM, 8, 8, Emulation::None},
    {Format::R32G32_FLOAT, VK_FORMAT_R32G32_SFLOAT, 8, 8, Emulation::None},
    {Format::R32G32_UINT, VK_FORMAT_R32G32_UINT, 8, 8, Emulation::None},
    {Format::R32G32_SINT, VK_FORMAT_R32G32_SINT, 8, 8, Emulation::None},
    {Format::R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM, 4, 4, Emulation::None},
    {Format::R32_FLOAT, VK_FORMAT_R32_SFLOAT, 4, 4, Emulation::None},
    {Format::R32_UINT, VK_FORMAT_R32_UINT, 4, 4, Emulation::None},
    {Format::R32_SINT, VK_FORMAT_R32_SINT, 4, 4, Emulation::None},
    {Format::R8_UNORM, VK_FORMAT_R8_UNORM, 1, 1, Emulation::None},
    // Alpha-only images keep their alpha in the fourth byte of an RGBA8
    // texel, so that blending, render targets and storage behave as
    // Direct3D's A8 without rewriting shaders; shader views read (0,0,0,a).
    {Format::A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM, 1, 4, Emulation::A8},
    // Packed 4:2:2 pairs are unpacked on upload into one (Cb, Y, Cr, 1)
    // texel per pixel, which is what the Direct3D texel of this format reads.
    {Format::G8R8_G8B8_UNORM, VK_FORMAT_R8G8B8A8_UNORM, 2, 4, Emulation::G8R8G8B8},
    {Format::B8G8R8A8_UNORM, VK_FORMAT_B8G8R8A8_UNORM, 4, 4, Emulation::None},
    // The unused byte stays in the alpha of BGRA8 and shader views read 1.
    {Format::B8G8R8X8_UNORM, VK_FORMAT_B8G8R8A8_UNORM, 4, 4, Emulation::Bgrx},
};

} // namespace

// Null means the format has no image form here. Otherwise the pointer leads into the constant
// table, so it stays valid and is not the caller's to free.
const FormatInfo* formatInfo(uint32_t dxgi)
{
    for (const auto& info : formats)
        if (info.dxgi == dxgi)
            return &info;
    return nullptr;
}

// The three-component 32-bit formats appear only in this list, while R8_UNORM and the 16-bit
// formats, which images have, end as VK_FORMAT_UNDEFINED.
VkFormat vertexFormat(uint32_t dxgi)
{
    switch (dxgi) {
    case Format::R32G32B32A32_FLOAT: return VK_FORMAT_R32G32B32A32_SFLOAT;
    case Format::R32G32B32A32_UINT: return VK_FORMAT_R32G32B32A32_UINT;
    case Format::R32G32B32A32_SINT: return VK_FORMAT_R32G32B32A32_SINT;
    case Format::R32G32B32_FLOAT: return VK_FORMAT_R32G32B32_SFLOAT;
    case Format::R32G32B32_UINT: return VK_FORMAT_R32G32B32_UINT;
    case Format::R32G32B32_SINT: return VK_FORMAT_R32G32B32_SINT;
    case Format::R32G32_FLOAT: return VK_FORMAT_R32G32_SFLOAT;
    case Format::R32G32_UINT: return VK_FORMAT_R32G32_UINT;
    case Format::R32G32_SINT: return VK_FORMAT_R32G32_SINT;
    case Format::R32_FLOAT: return VK_FORMAT_R32_SFLOAT;
    case Format::R32_UINT: return VK_FORMAT_R32_UINT;
    case Format::R32_SINT: return VK_FORMAT_R32_SINT;
    case Format::R8G8B8A8_UNORM: return VK_FORMAT_R8G8B8A8_UNORM;
    case Format::B8G8R8A8_UNORM: return VK_FORMAT_B8G8R8A8_UNORM;
    default: return VK_FORMAT_UNDEFINED;
    }
}

void toBacking(const FormatInfo& info, const uint8_t* source, uint32_t sourcePitch, uint8_t* target,
               uint32_t targetPitch, uint32_t width, uint32_t height)
{
    for (uint32_t y = 0; y < height; ++y) {
        // Widened before multiplying: row 65536 at a pitch of 65536 bytes would wrap to offset 0
        // in 32 bits.
        const uint8_t* in = source + size_t(y) * sourcePitch;
        uint8_t* out = target + size_t(y) * targetPitch;
        switch (info.emulation) {
        case Emulation::A8:
            for (uint32_t x = 0; x < width; ++x) {
                out[x * 4 + 0] = out[x * 4 + 1] = out[x * 4 + 2] = 0;
                out[x * 4 + 3] = in[x];
            }
            break;
        case Emulation::G8R8G8B8:
            // Each 4-byte group G0 R G1 B gives the texels (R, G0, B) and (R, G1, B).
            for (uint32_t x = 0; x < width; ++x) {
                // Pixels 2 and 3 share the group at byte 4. The last pixel of an odd width still
                // reads its whole group, so a source row of width 3 must hold 8 bytes.
                const uint8_t* pair = in + (x / 2) * 4;
                out[x * 4 + 0] = pair[1];
                out[x * 4 + 1] = (x & 1) ? pair[2] : pair[0];
                out[x * 4 + 2] = pair[3];
                out[x * 4 + 3] = 255;
            }
            break;
        default:
            // Serves None and Bgrx, whose texels have the same size on both sides; the pitches may
            // still differ, hence a copy per row.
            std::memcpy(out, in, size_t(width) * info.bytesPerPixel);
            break;
        }
    }
}

void fromBacking(const FormatInfo& info, const uint8_t* source, uint32_t sourcePitch, uint8_t* target,
                 uint32_t targetPitch, uint32_t width, uint32_t height)
{
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* in = source + size_t(y) * sourcePitch;
        uint8_t* out = target + size_t(y) * targetPitch;
        switch (info.emulation) {
        case Emulation::A8:
            for (uint32_t x = 0; x < width; ++x)
                out[x] = in[x * 4 + 3];
            break;
        case Emulation::G8R8G8B8:
            // One step packs two texels into one group, and an odd width still writes a whole last
            // group: 8 target bytes for width 3.
            for (uint32_t x = 0; x + 1 < width + 1; x += 2) {
                uint8_t* pair = out + (x / 2) * 4;
                pair[0] = in[x * 4 + 1];
                pair[1] = in[x * 4 + 0];
                // The second texel's G is its byte 1, so byte 5 from the first. Without a second
                // texel the first one's G is repeated instead of reading past the row.
                pair[2] = x + 1 < width ? in[x * 4 + 5] : in[x * 4 + 1];
                // R and B come from the first texel alone; those of the second are dropped, so
                // texels that differ there do not survive a round trip.
                pair[3] = in[x * 4 + 2];
            }
            break;
        default:
            std::memcpy(out, in, size_t(width) * info.bytesPerPixel);
            break;
        }
    }
}

} // namespace Platform::Gpu
