#pragma once

#include "media/YUVformat.h"
#include "system/Config.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <mutex>
#include <string>

namespace Platform::Gpu {
class Device;
class Context;
class View;
class BlendState;
class RasterizerState;
class SamplerState;
} // namespace Platform::Gpu

namespace Media {

class RenderBuffer;
class ResourceBuffer;
class VertexBufferCommon;
class VertexShader;
class PixelShader;
class ComputeShader;
class UploadTextures;

struct SampleDesc {
    uint32_t count = 1;
    uint32_t quality = 0;
};

// Values the service takes when no settings service runs (tests, tools):
// the shipped defaults of system.conf [Config].
struct Direct3DSettings {
    uint32_t pixelFormat = 10;   // DXGI_FORMAT_R16G16B16A16_FLOAT
    uint32_t maskFormat = 65;    // DXGI_FORMAT_A8_UNORM
    int32_t shadowBufferSize = 2048;
    std::string device;          // empty: the best device; "software": the CPU device
    // system.conf text holding the sections "YUV2RGB" and "RGB2YUV".
    std::string colorSettings = YUVformat::defaultSettings();
};

// The one GPU device of the program with its immediate context, the GPU-wide
// formats and the cache of the pipeline state bound last. A counted
// singleton (System::Singleton<Media::Direct3DService>).
class Direct3DService {
public:
    static Direct3DService* Get();

    // Reads system.conf [Config] through the settings service and the
    // "Direct3D" section of the global settings file when they exist; with
    // no settings service, the defaults of Direct3DSettings.
    Direct3DService();
    explicit Direct3DService(const Direct3DSettings& settings);
    ~Direct3DService();

    Direct3DService(const Direct3DService&) = delete;
    Direct3DService& operator=(const Direct3DService&) = delete;

    void setRenderTarget(RenderBuffer& buffer);
    void setRenderTargetResource(ResourceBuffer& buffer);
    void setRenderTargetAndUnorderedAccessViews(RenderBuffer& buffer, uint32_t count,
                                                const std::shared_ptr<Platform::Gpu::View>* views);
    void setComputeUnorderedAccessView(uint32_t slot, ResourceBuffer& buffer);
    void drawVertexBuffer(VertexBufferCommon& buffer);
    // Three vertices of 28 bytes: x, y, z and four further floats.
    void drawTriangle(const float vertices[21]);

    // Forgets what was bound, for code that binds behind the service's back.
    void clearBoundState();
    // Binds the vertex shader (with its input layout) and the pixel shader
    // of a draw, each only when another is bound.
    void bindShaders(const VertexShader& vertex, const PixelShader& pixel);

    std::shared_ptr<Platform::Gpu::Device> device;
    Platform::Gpu::Context* context = nullptr; // the immediate context
    uint32_t pixelFormat = 10;
    uint32_t maskFormat = 65;
    SampleDesc sampleDesc;
    int32_t shadowBufferSize = 0;

    // The "Direct3D" section of the global settings file.
    System::Config::Section direct3DSection{"Direct3D"};
    int multiSampleCount = 8;
    int maxAnisotropy = 16;
    int highDpiMode = 1;

    // The YUV colour space ("" = chosen by the frame's height) and range
    // (0 limited, 1 full) of exported frames. The settings dialog sets them
    // on the main thread and every read-back reads them on a render thread.
    struct OutputYuv {
        std::wstring colorSpace;
        int colorRange = 0;
    };
    OutputYuv getOutputYuv() const;
    void setOutputYuv(OutputYuv value);

    // Bound-state cache, compared by identity. Owned by the thread that is
    // issuing GPU work through the immediate context; the context admits one
    // such thread at a time (checked in debug builds), so the cache needs
    // no lock of its own.
    const VertexShader* currentVertexShader = nullptr;
    const PixelShader* currentPixelShader = nullptr;
    const ComputeShader* currentComputeShader = nullptr;
    const Platform::Gpu::BlendState* currentBlendState = nullptr;
    const Platform::Gpu::RasterizerState* currentRasterizerState = nullptr;
    const Platform::Gpu::SamplerState* currentSampler0 = nullptr;

    bool rasterizerOrderedViews = false;
    // YUY2 frames are decoded into the pixel format on the CPU and copied
    // up, instead of converted by a pass: on a software device a full-frame
    // pass costs several times that loop. Set at start-up.
    bool decodeYuy2OnCpu = false;

    // The YUV colour spaces, built once at construction.
    YUVformat yuvFormat;

    // The kept textures CPU images are uploaded through; same owner thread
    // as the bound-state cache.
    UploadTextures& uploadTextures() { return *uploadTextures_; }

private:
    void start(const Direct3DSettings& settings, bool loadSection);

    // Guards the two values below. The settings file binds them directly:
    // it is read before the render workers start and written after they stop.
    mutable std::mutex outputYuvMutex_;
    std::wstring outputYuvColorSpace;
    int outputYuvColorRange = 0;

    System::Config::Int multiSampleCountParameter{direct3DSection, "MultiSampleCount", &multiSampleCount, 8};
    System::Config::Int maxAnisotropyParameter{direct3DSection, "MaxAnisotropy", &maxAnisotropy, 16};
    System::Config::Int highDpiModeParameter{direct3DSection, "HighDpiMode", &highDpiMode, 1};
    System::Config::String outputYuvColorSpaceParameter{direct3DSection, "OutputYUVColorSpace",
                                                        &outputYuvColorSpace, L""};
    System::Config::Int outputYuvColorRangeParameter{direct3DSection, "OutputYUVColorRange", &outputYuvColorRange, 0};
    // Made when the section was loaded from the settings file.
    std::optional<System::Config::SectionBinding> sectionBinding_;
    // Made once the device runs; released before it.
    std::unique_ptr<UploadTextures> uploadTextures_;
};

// Mix-in of the classes that draw: the service, taken when the object is made.
struct Direct3DInstance {
    Direct3DService* Direct3D = Direct3DService::Get();
};

} // namespace Media
