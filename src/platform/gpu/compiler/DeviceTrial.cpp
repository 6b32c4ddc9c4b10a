#include "platform/gpu/compiler/DeviceTrial.h"

#include "platform/gpu/Context.h"
#include "platform/gpu/Device.h"
#include "platform/gpu/Reflection.h"
#include "platform/gpu/Spirv.h"
#include "platform/gpu/compiler/FullScreenVertexShaders.h"

#include <cstdlib>
#include <optional>

namespace Platform::Gpu {

namespace {

// The environment variable of the software device's drawing threads.
constexpr const char* SoftwareDeviceThreads = "LP_NUM_THREADS";

// The side of the images a trial draws into and reads: a few pixels are
// enough for the device to compile all it compiles for a whole frame. Not
// a power of two, as the sides of most images a script's call binds are
// not: a software device compiles other code for such sizes.
constexpr uint32_t TrialSide = 6;

// The full-screen quads of the shader list: positions (x, y, z), and
// positions with texture coordinates (u, v) and two unused floats, as a
// triangle strip.
constexpr float PositionQuad[] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
constexpr uint32_t PositionStride = 12;
constexpr float TexcoordQuad[] = {-1, -1, 0, 0, 1, 1, 0, 1, -1, 0, 1, 1, 1, 0,
                                  -1, 1,  0, 0, 0, 1, 0, 1, 1,  0, 1, 0, 1, 0};
constexpr uint32_t TexcoordStride = 28;
constexpr uint32_t QuadVertices = 4;

// What a script's pixel pass binds when the call names no blend: blending
// off, every channel written (the shared blend list's "copy").
BlendDesc copyBlend()
{
    BlendDesc desc;
    desc.renderTarget[0] = {false, Blend::Zero, Blend::Zero, BlendOp::Add, Blend::Zero, Blend::Zero, BlendOp::Add, 0xf};
    for (size_t t = 1; t < std::size(desc.renderTarget); ++t)
        desc.renderTarget[t] = {false, Blend::Zero, Blend::Zero, BlendOp::Add, Blend::Zero, Blend::Zero, BlendOp::Add, 0};
    return desc;
}

// The full-screen passes' rasterizer state: solid, no culling.
RasterizerDesc fullScreenRaster()
{
    RasterizerDesc desc;
    desc.fillMode = FillMode::Solid;
    desc.cullMode = CullMode::None;
    desc.frontCounterClockwise = false;
    desc.depthClipEnable = true;
    return desc;
}

} // namespace

// The device and what every trial of this process shares.
struct DeviceTrial::Objects {
    std::string deviceName;
    std::shared_ptr<Device> device;
    std::shared_ptr<Shader> vertex[2];
    std::shared_ptr<InputLayout> layout[2];
    std::shared_ptr<Buffer> quad[2];
    std::shared_ptr<BlendState> blend;
    std::shared_ptr<RasterizerState> raster;
};

DeviceTrial::DeviceTrial() = default;

DeviceTrial::~DeviceTrial()
{
    // The device goes last, after everything made on it; its end waits for
    // the device's cache to be written.
    if (objects_) {
        std::shared_ptr<Device> device = std::move(objects_->device);
        objects_.reset();
    }
}

std::string DeviceTrial::start(const CompilerProtocol::Request& request)
{
    if (objects_ && objects_->deviceName == request.trial.device)
        return {};
    objects_.reset();
    auto objects = std::make_unique<Objects>();
    // The software device draws the trial's few pixels on its own thread:
    // the threads it would start to draw large images take address space
    // the process is limited in, and change nothing it compiles.
    ::setenv(SoftwareDeviceThreads, "0", 1);
    DeviceOptions options;
    options.preferred = request.trial.device;
    const Result created = Device::create(options, &objects->device);
    if (failed(created))
        return std::string("the device to try the shader on could not be started (") + resultText(created) + ")";
    if (objects->device->name() != request.trial.device)
        return "the device to try the shader on (" + request.trial.device + ") was not found";
    objects->deviceName = request.trial.device;
    objects->device->assumeLoopRoundLimit(request.trial.loopRoundLimit == Spirv::NoLoopRoundLimit
                                              ? std::nullopt
                                              : std::optional<uint32_t>(request.trial.loopRoundLimit));
    if (failed(objects->device->createBlendState(copyBlend(), &objects->blend)) ||
        failed(objects->device->createRasterizerState(fullScreenRaster(), &objects->raster)))
        return "the device to try the shader on has no states";
    objects_ = std::move(objects);
    return {};
}

std::shared_ptr<Shader> DeviceTrial::vertexShader(bool texcoord)
{
    const int which = texcoord ? 1 : 0;
    if (objects_->vertex[which])
        return objects_->vertex[which];
    std::shared_ptr<Shader> shader;
    const Result created =
        texcoord ? objects_->device->createShader(ShaderStage::Vertex, FullScreenVertexShaders::vs_position_texcoord,
                                                  sizeof FullScreenVertexShaders::vs_position_texcoord, &shader)
                 : objects_->device->createShader(ShaderStage::Vertex, FullScreenVertexShaders::vs_position,
                                                  sizeof FullScreenVertexShaders::vs_position, &shader);
    if (failed(created))
        return nullptr;
    // The layout the shader list gives its quads: three floats of
    // position, then two of texture coordinate.
    std::vector<InputElementDesc> elements = {{"POSITION", 0, Format::R32G32B32_FLOAT, 0, AppendAligned}};
    if (texcoord)
        elements.push_back({"TEXCOORD", 0, Format::R32G32_FLOAT, 0, AppendAligned});
    const float* quad = texcoord ? TexcoordQuad : PositionQuad;
    const uint32_t bytes = (texcoord ? TexcoordStride : PositionStride) * QuadVertices;
    if (failed(objects_->device->createInputLayout(elements.data(), uint32_t(elements.size()), *shader,
                                                   &objects_->layout[which])) ||
        failed(objects_->device->createBuffer({bytes, Bind::VertexBuffer}, quad, &objects_->quad[which])))
        return nullptr;
    return objects_->vertex[which] = shader;
}

std::string DeviceTrial::run(const std::vector<uint32_t>& words, const CompilerProtocol::Request& request)
{
    if (const std::string failure = start(request); !failure.empty())
        return failure;
    Device& device = *objects_->device;
    Context& context = device.immediateContext();
    const ShaderStage stage = request.profile.rfind("ps", 0) == 0   ? ShaderStage::Pixel
                              : request.profile.rfind("cs", 0) == 0 ? ShaderStage::Compute
                                                                    : ShaderStage::Vertex;
    if (stage == ShaderStage::Vertex)
        return {};
    std::shared_ptr<Shader> shader;
    if (failed(device.createShader(stage, words.data(), words.size() * 4, &shader)))
        return {};
    const FullScreenInputs pass =
        stage == ShaderStage::Pixel ? fullScreenInputs(shader->reflection()) : FullScreenInputs::None;
    if (stage == ShaderStage::Pixel && pass == FullScreenInputs::None)
        return {};

    // The call's images, of the program's format, and its constants
    // (zeros: their values change what runs, not what is compiled).
    const uint32_t format = request.trial.imageFormat;
    auto image = [&](uint32_t bind, std::shared_ptr<Texture>* out) {
        Texture2DDesc desc;
        desc.width = desc.height = TrialSide;
        desc.format = format;
        desc.bindFlags = bind;
        return device.createTexture2D(desc, nullptr, out);
    };
    std::vector<std::shared_ptr<Texture>> kept;
    for (const BoundResource& resource : shader->reflection().resources) {
        for (uint32_t k = 0; k < resource.bindCount; ++k) {
            const uint32_t slot = resource.bindPoint + k;
            std::shared_ptr<Texture> texture;
            std::shared_ptr<View> view;
            switch (resource.type) {
            case ResourceType::ConstantBuffer: {
                const ConstantBufferInfo* info = shader->reflection().constantBufferAt(slot);
                std::shared_ptr<Buffer> buffer;
                if (info && info->size > 0 &&
                    !failed(device.createBuffer({info->size, Bind::ConstantBuffer}, nullptr, &buffer)))
                    context.setConstantBuffer(stage, slot, buffer);
                break;
            }
            case ResourceType::Texture:
                if (!failed(image(Bind::ShaderResource, &texture)) &&
                    !failed(device.createShaderResourceView(texture, &view)))
                    context.setShaderResource(stage, slot, view);
                break;
            case ResourceType::UnorderedAccess:
                if (stage == ShaderStage::Compute && !failed(image(Bind::UnorderedAccess, &texture)) &&
                    !failed(device.createUnorderedAccessView(texture, &view)))
                    context.csSetUnorderedAccessView(slot, view);
                break;
            case ResourceType::Sampler:
                // Unbound: the layer's own sampler.
                break;
            }
            if (texture)
                kept.push_back(texture);
        }
    }
    context.setLoopBudget(Context::FirstPartLoopBudget);
    if (stage == ShaderStage::Compute) {
        context.csSetShader(shader);
        context.dispatch(1, 1, 1);
    } else {
        const bool texcoord = pass == FullScreenInputs::PositionTexcoord;
        std::shared_ptr<Shader> vertex = vertexShader(texcoord);
        std::shared_ptr<Texture> target;
        std::shared_ptr<View> targetView;
        if (!vertex || failed(image(Bind::RenderTarget | Bind::ShaderResource, &target)) ||
            failed(device.createRenderTargetView(target, &targetView))) {
            context.clearState();
            return "the full-screen pass to try the shader with could not be made";
        }
        const int which = texcoord ? 1 : 0;
        context.omSetRenderTargets(1, &targetView);
        context.rsSetViewport({0, 0, float(TrialSide), float(TrialSide), 0, 1});
        context.rsSetState(objects_->raster);
        context.omSetBlendState(objects_->blend, nullptr, 0xffffffff);
        context.vsSetShader(vertex);
        context.iaSetInputLayout(objects_->layout[which]);
        context.iaSetPrimitiveTopology(Topology::TriangleStrip);
        context.iaSetVertexBuffer(0, objects_->quad[which], texcoord ? TexcoordStride : PositionStride, 0);
        context.psSetShader(shader);
        context.draw(QuadVertices, 0);
    }
    context.finish();
    context.takeLoopsCut();
    context.setLoopBudget(0);
    context.clearState();
    return {};
}

} // namespace Platform::Gpu
