#include "media/ResourceConvert.h"

#include "media/ConstantBufferCommon.h"
#include "media/ImageBuffer.h"
#include "media/RenderBuffer.h"
#include "media/UploadTextures.h"
#include "media/YUVformat.h"
#include "platform/codec/Yuy2ToHalf.h"
#include "platform/gpu/Types.h"
#include "platform/gpu/Context.h"
#include "shader/ShaderList.h"
#include "system/Exception.h"

#include <algorithm>

namespace Format = Platform::Gpu::Format;

namespace Media {

namespace {

constexpr const char* Place = "Media::ResourceConvert::convert";
// One texel of the packed YUY2 target: Y0 Cb Y1 Cr.
constexpr uint32_t YuyvTexelBytes = 4;

[[noreturn]] void unsupported(uint32_t from, uint32_t to)
{
    throw System::Exception::messageFormat(Place, "unsupported convert format.", L"DXGI format %d -> %d", int(from),
                                           int(to));
}

Shader::ShaderList& shaderList()
{
    Resource::ShaderResource shaders;
    if (!shaders.shaderList)
        throw System::Exception::message(Place, "shader list not available.");
    return *shaders.shaderList;
}

ConstantBufferPointer colorConstants(const YUVformat::ColorBlock& block)
{
    ConstantBufferPointer buffer;
    ConstantBufferCommon::create(buffer, &block, sizeof(block));
    return buffer;
}

// The colour block that decodes a YUY2 (or, `yc48`, a YC48) image of
// `height` lines for the choice.
const YUVformat::ColorBlock& decodeBlock(const Direct3DService& d3d, ColorSpaceChoice choice, uint32_t height,
                                         bool yc48)
{
    const YUVformat::ColorTable& table = d3d.yuvFormat.yuvToRgb;
    if (table.empty())
        throw System::Exception::message(Place, "no yuv color setting");
    const YUVformat::ColorValues& entry =
        table.entries[YUVformat::chooseEntry(table, choice.colorSpace, int32_t(height))];
    return yc48 ? entry.yc48 : (choice.fullRange != 0 ? entry.full : entry.limited);
}

// Draws the frame through `shader` (the RGB-to-YUV conversion or its
// packed YUY2 variant) into `target` with the colour block bound as pixel
// constant buffer 0.
void encode(RenderBuffer& source, Media::PixelShader& shader, RenderBuffer& target,
            const YUVformat::ColorBlock& block)
{
    ConstantBufferPointer constants = colorConstants(block);
    Platform::Gpu::Context& context = *source.Direct3D->context;
    context.setConstantBuffer(Platform::Gpu::ShaderStage::Pixel, 0, constants);
    shader.drawViewToRenderBuffer(target, source.createShaderResourceView());
    context.setConstantBuffer(Platform::Gpu::ShaderStage::Pixel, 0, nullptr);
}

} // namespace

void ResourceConvert::convert(const ImageBuffer& image, ResourceBuffer& target, ColorSpaceChoice choice)
{
    // YUY2 rows are decoded on the CPU (see decodeYuy2OnCpu), or go up as
    // they are, one RGBA8 texel per pair of pixels, for a pass to unpack.
    const bool yuy2 = image.format == Format::YUY2;
    uint32_t sourceFormat = yuy2 ? Format::G8R8_G8B8_UNORM : image.format;
    // Refused before the target is touched, so that it keeps its image.
    if (target.format != Format::R16G16B16A16_FLOAT)
        unsupported(sourceFormat, target.format);
    uint32_t shader;
    switch (sourceFormat) {
    case Format::R16G16B16A16_FLOAT:
    case Format::R16G16B16A16_UNORM: shader = Shader::Copy; break;
    case Format::R8G8B8A8_UNORM:
    case Format::B8G8R8A8_UNORM: shader = Shader::Premultiply; break;
    case Format::B8G8R8X8_UNORM: shader = Shader::Opaque; break;
    case Format::G8R8_G8B8_UNORM: shader = Shader::Yuy2ToRgb; break;
    case Format::R16G16B16A16_SNORM: shader = Shader::YuvToRgb; break;
    default: unsupported(sourceFormat, target.format);
    }
    // Both decodings read every row's pairs whole, an odd width's last one too.
    if (yuy2 && uint64_t(image.pitch) < (uint64_t(image.width) + 1) / 2 * 4)
        throw System::Exception::messageFormat(Place, "image size not supported.", L"width = %u, pitch = %u",
                                               image.width, image.pitch);
    Shader::ShaderList& list = shaderList();

    uint32_t width = std::min(image.width, ResourceBuffer::MaxSide);
    uint32_t height = std::min(image.height, ResourceBuffer::MaxSide);
    if (target.width != width || target.height != height || !target.texture) {
        target.releaseResource();
        target.width = width;
        target.height = height;
        target.createTexture2D();
    }
    Direct3DService& d3d = *target.Direct3D;
    if (yuy2 && d3d.decodeYuy2OnCpu) {
        const YUVformat::ColorBlock& block = decodeBlock(d3d, choice, height, false);
        target.ownTexture();
        Platform::Gpu::Result result =
            d3d.context->writeSubresource(target.texture, [&](uint8_t* rows, uint32_t pitch) {
                Platform::Codec::Yuy2ToHalf::decode(image.data(), image.pitch, width, height, block.transform,
                                                    block.offset, reinterpret_cast<uint16_t*>(rows), pitch);
            });
        if (Platform::Gpu::failed(result))
            throw System::Exception::hresultError("Direct3D.context->WriteSubresource", Place, result,
                                                  Platform::Gpu::resultText(result));
        return;
    }
    // An odd width's last pair holds one pixel; the row's padding fills the
    // rest of its texel.
    const uint32_t uploadWidth = yuy2 ? (image.width + 1) / 2 : image.width;
    const uint32_t uploadFormat = yuy2 ? uint32_t(Format::R8G8B8A8_UNORM) : image.format;
    ResourceBuffer& source =
        d3d.uploadTextures().upload(uploadWidth, image.height, uploadFormat, image.data(), image.pitch);
    if (shader != Shader::YuvToRgb && shader != Shader::Yuy2ToRgb) {
        list.pixelShaders[shader].drawTexture(target, source);
        return;
    }
    const YUVformat::ColorBlock& block = decodeBlock(d3d, choice, height, sourceFormat == Format::R16G16B16A16_SNORM);
    list.pixelShaders[shader].drawTextureWithConstants(target, source, colorConstants(block));
}

std::shared_ptr<ImageBuffer> ResourceConvert::convert(RenderBuffer& source, uint32_t format)
{
    return beginConvert(source, format).finish();
}

PendingReadBack ResourceConvert::beginConvert(RenderBuffer& source, uint32_t format)
{
    if (source.format != Format::R16G16B16A16_FLOAT ||
        (format != Format::YUY2 && format != Format::R16G16B16A16_SNORM))
        unsupported(source.format, format);
    Direct3DService& d3d = *source.Direct3D;
    const YUVformat::ColorTable& table = d3d.yuvFormat.rgbToYuv;
    if (table.empty())
        throw System::Exception::message(Place, "no yuv color setting");
    // Read at every read-back, so that a change in the settings applies to
    // the next frame.
    const Direct3DService::OutputYuv output = d3d.getOutputYuv();
    int32_t number = findYuvColorSpace(output.colorSpace);
    const YUVformat::ColorValues& entry = table.entries[YUVformat::chooseEntry(table, number, source.height)];
    Shader::ShaderList& list = shaderList();

    if (format == Format::R16G16B16A16_SNORM) {
        RenderBuffer& yc48 = source.conversionTarget(Format::R16G16B16A16_SNORM, source.width, source.height);
        encode(source, list.pixelShaders[Shader::RgbToYuv], yc48, entry.yc48);
        return yc48.beginReadBack();
    }

    // Two pixels to a texel, so that the rows come back as YUY2 already.
    const int32_t texels = (source.width + 1) / 2;
    RenderBuffer& packed = source.conversionTarget(Format::R8G8B8A8_UNORM, texels, source.height);
    encode(source, list.rgbToYuy2, packed, output.colorRange != 0 ? entry.full : entry.limited);
    return packed.beginReadBack(Format::YUY2, uint32_t(source.width), uint32_t(texels) * YuyvTexelBytes);
}

} // namespace Media
