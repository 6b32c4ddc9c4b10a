// A 1080p full-screen pixel pass and a 1080p compute pass, each through the
// GPU layer's immediate context and the same pass recorded with plain Vulkan
// commands; every iteration records, submits and waits for one pass. Both
// sides take their device, textures, shaders and pipelines from the layer,
// so the difference between the two is the context's own overhead: state
// tracking, pipeline look-up, hazard barriers, descriptor and vertex uploads.
#include "platform/gpu/Compiler.h"
#include "platform/gpu/Context.h"
#include "platform/gpu/ContextState.h"
#include "platform/gpu/Device.h"
#include "platform/report/Report.h"

#include <benchmark/benchmark.h>
#include <vulkan/vulkan.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

using namespace Platform::Gpu;

namespace {

constexpr uint32_t Width = 1920, Height = 1080;
constexpr uint32_t ThreadGroupSize = 8; // numthreads of the compute shader
constexpr uint32_t VertexStride = 3 * sizeof(float);
// Four x, y, z corners in triangle-strip order: vertices 0, 1, 2 make one triangle and 1, 2, 3 the
// other, and together they cover clip space from -1 to 1 on both axes. Reordering them would leave
// part of the frame undrawn.
constexpr float QuadVertices[] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
// 48 bytes of floats at 12 bytes a vertex give 4.
constexpr uint32_t QuadVertexCount = sizeof(QuadVertices) / VertexStride;
constexpr uint16_t HalfFloatHalf = 0x3800; // 0.5 as a 16-bit float

// SV_Position arrives at pixel centres, so the conversion to int3 truncates 7.5 to texel 7 and
// each pixel reads the texel below it. With the source at 0.5, alpha becomes 0.5 * 0.5 + 1.0 =
// 1.25, which the float target can hold.
const char* pixelSource = R"(
    Texture2D source : register(t0);
    float4 main(float4 p : SV_Position) : SV_Target {
        float4 c = source.Load(int3(p.xy, 0));
        return c * 0.5 + float4(p.xy / 2048.0, 0.25, 1.0); })";
const char* vertexSource = "float4 main(float3 p : POSITION) : SV_Position { return float4(p, 1); }";
// The same arithmetic as the pixel shader, but from whole-number ids instead of pixel centres. The
// group size written here must stay equal to ThreadGroupSize, which the dispatch counts are
// divided by.
const char* computeSource = R"(
    Texture2D source : register(t0);
    RWTexture2D<float4> target : register(u0);
    [numthreads(8, 8, 1)] void main(uint3 id : SV_DispatchThreadID) {
        target[id.xy] = source.Load(int3(id.xy, 0)) * 0.5 + float4(id.xy / 2048.0, 0.25, 1.0); })";

// Turns a failed result into an exception, so that building the resources stops at the first
// failure instead of going on with an empty pointer.
void check(Result r)
{
    if (failed(r))
        throw std::runtime_error(resultText(r));
}

// The layer's warnings and errors (validation messages among them, with
// PLOMER2_GPU_VALIDATION=1) go to the console: a pass that fails measures
// nothing.
void printReport(Platform::Report::Level level, const char* place, const char* text)
{
    if (level >= Platform::Report::Level::Warn)
        std::fprintf(stderr, "%s: %s\n", place, text);
}

// Compiles the entry point "main" and wraps the result for the device. The profile has to belong
// to the stage, such as ps_5_0 with Pixel; compiler messages travel in the exception.
std::shared_ptr<Shader> shader(Device& device, ShaderStage stage, const char* source, const char* profile)
{
    auto compiled = compileHlsl("bench.hlsl", source, std::strlen(source), "main", profile, true);
    if (!compiled.succeeded)
        throw std::runtime_error(compiled.messages);
    std::shared_ptr<Shader> out;
    // The compiled code is counted in 32-bit words, while createShader takes its size in bytes.
    check(device.createShader(stage, compiled.words.data(), compiled.words.size() * sizeof(uint32_t), &out));
    return out;
}

// One software device with the shaders, the quad and the two 1080p
// textures of both passes, made through the layer.
struct Resources {
    // Declared first and so released last: members are destroyed in reverse order, which lets the
    // views, textures and shaders drop their references before this one goes.
    std::shared_ptr<Device> device;
    std::shared_ptr<Shader> vs, ps, cs;
    std::shared_ptr<InputLayout> layout;
    std::shared_ptr<Buffer> quad;
    std::shared_ptr<RasterizerState> raster;
    std::shared_ptr<Texture> source, target;
    std::shared_ptr<View> sourceView, targetView, targetUav;

    // The order matters: the report handler comes before the device so that messages from its
    // creation are printed, the input layout needs the vertex shader, and the views need their
    // textures.
    Resources()
    {
        Platform::Report::setHandler(printReport);
        DeviceOptions options;
        options.preferred = "software";
        check(Device::create(options, &device));
        vs = shader(*device, ShaderStage::Vertex, vertexSource, "vs_5_0");
        ps = shader(*device, ShaderStage::Pixel, pixelSource, "ps_5_0");
        cs = shader(*device, ShaderStage::Compute, computeSource, "cs_5_0");
        // Semantic name and index must match POSITION in the vertex shader; three 32-bit floats
        // are the 12 bytes of VertexStride.
        InputElementDesc element{"POSITION", 0, Format::R32G32B32_FLOAT};
        check(device->createInputLayout(&element, 1, *vs, &layout));
        check(device->createBuffer({sizeof(QuadVertices), Bind::VertexBuffer}, QuadVertices, &quad));
        RasterizerDesc r;
        // Without culling, the quad is drawn whichever way its triangles wind.
        r.cullMode = CullMode::None;
        check(device->createRasterizerState(r, &raster));
        // One description serves both textures, so it carries the uses of both: read by either
        // shader, drawn to by the pixel pass and written by the compute pass.
        Texture2DDesc desc{Width, Height, Format::R16G16B16A16_FLOAT, 1, Usage::Default,
                           Bind::ShaderResource | Bind::RenderTarget | Bind::UnorderedAccess};
        std::vector<uint16_t> pixels(size_t(Width) * Height * 4, HalfFloatHalf);
        // Rows are tightly packed: 1920 pixels * 4 channels * 2 bytes = 15360 bytes from one row
        // to the next.
        SubresourceData init{pixels.data(), Width * 4 * sizeof(uint16_t), 0};
        check(device->createTexture2D(desc, &init, &source));
        check(device->createTexture2D(desc, nullptr, &target));
        check(device->createShaderResourceView(source, &sourceView));
        check(device->createRenderTargetView(target, &targetView));
        check(device->createUnorderedAccessView(target, &targetUav));
        // Waits for the set-up work, so that the texture upload is not counted in a measured pass.
        device->immediateContext().finish();
    }
};

// ------------------------------------------------------------ the layer

struct LayerScene {
    Resources r;

    // Built on the first call, which runPass makes, and not at registration: a scene whose
    // benchmarks are not run costs no device.
    static LayerScene& instance()
    {
        static LayerScene scene;
        return scene;
    }

    void pixelPass()
    {
        Context& c = r.device->immediateContext();
        c.omSetRenderTargets(1, &r.targetView);
        c.rsSetViewport({0, 0, float(Width), float(Height), 0, 1});
        c.rsSetState(r.raster);
        c.vsSetShader(r.vs);
        c.psSetShader(r.ps);
        c.iaSetInputLayout(r.layout);
        c.iaSetPrimitiveTopology(Topology::TriangleStrip);
        c.iaSetVertexBuffer(0, r.quad, VertexStride, 0);
        c.setShaderResource(ShaderStage::Pixel, 0, r.sourceView);
        c.draw(QuadVertexCount, 0);
        // The context keeps its bindings between calls. The source and target are unbound here
        // because computePass uses the same context and binds the same target texture for
        // unordered access.
        c.setShaderResource(ShaderStage::Pixel, 0, nullptr);
        c.omSetRenderTargets(0, nullptr);
        c.finish();
    }

    void computePass()
    {
        Context& c = r.device->immediateContext();
        c.csSetShader(r.cs);
        c.setShaderResource(ShaderStage::Compute, 0, r.sourceView);
        c.csSetUnorderedAccessView(0, r.targetUav);
        // 1920 / 8 = 240 groups across and (1080 + 7) / 8 = 135 down, which cover the frame
        // exactly. The height is rounded up, the width is not, so a new Width must stay a multiple
        // of 8.
        c.dispatch(Width / ThreadGroupSize, (Height + ThreadGroupSize - 1) / ThreadGroupSize, 1);
        c.csSetUnorderedAccessView(0, nullptr);
        c.finish();
    }
};

// ------------------------------------------------------------ plain Vulkan

VkImageView nativeView(const std::shared_ptr<View>& view)
{
    // The cast is unchecked: the view must be non-null and made by the layer.
    return static_cast<const ViewImpl*>(view.get())->view;
}

// The descriptors of one pipeline, written once: every sampled image reads
// the source, every storage image writes the target.
struct Descriptors {
    std::vector<VkDescriptorImageInfo> images;
    std::vector<VkWriteDescriptorSet> writes;

    Descriptors(const PipelineEntry& entry, VkImageView sampled, VkImageView storage)
    {
        // The writes keep pointers into this vector, so it must not reallocate while it grows;
        // reserving one slot per binding ensures that.
        images.reserve(entry.bindings.size());
        for (const auto& binding : entry.bindings) {
            // Any type other than a storage image is treated as a sampled image, so a shader with
            // a buffer or a sampler binding would need a further case.
            bool written = binding.descriptorType == VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
            images.push_back({VK_NULL_HANDLE, written ? storage : sampled, VK_IMAGE_LAYOUT_GENERAL});
            VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
            // The destination set stays unset, because pushed descriptors ignore it.
            write.dstBinding = binding.binding;
            write.descriptorCount = 1;
            write.descriptorType = binding.descriptorType;
            write.pImageInfo = &images.back();
            writes.push_back(write);
        }
    }
};

// The passes as a renderer would record them by hand into the layer's
// submissions, with the layer's own pipelines.
struct PlainScene {
    Resources r;
    // Bound from the device in the member above, so the two must keep this order. The destructor
    // body runs before either goes, and can still use it.
    Core& core = *r.device->core();
    const PipelineEntry* graphics = nullptr;
    const PipelineEntry* compute = nullptr;
    std::unique_ptr<Descriptors> graphicsDescriptors, computeDescriptors;
    VkBuffer vertices = VK_NULL_HANDLE;
    VkDeviceMemory vertexMemory = VK_NULL_HANDLE;
    VkDeviceSize vertexBytes = 0;

    static PlainScene& instance()
    {
        static PlainScene scene;
        return scene;
    }

    // Fills one state with the bindings of both passes and asks the layer for a pipeline of each
    // kind, so that the plain passes run what the layer itself would build.
    PlainScene()
    {
        std::lock_guard lock(core.mutex);
        ContextState state;
        state.vs = r.vs;
        state.ps = r.ps;
        state.layout = r.layout;
        state.raster = r.raster;
        state.targets[0] = r.targetView;
        state.targetCount = 1;
        state.cs = r.cs;
        state.computeUavs[0] = r.targetUav;
        // One invocation per pixel of the frame, as the passes below run.
        graphics = graphicsPipeline(core, state, uint64_t{Width} * Height);
        compute = computePipeline(core, state, uint64_t{Width} * Height);
        if (!graphics || !compute)
            throw std::runtime_error("no pipeline");
        // The pixel shader has no storage image, so no write picks up the null handle.
        graphicsDescriptors = std::make_unique<Descriptors>(*graphics, nativeView(r.sourceView), VK_NULL_HANDLE);
        computeDescriptors =
            std::make_unique<Descriptors>(*compute, nativeView(r.sourceView), nativeView(r.targetUav));

        void* mapped = nullptr;
        check(core.createBuffer(sizeof(QuadVertices), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, true, &vertices,
                                &vertexMemory, &mapped));
        std::memcpy(mapped, QuadVertices, sizeof(QuadVertices));
        VkMemoryRequirements requirements;
        vkGetBufferMemoryRequirements(core.device, vertices, &requirements);
        // The driver may require more than the 48 bytes asked for; the destructor hands this size
        // back with the memory.
        vertexBytes = requirements.size;
    }

    ~PlainScene()
    {
        // Vulkan forbids destroying a buffer that submitted commands still use.
        core.waitIdle();
        vkDestroyBuffer(core.device, vertices, nullptr);
        core.release(vertexMemory, vertexBytes);
    }

    // The previous pass's writes reach this one.
    VkCommandBuffer begin()
    {
        VkCommandBuffer commands = core.mainCommands();
        VkMemoryBarrier2 barrier{VK_STRUCTURE_TYPE_MEMORY_BARRIER_2};
        barrier.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
        barrier.srcAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT;
        barrier.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
        barrier.dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;
        VkDependencyInfo dependency{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
        dependency.memoryBarrierCount = 1;
        dependency.pMemoryBarriers = &barrier;
        // Recorded before rendering begins, since a plain barrier like this is not allowed inside
        // dynamic rendering. It changes no image layout: the passes use GENERAL throughout.
        vkCmdPipelineBarrier2(commands, &dependency);
        return commands;
    }

    void push(VkCommandBuffer commands, VkPipelineBindPoint point, const PipelineEntry& entry,
              const Descriptors& descriptors)
    {
        vkCmdBindPipeline(commands, point, entry.pipeline);
        core.pushDescriptorSet(commands, point, entry.layout, 0, uint32_t(descriptors.writes.size()),
                               descriptors.writes.data());
    }

    void pixelPass()
    {
        VkCommandBuffer commands = begin();
        VkRenderingAttachmentInfo attachment{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
        attachment.imageView = nativeView(r.targetView);
        attachment.imageLayout = VK_IMAGE_LAYOUT_GENERAL;
        // Loading keeps the previous contents, although the quad then overwrites every pixel;
        // another load operation would change the work being compared.
        attachment.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
        attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        VkRenderingInfo rendering{VK_STRUCTURE_TYPE_RENDERING_INFO};
        rendering.renderArea = {{0, 0}, {Width, Height}};
        rendering.layerCount = 1;
        rendering.colorAttachmentCount = 1;
        rendering.pColorAttachments = &attachment;
        vkCmdBeginRendering(commands, &rendering);
        push(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, *graphics, *graphicsDescriptors);
        // The layer's pipelines leave these to the commands.
        VkViewport viewport{0, float(Height), float(Width), -float(Height), 0, 1};
        // The viewport starts at row 1080 with a negative height, which turns Vulkan's y axis to
        // the Direct3D direction: clip y = 1 lands on row 0 and y = -1 on row 1080.
        vkCmdSetViewport(commands, 0, 1, &viewport);
        VkRect2D scissor{{0, 0}, {Width, Height}};
        vkCmdSetScissor(commands, 0, 1, &scissor);
        const float blendFactor[4] = {1, 1, 1, 1};
        vkCmdSetBlendConstants(commands, blendFactor);
        vkCmdSetPrimitiveTopology(commands, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP);
        VkDeviceSize offset = 0, stride = VertexStride;
        // The null sizes bind the buffer from the offset to its end; the stride is given here as
        // dynamic state.
        vkCmdBindVertexBuffers2(commands, 0, 1, &vertices, &offset, nullptr, &stride);
        vkCmdDraw(commands, QuadVertexCount, 1, 0, 0);
        vkCmdEndRendering(commands);
        // Stands where the layer's pass calls finish, so both timings include execution and not
        // just recording.
        core.waitIdle();
    }

    void computePass()
    {
        VkCommandBuffer commands = begin();
        push(commands, VK_PIPELINE_BIND_POINT_COMPUTE, *compute, *computeDescriptors);
        vkCmdDispatch(commands, Width / ThreadGroupSize, (Height + ThreadGroupSize - 1) / ThreadGroupSize, 1);
        core.waitIdle();
    }
};

// One pass each iteration, after one that builds the pipeline.
template <class Scene>
void runPass(benchmark::State& state, void (Scene::*pass)())
{
    Scene& scene = Scene::instance();
    (scene.*pass)();
    // Timing starts with this loop, so building the scene and the first pass stay outside the
    // result.
    for (auto _ : state)
        (scene.*pass)();
}

template <class Scene>
void add(const char* name, void (Scene::*pass)())
{
    // Wall-clock time is used because the calling thread mostly waits, and its own processor time
    // would miss work done elsewhere.
    benchmark::RegisterBenchmark(name, runPass<Scene>, pass)->Unit(benchmark::kMillisecond)->UseRealTime();
}

// The initialiser runs before main and matters only for registering. Each layer pass is followed
// by its plain counterpart, so the pairs to compare are printed together.
[[maybe_unused]] const bool registered = [] {
    add("LayerPixelPass1080p", &LayerScene::pixelPass);
    add("PlainVulkanPixelPass1080p", &PlainScene::pixelPass);
    add("LayerComputePass1080p", &LayerScene::computePass);
    add("PlainVulkanComputePass1080p", &PlainScene::computePass);
    return true;
}();

} // namespace
