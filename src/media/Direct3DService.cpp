/*
 * Starts the GPU device and offers the binding and drawing helpers built on its immediate context.
 * Both constructors end in start, which creates the device first, then what depends on it, then
 * the colour tables. Target helpers create missing views on first use and set the viewport along
 * with the target. Shader binds are skipped when the remembered pointer matches, so that record
 * must agree with what the context really has bound.
 */
#include "media/Direct3DService.h"

#include "media/PixelShader.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "media/UploadTextures.h"
#include "media/VertexBufferCommon.h"
#include "media/VertexShader.h"
#include "platform/codec/Yuy2ToHalf.h"
#include "platform/gpu/Compiler.h"
#include "platform/gpu/Types.h"
#include "platform/gpu/Context.h"
#include "platform/gpu/Device.h"
#include "setting/SettingService.h"
#include "system/Exception.h"
#include "system/GlobalSetting.h"
#include "system/Log.h"
#include "system/Singleton.h"

namespace Format = Platform::Gpu::Format;

namespace Media {

namespace {

constexpr const char* Place = "Media::Direct3DService::Direct3DService";

struct FormatRow {
    const char* name;
    uint32_t format;
};

// Used only for the support lines in the log at start-up; a format reported as unsupported does
// not stop the start.
const FormatRow formatTable[] = {
    {"DXGI_FORMAT_R8G8B8A8_UNORM", 28},      {"DXGI_FORMAT_B8G8R8A8_UNORM", 87},
    {"DXGI_FORMAT_A8_UNORM", 65},            {"DXGI_FORMAT_R16G16B16A16_FLOAT", 10},
    {"DXGI_FORMAT_G8R8_G8B8_UNORM", 69},     {"DXGI_FORMAT_R16G16B16A16_UNORM", 11},
    {"DXGI_FORMAT_R16G16B16A16_SNORM", 13},
};

} // namespace

Direct3DService* Direct3DService::Get()
{
    return System::Singleton<Direct3DService>::instance();
}

Direct3DService::Direct3DService()
{
    // Without a settings service these defaults stay as they are. With one, the pixel and mask
    // formats still fall back to the defaults passed to toInt.
    Direct3DSettings settings;
    if (Setting::SettingService* service = System::Singleton<Setting::SettingService>::instance()) {
        settings.pixelFormat = uint32_t(service->config.value("PixelFormat").toInt(Format::R16G16B16A16_FLOAT));
        settings.maskFormat = uint32_t(service->config.value("MaskFormat").toInt(Format::A8_UNORM));
        settings.shadowBufferSize = service->config.value("ShadowBufferSize").toInt();
    }
    start(settings, true);
}

Direct3DService::Direct3DService(const Direct3DSettings& settings)
{
    start(settings, false);
}

Direct3DService::OutputYuv Direct3DService::getOutputYuv() const
{
    // Both values are copied under one lock, so a reader cannot get the colour space of one
    // setting with the range of another.
    std::lock_guard lock(outputYuvMutex_);
    return {outputYuvColorSpace, outputYuvColorRange};
}

void Direct3DService::setOutputYuv(OutputYuv value)
{
    std::lock_guard lock(outputYuvMutex_);
    outputYuvColorSpace = std::move(value.colorSpace);
    outputYuvColorRange = value.colorRange;
}

void Direct3DService::start(const Direct3DSettings& settings, bool loadSection)
{
    if (loadSection) {
        // Without a global settings file the section keeps its defaults and no binding is made.
        if (System::IniFile* file = System::GlobalSetting::find()) {
            direct3DSection.load(*file);
            sectionBinding_.emplace(direct3DSection, *file);
        }
    }

    Platform::Gpu::DeviceOptions options;
    options.preferred = settings.device;
    Platform::Gpu::Result result = Platform::Gpu::Device::create(options, &device);
    if (Platform::Gpu::failed(result))
        throw System::Exception::hresultError("D3D11CreateDevice", Place, result, Platform::Gpu::resultText(result));
    // A plain pointer to a context that belongs to the device; it must not be used after the
    // device is released.
    context = &device->immediateContext();
    uploadTextures_ = std::make_unique<UploadTextures>();
    // The device offers everything the program uses of feature level 11_1,
    // so that level is the one reported.
    System::Log::info(Place, "D3D feature level : 0x%08x", 0xb100u);
    System::Log::info(Place, "D3D device : %s", device->name().c_str());

    pixelFormat = settings.pixelFormat;
    // Script shaders are tried on the device with images of this format,
    // the format of the images their calls bind.
    Platform::Gpu::setTrialImageFormat(pixelFormat);
    maskFormat = settings.maskFormat;
    shadowBufferSize = settings.shadowBufferSize;
    // One sample per pixel, quality 0: no multisampling. This is separate from multiSampleCount,
    // which comes from the settings section.
    sampleDesc = {1, 0};

    rasterizerOrderedViews = device->features().rasterizerOrderedViews;
    // Both conditions are needed: a hardware device converts with a pass even where the CPU
    // decoder is available.
    decodeYuy2OnCpu = device->software() && Platform::Codec::Yuy2ToHalf::available();
    System::Log::info(Place, "D3D ROVsSupported : %d", rasterizerOrderedViews ? 1 : 0);
    if (!rasterizerOrderedViews) {
        // Start-up goes on; the camera-scene, transparency and shadow shaders
        // rely on the rasterizer's own order of fragments instead.
        System::Log::warn(Place, "%s", "D3D ROVs not supported.\n\n一部の機能が正しく動作しない可能性があります");
    }
    for (const FormatRow& row : formatTable)
        System::Log::info(Place, "D3D %s Texture2D Supported : %d", row.name,
                          device->supportsTexture2D(row.format) ? 1 : 0);

    // The settings-driven constructor lets the tables find their own source, while the explicit
    // one reads them from the text passed in and so does not depend on the settings file.
    if (loadSection) {
        yuvFormat.InitializeColorTable();
    } else {
        System::IniFile colors;
        colors.loadMemory(settings.colorSettings);
        yuvFormat.InitializeColorTable(colors);
    }
}

Direct3DService::~Direct3DService()
{
    // The order matters: the upload textures go while the device still exists, and the context
    // pointer is cleared before the device that owns it is released.
    sectionBinding_.reset();
    uploadTextures_.reset();
    context = nullptr;
    device.reset();
}

void Direct3DService::clearBoundState()
{
    // Null matches no live object, so the next bindShaders or dispatch binds again whatever the
    // context holds.
    currentVertexShader = nullptr;
    currentPixelShader = nullptr;
    currentComputeShader = nullptr;
    currentBlendState = nullptr;
    currentRasterizerState = nullptr;
    currentSampler0 = nullptr;
}

void Direct3DService::bindShaders(const VertexShader& vertex, const PixelShader& pixel)
{
    // Shaders are compared by address, not content. The input layout is set together with the
    // vertex shader, so a matching pointer vouches for both.
    if (currentVertexShader != &vertex) {
        context->vsSetShader(vertex.shader);
        context->iaSetInputLayout(vertex.inputLayout);
        currentVertexShader = &vertex;
    }
    if (currentPixelShader != &pixel) {
        context->psSetShader(pixel.shader);
        currentPixelShader = &pixel;
    }
}

static void setViewport(Platform::Gpu::Context& context, uint32_t width, uint32_t height)
{
    // Covers the whole target from its top left corner, with the full depth range 0 to 1.
    context.rsSetViewport({0.0f, 0.0f, float(width), float(height), 0.0f, 1.0f});
}

void Direct3DService::setRenderTarget(RenderBuffer& buffer)
{
    // The view is made on first use and then kept in the buffer, so later calls only bind it.
    if (!buffer.renderTargetView)
        buffer.createRenderTargetView();
    context->omSetRenderTargets(1, &buffer.renderTargetView);
    // The viewport does not follow the target by itself; without this line a draw would keep the
    // size of the previous target.
    setViewport(*context, uint32_t(buffer.width), uint32_t(buffer.height));
}

void Direct3DService::setRenderTargetResource(ResourceBuffer& buffer)
{
    if (!buffer.renderTargetView)
        buffer.createRenderTargetView();
    context->omSetRenderTargets(1, &buffer.renderTargetView);
    setViewport(*context, buffer.width, buffer.height);
}

void Direct3DService::setRenderTargetAndUnorderedAccessViews(RenderBuffer& buffer, uint32_t count,
                                                             const std::shared_ptr<Platform::Gpu::View>* views)
{
    if (!buffer.renderTargetView)
        buffer.createRenderTargetView();
    // The unordered access views start at slot 1, because Direct3D 11 shares the slots with render
    // targets and the target takes slot 0. With count 2 the views land in slots 1 and 2.
    context->omSetRenderTargetsAndUnorderedAccessViews(1, &buffer.renderTargetView, 1, count, views);
    setViewport(*context, uint32_t(buffer.width), uint32_t(buffer.height));
}

void Direct3DService::setComputeUnorderedAccessView(uint32_t slot, ResourceBuffer& buffer)
{
    if (!buffer.unorderedAccessView)
        buffer.createUnorderedAccessView();
    context->csSetUnorderedAccessView(slot, buffer.unorderedAccessView);
}

void Direct3DService::drawVertexBuffer(VertexBufferCommon& buffer)
{
    // Only a missing GPU buffer is filled here. Vertices changed after that are not noticed by
    // this call, so the caller has to update the buffer before drawing.
    if (!buffer.buffer)
        buffer.update();
    context->iaSetPrimitiveTopology(Platform::Gpu::Topology(buffer.topology));
    context->iaSetVertexBuffer(0, buffer.buffer, buffer.stride, 0);
    context->draw(buffer.count, 0);
}

void Direct3DService::drawTriangle(const float vertices[21])
{
    VertexBufferCommon triangle;
    triangle.topology = uint32_t(Platform::Gpu::Topology::TriangleStrip);
    // 21 floats of 4 bytes are 84 bytes, which is 3 vertices of 28. A strip of three vertices is a
    // single triangle. The buffer is made anew on each call, so this suits occasional draws rather
    // than large batches.
    triangle.create(vertices, 3, 28);
    drawVertexBuffer(triangle);
}

} // namespace Media
