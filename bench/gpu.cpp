// A 1080p full-screen pixel pass and a 1080p compute pass, each through the
// GPU layer and the same shader dispatched with plain Vulkan in this binary;
// every iteration records, submits and waits for one pass. The layer's
// overhead is the difference between the two.
#include "platform/gpu/Compiler.h"
#include "platform/gpu/Context.h"
#include "platform/gpu/Device.h"
#include "platform/gpu/Spirv.h"

#include <benchmark/benchmark.h>
#include <vulkan/vulkan.h>

#include <cstdlib>
#include <map>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace Platform::Gpu;

namespace {

constexpr uint32_t Width = 1920, Height = 1080;

const char* pixelSource = R"(
    Texture2D source : register(t0);
    float4 main(float4 p : SV_Position) : SV_Target {
        float4 c = source.Load(int3(p.xy, 0));
        return c * 0.5 + float4(p.xy / 2048.0, 0.25, 1.0); })";
const char* vertexSource = "float4 main(float3 p : POSITION) : SV_Position { return float4(p, 1); }";
const char* computeSource = R"(
    Texture2D source : register(t0);
    RWTexture2D<float4> target : register(u0);
    [numthreads(8, 8, 1)] void main(uint3 id : SV_DispatchThreadID) {
        target[id.xy] = source.Load(int3(id.xy, 0)) * 0.5 + float4(id.xy / 2048.0, 0.25, 1.0); })";

std::vector<uint32_t> compile(const char* source, const char* profile)
{
    auto result = compileHlsl("bench.hlsl", source, std::strlen(source), "main", profile, true);
    if (!result.succeeded)
        throw std::runtime_error(result.messages);
    return result.words;
}

void check(Result r)
{
    if (failed(r))
        throw std::runtime_error(resultText(r));
}

// ------------------------------------------------------------ the layer

struct LayerScene {
    std::shared_ptr<Device> device;
    std::shared_ptr<Shader> vs, ps, cs;
    std::shared_ptr<InputLayout> layout;
    std::shared_ptr<Buffer> quad;
    std::shared_ptr<RasterizerState> raster;
    std::shared_ptr<Texture> source, target;
    std::shared_ptr<View> sourceView, targetView, targetUav;

    LayerScene()
    {
        setenv("PLOMER2_GPU_DEVICE", "software", 0);
        check(Device::create({}, &device));
        auto v = compile(vertexSource, "vs_5_0"), p = compile(pixelSource, "ps_5_0"), c = compile(computeSource, "cs_5_0");
        check(device->createShader(ShaderStage::Vertex, v.data(), v.size() * 4, &vs));
        check(device->createShader(ShaderStage::Pixel, p.data(), p.size() * 4, &ps));
        check(device->createShader(ShaderStage::Compute, c.data(), c.size() * 4, &cs));
        InputElementDesc element{"POSITION", 0, Format::R32G32B32_FLOAT};
        check(device->createInputLayout(&element, 1, *vs, &layout));
        const float vertices[] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
        check(device->createBuffer({sizeof(vertices), Bind::VertexBuffer}, vertices, &quad));
        RasterizerDesc r;
        r.cullMode = CullMode::None;
        check(device->createRasterizerState(r, &raster));
        Texture2DDesc desc{Width, Height, Format::R16G16B16A16_FLOAT, 1, Usage::Default,
                           Bind::ShaderResource | Bind::RenderTarget | Bind::UnorderedAccess};
        std::vector<uint16_t> pixels(size_t(Width) * Height * 4, 0x3800);
        SubresourceData init{pixels.data(), Width * 8, 0};
        check(device->createTexture2D(desc, &init, &source));
        check(device->createTexture2D(desc, nullptr, &target));
        check(device->createShaderResourceView(source, &sourceView));
        check(device->createRenderTargetView(target, &targetView));
        check(device->createUnorderedAccessView(target, &targetUav));
        device->immediateContext().finish();
    }

    void pixelPass()
    {
        Context& c = device->immediateContext();
        c.omSetRenderTargets(1, &targetView);
        c.rsSetViewport({0, 0, float(Width), float(Height), 0, 1});
        c.rsSetState(raster);
        c.vsSetShader(vs);
        c.psSetShader(ps);
        c.iaSetInputLayout(layout);
        c.iaSetPrimitiveTopology(Topology::TriangleStrip);
        c.iaSetVertexBuffer(0, quad, 12, 0);
        c.setShaderResource(ShaderStage::Pixel, 0, sourceView);
        c.draw(4, 0);
        c.setShaderResource(ShaderStage::Pixel, 0, nullptr);
        c.omSetRenderTargets(0, nullptr);
        c.finish();
    }

    void computePass()
    {
        Context& c = device->immediateContext();
        c.csSetShader(cs);
        c.setShaderResource(ShaderStage::Compute, 0, sourceView);
        c.csSetUnorderedAccessView(0, targetUav);
        c.dispatch(Width / 8, (Height + 7) / 8, 1);
        c.csSetUnorderedAccessView(0, nullptr);
        c.finish();
    }
};

LayerScene& layer()
{
    static LayerScene scene;
    return scene;
}

// ------------------------------------------------------------ plain Vulkan

#define VK(call)                                                                                                     \
    do {                                                                                                             \
        if ((call) != VK_SUCCESS)                                                                                    \
            throw std::runtime_error(#call);                                                                         \
    } while (0)

struct PlainScene {
    VkInstance instance{};
    VkPhysicalDevice physical{};
    VkDevice device{};
    VkQueue queue{};
    uint32_t family = 0;
    VkPhysicalDeviceMemoryProperties memory{};
    VkCommandPool pool{};
    VkCommandBuffer commands{};
    VkFence fence{};
    VkImage source{}, target{};
    VkImageView sourceView{}, targetView{};
    VkBuffer vertices{};
    VkDescriptorSetLayout graphicsSet{}, computeSet{};
    VkPipelineLayout graphicsLayout{}, computeLayout{};
    VkPipeline graphics{}, compute{};
    VkDescriptorPool descriptorPool{};
    VkDescriptorSet graphicsDescriptors{}, computeDescriptors{};

    uint32_t memoryType(uint32_t bits, VkMemoryPropertyFlags flags)
    {
        for (uint32_t i = 0; i < memory.memoryTypeCount; ++i)
            if ((bits & (1u << i)) && (memory.memoryTypes[i].propertyFlags & flags) == flags)
                return i;
        throw std::runtime_error("no memory type");
    }

    VkDeviceMemory bind(VkMemoryRequirements req, VkMemoryPropertyFlags flags)
    {
        VkMemoryAllocateInfo info{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
        info.allocationSize = req.size;
        info.memoryTypeIndex = memoryType(req.memoryTypeBits, flags);
        VkDeviceMemory m;
        VK(vkAllocateMemory(device, &info, nullptr, &m));
        return m;
    }

    VkShaderModule module(std::vector<uint32_t> words, const std::map<uint32_t, uint32_t>& storage = {})
    {
        Spirv::Module m(std::move(words));
        m.stripHlslDecorations();
        m.setStorageImageFormats(storage);
        auto patched = m.words();
        VkShaderModuleCreateInfo info{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
        info.codeSize = patched.size() * 4;
        info.pCode = patched.data();
        VkShaderModule out;
        VK(vkCreateShaderModule(device, &info, nullptr, &out));
        return out;
    }

    PlainScene()
    {
        VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
        app.apiVersion = VK_API_VERSION_1_3;
        VkInstanceCreateInfo ii{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
        ii.pApplicationInfo = &app;
        VK(vkCreateInstance(&ii, nullptr, &instance));
        uint32_t count = 0;
        vkEnumeratePhysicalDevices(instance, &count, nullptr);
        std::vector<VkPhysicalDevice> all(count);
        vkEnumeratePhysicalDevices(instance, &count, all.data());
        for (auto p : all) {
            VkPhysicalDeviceProperties props;
            vkGetPhysicalDeviceProperties(p, &props);
            if (props.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU)
                physical = p;
        }
        if (!physical)
            throw std::runtime_error("no software device");
        vkGetPhysicalDeviceMemoryProperties(physical, &memory);
        float priority = 1;
        VkDeviceQueueCreateInfo qi{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
        qi.queueFamilyIndex = family;
        qi.queueCount = 1;
        qi.pQueuePriorities = &priority;
        VkPhysicalDeviceVulkan13Features f13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
        f13.dynamicRendering = VK_TRUE;
        f13.synchronization2 = VK_TRUE;
        f13.maintenance4 = VK_TRUE;
        VkPhysicalDeviceFeatures2 features{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
        features.pNext = &f13;
        features.features.shaderStorageImageWriteWithoutFormat = VK_TRUE;
        VkDeviceCreateInfo di{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
        di.pNext = &features;
        di.queueCreateInfoCount = 1;
        di.pQueueCreateInfos = &qi;
        VK(vkCreateDevice(physical, &di, nullptr, &device));
        vkGetDeviceQueue(device, family, 0, &queue);
        VkCommandPoolCreateInfo pi{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
        pi.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
        pi.queueFamilyIndex = family;
        VK(vkCreateCommandPool(device, &pi, nullptr, &pool));
        VkCommandBufferAllocateInfo ai{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
        ai.commandPool = pool;
        ai.commandBufferCount = 1;
        VK(vkAllocateCommandBuffers(device, &ai, &commands));
        VkFenceCreateInfo fi{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
        VK(vkCreateFence(device, &fi, nullptr, &fence));

        for (VkImage* image : {&source, &target}) {
            VkImageCreateInfo ci{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
            ci.imageType = VK_IMAGE_TYPE_2D;
            ci.format = VK_FORMAT_R16G16B16A16_SFLOAT;
            ci.extent = {Width, Height, 1};
            ci.mipLevels = ci.arrayLayers = 1;
            ci.samples = VK_SAMPLE_COUNT_1_BIT;
            ci.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT |
                       VK_IMAGE_USAGE_TRANSFER_DST_BIT;
            VK(vkCreateImage(device, &ci, nullptr, image));
            VkMemoryRequirements req;
            vkGetImageMemoryRequirements(device, *image, &req);
            VK(vkBindImageMemory(device, *image, bind(req, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT), 0));
            VkImageViewCreateInfo vi{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
            vi.image = *image;
            vi.viewType = VK_IMAGE_VIEW_TYPE_2D;
            vi.format = ci.format;
            vi.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
            VK(vkCreateImageView(device, &vi, nullptr, image == &source ? &sourceView : &targetView));
        }
        {
            VkBufferCreateInfo bi{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
            bi.size = 48;
            bi.usage = VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
            VK(vkCreateBuffer(device, &bi, nullptr, &vertices));
            VkMemoryRequirements req;
            vkGetBufferMemoryRequirements(device, vertices, &req);
            VkDeviceMemory m = bind(req, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
            VK(vkBindBufferMemory(device, vertices, m, 0));
            void* p;
            vkMapMemory(device, m, 0, 48, 0, &p);
            const float quad[] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
            std::memcpy(p, quad, 48);
        }
        // Layouts: the layer's bindings, t0 at 16 and u0 at 48.
        VkDescriptorSetLayoutBinding gb{16, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 1, VK_SHADER_STAGE_FRAGMENT_BIT};
        VkDescriptorSetLayoutBinding cb[2] = {{16, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 1, VK_SHADER_STAGE_COMPUTE_BIT},
                                              {48, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 1, VK_SHADER_STAGE_COMPUTE_BIT}};
        VkDescriptorSetLayoutCreateInfo sl{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
        sl.bindingCount = 1;
        sl.pBindings = &gb;
        VK(vkCreateDescriptorSetLayout(device, &sl, nullptr, &graphicsSet));
        sl.bindingCount = 2;
        sl.pBindings = cb;
        VK(vkCreateDescriptorSetLayout(device, &sl, nullptr, &computeSet));
        VkPipelineLayoutCreateInfo pl{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
        pl.setLayoutCount = 1;
        pl.pSetLayouts = &graphicsSet;
        VK(vkCreatePipelineLayout(device, &pl, nullptr, &graphicsLayout));
        pl.pSetLayouts = &computeSet;
        VK(vkCreatePipelineLayout(device, &pl, nullptr, &computeLayout));
        VkDescriptorPoolSize sizes[2] = {{VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 2}, {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 1}};
        VkDescriptorPoolCreateInfo dp{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
        dp.maxSets = 2;
        dp.poolSizeCount = 2;
        dp.pPoolSizes = sizes;
        VK(vkCreateDescriptorPool(device, &dp, nullptr, &descriptorPool));
        VkDescriptorSetLayout layouts[2] = {graphicsSet, computeSet};
        VkDescriptorSet sets[2];
        VkDescriptorSetAllocateInfo da{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
        da.descriptorPool = descriptorPool;
        da.descriptorSetCount = 2;
        da.pSetLayouts = layouts;
        VK(vkAllocateDescriptorSets(device, &da, sets));
        graphicsDescriptors = sets[0];
        computeDescriptors = sets[1];
        VkDescriptorImageInfo sampled{VK_NULL_HANDLE, sourceView, VK_IMAGE_LAYOUT_GENERAL};
        VkDescriptorImageInfo storage{VK_NULL_HANDLE, targetView, VK_IMAGE_LAYOUT_GENERAL};
        VkWriteDescriptorSet writes[3] = {};
        for (auto& w : writes) {
            w.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
            w.descriptorCount = 1;
        }
        writes[0].dstSet = graphicsDescriptors;
        writes[0].dstBinding = 16;
        writes[0].descriptorType = VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
        writes[0].pImageInfo = &sampled;
        writes[1] = writes[0];
        writes[1].dstSet = computeDescriptors;
        writes[2] = writes[1];
        writes[2].dstBinding = 48;
        writes[2].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
        writes[2].pImageInfo = &storage;
        vkUpdateDescriptorSets(device, 3, writes, 0, nullptr);

        VkShaderModule vsModule = module(compile(vertexSource, "vs_5_0"));
        VkShaderModule psModule = module(compile(pixelSource, "ps_5_0"));
        VkShaderModule csModule = module(compile(computeSource, "cs_5_0"), {{48, Spirv::imageFormatOf(10)}});
        VkPipelineShaderStageCreateInfo stages[2] = {};
        for (int i = 0; i < 2; ++i) {
            stages[i].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
            stages[i].stage = i ? VK_SHADER_STAGE_FRAGMENT_BIT : VK_SHADER_STAGE_VERTEX_BIT;
            stages[i].module = i ? psModule : vsModule;
            stages[i].pName = "main";
        }
        VkVertexInputBindingDescription binding{0, 12, VK_VERTEX_INPUT_RATE_VERTEX};
        VkVertexInputAttributeDescription attribute{0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0};
        VkPipelineVertexInputStateCreateInfo vi{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
        vi.vertexBindingDescriptionCount = 1;
        vi.pVertexBindingDescriptions = &binding;
        vi.vertexAttributeDescriptionCount = 1;
        vi.pVertexAttributeDescriptions = &attribute;
        VkPipelineInputAssemblyStateCreateInfo ia{VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
        ia.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
        VkViewport viewport{0, float(Height), float(Width), -float(Height), 0, 1};
        VkRect2D scissor{{0, 0}, {Width, Height}};
        VkPipelineViewportStateCreateInfo vp{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
        vp.viewportCount = vp.scissorCount = 1;
        vp.pViewports = &viewport;
        vp.pScissors = &scissor;
        VkPipelineRasterizationStateCreateInfo rs{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
        rs.lineWidth = 1;
        VkPipelineMultisampleStateCreateInfo ms{VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
        ms.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
        VkPipelineColorBlendAttachmentState blend{};
        blend.colorWriteMask = 0xf;
        VkPipelineColorBlendStateCreateInfo cbs{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
        cbs.attachmentCount = 1;
        cbs.pAttachments = &blend;
        VkFormat format = VK_FORMAT_R16G16B16A16_SFLOAT;
        VkPipelineRenderingCreateInfo ri{VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO};
        ri.colorAttachmentCount = 1;
        ri.pColorAttachmentFormats = &format;
        VkGraphicsPipelineCreateInfo gi{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
        gi.pNext = &ri;
        gi.stageCount = 2;
        gi.pStages = stages;
        gi.pVertexInputState = &vi;
        gi.pInputAssemblyState = &ia;
        gi.pViewportState = &vp;
        gi.pRasterizationState = &rs;
        gi.pMultisampleState = &ms;
        gi.pColorBlendState = &cbs;
        gi.layout = graphicsLayout;
        VK(vkCreateGraphicsPipelines(device, VK_NULL_HANDLE, 1, &gi, nullptr, &graphics));
        VkComputePipelineCreateInfo ci{VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO};
        ci.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        ci.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
        ci.stage.module = csModule;
        ci.stage.pName = "main";
        ci.layout = computeLayout;
        VK(vkCreateComputePipelines(device, VK_NULL_HANDLE, 1, &ci, nullptr, &compute));

        // Both images into the general layout once.
        begin();
        VkImageMemoryBarrier2 barriers[2] = {};
        for (int i = 0; i < 2; ++i) {
            barriers[i].sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2;
            barriers[i].dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
            barriers[i].dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;
            barriers[i].newLayout = VK_IMAGE_LAYOUT_GENERAL;
            barriers[i].srcQueueFamilyIndex = barriers[i].dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            barriers[i].image = i ? target : source;
            barriers[i].subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        }
        VkDependencyInfo dep{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
        dep.imageMemoryBarrierCount = 2;
        dep.pImageMemoryBarriers = barriers;
        vkCmdPipelineBarrier2(commands, &dep);
        VkClearColorValue half{{0.5f, 0.5f, 0.5f, 0.5f}};
        VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        vkCmdClearColorImage(commands, source, VK_IMAGE_LAYOUT_GENERAL, &half, 1, &range);
        end();
    }

    void begin()
    {
        vkResetCommandBuffer(commands, 0);
        VkCommandBufferBeginInfo bi{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
        bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        vkBeginCommandBuffer(commands, &bi);
    }

    void end()
    {
        VkMemoryBarrier2 barrier{VK_STRUCTURE_TYPE_MEMORY_BARRIER_2};
        barrier.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
        barrier.srcAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT;
        barrier.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
        barrier.dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT;
        VkDependencyInfo dep{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
        dep.memoryBarrierCount = 1;
        dep.pMemoryBarriers = &barrier;
        vkCmdPipelineBarrier2(commands, &dep);
        vkEndCommandBuffer(commands);
        VkSubmitInfo si{VK_STRUCTURE_TYPE_SUBMIT_INFO};
        si.commandBufferCount = 1;
        si.pCommandBuffers = &commands;
        vkQueueSubmit(queue, 1, &si, fence);
        vkWaitForFences(device, 1, &fence, VK_TRUE, UINT64_MAX);
        vkResetFences(device, 1, &fence);
    }

    void pixelPass()
    {
        begin();
        VkRenderingAttachmentInfo attachment{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
        attachment.imageView = targetView;
        attachment.imageLayout = VK_IMAGE_LAYOUT_GENERAL;
        attachment.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
        attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        VkRenderingInfo ri{VK_STRUCTURE_TYPE_RENDERING_INFO};
        ri.renderArea = {{0, 0}, {Width, Height}};
        ri.layerCount = 1;
        ri.colorAttachmentCount = 1;
        ri.pColorAttachments = &attachment;
        vkCmdBeginRendering(commands, &ri);
        vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, graphics);
        vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, graphicsLayout, 0, 1, &graphicsDescriptors, 0,
                                nullptr);
        VkDeviceSize offset = 0;
        vkCmdBindVertexBuffers(commands, 0, 1, &vertices, &offset);
        vkCmdDraw(commands, 4, 1, 0, 0);
        vkCmdEndRendering(commands);
        end();
    }

    void computePass()
    {
        begin();
        vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_COMPUTE, compute);
        vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_COMPUTE, computeLayout, 0, 1, &computeDescriptors, 0,
                                nullptr);
        vkCmdDispatch(commands, Width / 8, (Height + 7) / 8, 1);
        end();
    }
};

PlainScene& plain()
{
    static PlainScene scene;
    return scene;
}

void LayerPixelPass1080p(benchmark::State& state)
{
    auto& scene = layer();
    scene.pixelPass();
    for (auto _ : state)
        scene.pixelPass();
}

void PlainVulkanPixelPass1080p(benchmark::State& state)
{
    auto& scene = plain();
    scene.pixelPass();
    for (auto _ : state)
        scene.pixelPass();
}

void LayerComputePass1080p(benchmark::State& state)
{
    auto& scene = layer();
    scene.computePass();
    for (auto _ : state)
        scene.computePass();
}

void PlainVulkanComputePass1080p(benchmark::State& state)
{
    auto& scene = plain();
    scene.computePass();
    for (auto _ : state)
        scene.computePass();
}

} // namespace

BENCHMARK(LayerPixelPass1080p)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PlainVulkanPixelPass1080p)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LayerComputePass1080p)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PlainVulkanComputePass1080p)->Unit(benchmark::kMillisecond)->UseRealTime();
