#include "platform/gpu/Context.h"

#include "platform/gpu/Internal.h"
#include "platform/gpu/Spirv.h"

#include "system/Log.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace Platform::Gpu {

namespace {

constexpr uint32_t VertexBindingOffset = 64; // vertex-stage registers follow the pixel stage's
constexpr uint32_t MaxCommandsPerSubmission = 2048;

struct StageBindings {
    std::shared_ptr<Buffer> constantBuffers[Binding::SlotsPerClass];
    std::shared_ptr<View> resources[Binding::SlotsPerClass];
    std::shared_ptr<SamplerState> samplers[Binding::SlotsPerClass];
};

struct VertexBinding {
    std::shared_ptr<Buffer> buffer;
    uint32_t stride = 0;
    uint32_t offset = 0;
};

struct Use {
    TextureImpl* texture;
    VkPipelineStageFlags2 stage;
    VkAccessFlags2 access;
    bool write;
};

bool usesSecondSource(Blend blend)
{
    return blend == Blend::Src1Color || blend == Blend::InvSrc1Color || blend == Blend::Src1Alpha ||
           blend == Blend::InvSrc1Alpha;
}

VkBlendFactor blendFactor(Blend blend)
{
    switch (blend) {
    case Blend::Zero: return VK_BLEND_FACTOR_ZERO;
    case Blend::One: return VK_BLEND_FACTOR_ONE;
    case Blend::SrcColor: return VK_BLEND_FACTOR_SRC_COLOR;
    case Blend::InvSrcColor: return VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR;
    case Blend::SrcAlpha: return VK_BLEND_FACTOR_SRC_ALPHA;
    case Blend::InvSrcAlpha: return VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    case Blend::DestAlpha: return VK_BLEND_FACTOR_DST_ALPHA;
    case Blend::InvDestAlpha: return VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA;
    case Blend::DestColor: return VK_BLEND_FACTOR_DST_COLOR;
    case Blend::InvDestColor: return VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR;
    case Blend::SrcAlphaSat: return VK_BLEND_FACTOR_SRC_ALPHA_SATURATE;
    case Blend::BlendFactor: return VK_BLEND_FACTOR_CONSTANT_COLOR;
    case Blend::InvBlendFactor: return VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_COLOR;
    case Blend::Src1Color: return VK_BLEND_FACTOR_SRC1_COLOR;
    case Blend::InvSrc1Color: return VK_BLEND_FACTOR_ONE_MINUS_SRC1_COLOR;
    case Blend::Src1Alpha: return VK_BLEND_FACTOR_SRC1_ALPHA;
    case Blend::InvSrc1Alpha: return VK_BLEND_FACTOR_ONE_MINUS_SRC1_ALPHA;
    }
    return VK_BLEND_FACTOR_ZERO;
}

// In the alpha equation Direct3D's colour factors read alpha.
VkBlendFactor alphaFactor(Blend blend)
{
    switch (blend) {
    case Blend::BlendFactor: return VK_BLEND_FACTOR_CONSTANT_ALPHA;
    case Blend::InvBlendFactor: return VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_ALPHA;
    default: return blendFactor(blend);
    }
}

VkBlendOp blendOp(BlendOp op)
{
    switch (op) {
    case BlendOp::Subtract: return VK_BLEND_OP_SUBTRACT;
    case BlendOp::RevSubtract: return VK_BLEND_OP_REVERSE_SUBTRACT;
    case BlendOp::Min: return VK_BLEND_OP_MIN;
    case BlendOp::Max: return VK_BLEND_OP_MAX;
    default: return VK_BLEND_OP_ADD;
    }
}

uint32_t registerBase(ResourceType type)
{
    switch (type) {
    case ResourceType::ConstantBuffer: return Binding::ConstantBufferBase;
    case ResourceType::Texture: return Binding::TextureBase;
    case ResourceType::Sampler: return Binding::SamplerBase;
    default: return Binding::UnorderedAccessBase;
    }
}

VkDescriptorType descriptorType(ResourceType type)
{
    switch (type) {
    case ResourceType::ConstantBuffer: return VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    case ResourceType::Texture: return VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
    case ResourceType::Sampler: return VK_DESCRIPTOR_TYPE_SAMPLER;
    default: return VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
    }
}

} // namespace

struct ContextState {
    std::shared_ptr<Shader> vs, ps, cs;
    std::shared_ptr<InputLayout> layout;
    Topology topology = Topology::TriangleList;
    VertexBinding vertexBuffers[4];
    StageBindings stages[3];
    std::shared_ptr<View> computeUavs[Binding::UnorderedAccessSlots];
    std::shared_ptr<View> targets[8];
    uint32_t targetCount = 0;
    std::shared_ptr<View> pixelUavs[Binding::UnorderedAccessSlots];
    std::shared_ptr<BlendState> blend;
    float blendFactor[4] = {1, 1, 1, 1};
    std::shared_ptr<RasterizerState> raster;
    Viewport viewport;
    bool viewportSet = false;

    // Recording.
    uint64_t serial = 0;
    bool rendering = false;
    std::vector<uint64_t> renderingViews;
    VkExtent2D renderArea{};
    VkPipeline boundPipeline = VK_NULL_HANDLE;
    VkPipelineBindPoint boundPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    bool graphicsDirty = true;
    const PipelineEntry* graphics = nullptr;
    bool computeDirty = true;
    const PipelineEntry* compute = nullptr;
    std::vector<uint8_t> scratch;
};

Context::Context(std::shared_ptr<Core> core) : core_(std::move(core)), state_(std::make_unique<ContextState>()) {}

Context::~Context()
{
    std::lock_guard lock(core_->mutex);
    if (state_->rendering) {
        vkCmdEndRendering(core_->mainCommands());
        state_->rendering = false;
    }
    state_.reset();
}

// ---------------------------------------------------------------- helpers

namespace {

struct Recorder {
    Core& core;
    ContextState& s;

    VkCommandBuffer commands()
    {
        if (s.serial != core.current.serial) {
            s.serial = core.current.serial;
            s.rendering = false;
            s.boundPipeline = VK_NULL_HANDLE;
        }
        return core.mainCommands();
    }

    void endRendering()
    {
        if (s.rendering && s.serial == core.current.serial)
            vkCmdEndRendering(core.mainCommands());
        s.rendering = false;
    }

    void submit()
    {
        endRendering();
        core.submit();
    }

    bool attachment(const TextureImpl* texture) const
    {
        if (!s.rendering)
            return false;
        for (uint32_t i = 0; i < s.targetCount; ++i)
            if (s.targets[i] && s.targets[i]->resource().get() == texture)
                return true;
        return false;
    }

    // Emits the barrier the uses need after what came before, then records
    // the uses. Returns false when no barrier was needed.
    void synchronise(const std::vector<Use>& uses, bool keepRendering)
    {
        VkMemoryBarrier2 barrier{VK_STRUCTURE_TYPE_MEMORY_BARRIER_2};
        bool needed = false;
        for (const Use& use : uses) {
            Track& t = use.texture->track;
            if (use.write) {
                bool continuing = keepRendering && use.stage == VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT &&
                                  t.writeStages == VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT &&
                                  t.readStages == 0 && attachment(use.texture);
                if ((t.writeStages || t.readStages) && !continuing) {
                    needed = true;
                    barrier.srcStageMask |= t.writeStages | t.readStages;
                    barrier.srcAccessMask |= t.writeAccess;
                    barrier.dstStageMask |= use.stage;
                    barrier.dstAccessMask |= use.access;
                }
            } else if (t.writeStages && ((t.readStages & use.stage) != use.stage || (t.readAccess & use.access) != use.access)) {
                needed = true;
                barrier.srcStageMask |= t.writeStages;
                barrier.srcAccessMask |= t.writeAccess;
                barrier.dstStageMask |= use.stage;
                barrier.dstAccessMask |= use.access;
            }
        }
        if (needed) {
            endRendering();
            VkDependencyInfo dependency{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
            dependency.memoryBarrierCount = 1;
            dependency.pMemoryBarriers = &barrier;
            vkCmdPipelineBarrier2(commands(), &dependency);
        } else if (!keepRendering) {
            endRendering();
        }
        for (const Use& use : uses) {
            Track& t = use.texture->track;
            if (use.write) {
                t.writeStages = use.stage;
                t.writeAccess = use.access & (VK_ACCESS_2_SHADER_STORAGE_WRITE_BIT |
                                              VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_2_TRANSFER_WRITE_BIT);
                t.readStages = 0;
                t.readAccess = 0;
            } else {
                t.readStages |= use.stage;
                t.readAccess |= use.access;
            }
        }
    }

    ArenaSlice upload(BufferImpl* buffer, const ConstantBufferInfo* info, VkDeviceSize* size)
    {
        VkDeviceSize wanted = info ? std::max<VkDeviceSize>(info->spirvSize, 16)
                                   : (buffer ? buffer->data.size() : 16);
        wanted = (wanted + 15) / 16 * 16;
        *size = wanted;
        VkDeviceSize alignment = std::max<VkDeviceSize>(core.properties.limits.minUniformBufferOffsetAlignment, 16);
        if (buffer && buffer->uploadedSerial == core.current.serial && buffer->uploadedVersion == buffer->version &&
            buffer->uploadedLayout == info && buffer->uploaded.data)
            return buffer->uploaded;
        ArenaSlice slice = core.arena(wanted, alignment);
        if (!slice.data)
            return slice;
        if (!buffer) {
            std::memset(slice.data, 0, wanted);
            return slice;
        }
        if (info && !info->repack.empty()) {
            repackConstants(*info, buffer->data.data(), buffer->data.size(), slice.data);
        } else {
            size_t copy = std::min<size_t>(wanted, buffer->data.size());
            std::memcpy(slice.data, buffer->data.data(), copy);
            if (copy < wanted)
                std::memset(slice.data + copy, 0, wanted - copy);
        }
        buffer->uploadedSerial = core.current.serial;
        buffer->uploadedVersion = buffer->version;
        buffer->uploadedLayout = info;
        buffer->uploaded = slice;
        return slice;
    }
};

std::string formatKey(const std::shared_ptr<View>* views, uint32_t count)
{
    std::string key;
    for (uint32_t i = 0; i < count; ++i)
        key += std::to_string(views[i] ? static_cast<ViewImpl*>(views[i].get())->textureImpl()->info->dxgi : 0) + ",";
    return key;
}

VkShaderModule createModule(VkDevice device, const std::vector<uint32_t>& words)
{
    VkShaderModuleCreateInfo info{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    info.codeSize = words.size() * 4;
    info.pCode = words.data();
    VkShaderModule module = VK_NULL_HANDLE;
    if (vkCreateShaderModule(device, &info, nullptr, &module) != VK_SUCCESS)
        return VK_NULL_HANDLE;
    return module;
}

// The storage formats of the unordered-access views bound to a stage, by
// binding, for the image-format words of the shader.
std::map<uint32_t, uint32_t> storageFormats(const Shader& shader, const std::shared_ptr<View>* uavs)
{
    std::map<uint32_t, uint32_t> formats;
    for (const auto& resource : shader.reflection().resources) {
        if (resource.type != ResourceType::UnorderedAccess || resource.bindPoint >= Binding::UnorderedAccessSlots)
            continue;
        const auto& view = uavs[resource.bindPoint];
        if (view)
            formats[Binding::UnorderedAccessBase + resource.bindPoint] =
                Spirv::imageFormatOf(static_cast<ViewImpl*>(view.get())->textureImpl()->info->dxgi);
    }
    return formats;
}

std::string storageKey(const std::map<uint32_t, uint32_t>& formats)
{
    std::string key;
    for (const auto& [binding, format] : formats)
        key += std::to_string(binding) + "=" + std::to_string(format) + ",";
    return key;
}

void addBindings(const Shader& shader, uint32_t offset, VkShaderStageFlags stage,
                 std::vector<VkDescriptorSetLayoutBinding>& bindings)
{
    for (const auto& resource : shader.reflection().resources) {
        VkDescriptorSetLayoutBinding binding{};
        binding.binding = offset + registerBase(resource.type) + resource.bindPoint;
        binding.descriptorType = descriptorType(resource.type);
        binding.descriptorCount = resource.bindCount;
        binding.stageFlags = stage;
        bindings.push_back(binding);
    }
}

} // namespace

// ---------------------------------------------------------------- state

namespace {

// A pipeline is looked up again only when something it is built from changed.
template <typename T>
void replace(T& slot, const T& value, bool& dirty)
{
    if (slot != value) {
        slot = value;
        dirty = true;
    }
}

} // namespace

void Context::vsSetShader(const std::shared_ptr<Shader>& shader)
{
    std::lock_guard lock(core_->mutex);
    replace(state_->vs, shader, state_->graphicsDirty);
}

void Context::psSetShader(const std::shared_ptr<Shader>& shader)
{
    std::lock_guard lock(core_->mutex);
    replace(state_->ps, shader, state_->graphicsDirty);
}

void Context::csSetShader(const std::shared_ptr<Shader>& shader)
{
    std::lock_guard lock(core_->mutex);
    replace(state_->cs, shader, state_->computeDirty);
}

void Context::iaSetInputLayout(const std::shared_ptr<InputLayout>& layout)
{
    std::lock_guard lock(core_->mutex);
    replace(state_->layout, layout, state_->graphicsDirty);
}

void Context::iaSetPrimitiveTopology(Topology topology)
{
    std::lock_guard lock(core_->mutex);
    state_->topology = topology;
}

void Context::iaSetVertexBuffer(uint32_t slot, const std::shared_ptr<Buffer>& buffer, uint32_t stride, uint32_t offset)
{
    if (slot >= 4)
        return;
    std::lock_guard lock(core_->mutex);
    state_->vertexBuffers[slot] = {buffer, stride, offset};
}

void Context::setConstantBuffer(ShaderStage stage, uint32_t slot, const std::shared_ptr<Buffer>& buffer)
{
    if (slot >= Binding::SlotsPerClass)
        return;
    std::lock_guard lock(core_->mutex);
    state_->stages[uint32_t(stage)].constantBuffers[slot] = buffer;
}

void Context::setShaderResource(ShaderStage stage, uint32_t slot, const std::shared_ptr<View>& view)
{
    if (slot >= Binding::SlotsPerClass || (view && view->kind() != ViewKind::ShaderResource))
        return;
    std::lock_guard lock(core_->mutex);
    state_->stages[uint32_t(stage)].resources[slot] = view;
}

void Context::setSampler(ShaderStage stage, uint32_t slot, const std::shared_ptr<SamplerState>& sampler)
{
    if (slot >= Binding::SlotsPerClass)
        return;
    std::lock_guard lock(core_->mutex);
    state_->stages[uint32_t(stage)].samplers[slot] = sampler;
}

void Context::csSetUnorderedAccessView(uint32_t slot, const std::shared_ptr<View>& view)
{
    if (slot >= Binding::UnorderedAccessSlots || (view && view->kind() != ViewKind::UnorderedAccess))
        return;
    std::lock_guard lock(core_->mutex);
    replace(state_->computeUavs[slot], view, state_->computeDirty);
}

void Context::omSetRenderTargets(uint32_t count, const std::shared_ptr<View>* targets)
{
    omSetRenderTargetsAndUnorderedAccessViews(count, targets, 0, 0, nullptr);
}

void Context::omSetRenderTargetsAndUnorderedAccessViews(uint32_t count, const std::shared_ptr<View>* targets,
                                                        uint32_t uavStart, uint32_t uavCount,
                                                        const std::shared_ptr<View>* uavs)
{
    std::lock_guard lock(core_->mutex);
    ContextState& s = *state_;
    count = std::min<uint32_t>(count, 8);
    for (uint32_t i = 0; i < 8; ++i) {
        std::shared_ptr<View> view = i < count && targets && targets[i] &&
                                             targets[i]->kind() == ViewKind::RenderTarget
                                         ? targets[i]
                                         : nullptr;
        replace(s.targets[i], view, s.graphicsDirty);
    }
    s.targetCount = count;
    for (uint32_t i = 0; i < Binding::UnorderedAccessSlots; ++i) {
        std::shared_ptr<View> view;
        if (uavs && i >= uavStart && i < uavStart + uavCount && uavs[i - uavStart] &&
            uavs[i - uavStart]->kind() == ViewKind::UnorderedAccess)
            view = uavs[i - uavStart];
        replace(s.pixelUavs[i], view, s.graphicsDirty);
    }
}

void Context::omSetBlendState(const std::shared_ptr<BlendState>& state, const float factor[4], uint32_t)
{
    std::lock_guard lock(core_->mutex);
    replace(state_->blend, state, state_->graphicsDirty);
    for (int i = 0; i < 4; ++i)
        state_->blendFactor[i] = factor ? factor[i] : 1.0f;
}

void Context::rsSetState(const std::shared_ptr<RasterizerState>& state)
{
    std::lock_guard lock(core_->mutex);
    replace(state_->raster, state, state_->graphicsDirty);
}

void Context::rsSetViewport(const Viewport& viewport)
{
    std::lock_guard lock(core_->mutex);
    state_->viewport = viewport;
    state_->viewportSet = true;
}

void Context::clearState()
{
    std::lock_guard lock(core_->mutex);
    Recorder{*core_, *state_}.endRendering();
    auto fresh = std::make_unique<ContextState>();
    fresh->serial = state_->serial;
    state_ = std::move(fresh);
}

uint64_t Context::pipelineCount() const
{
    std::lock_guard lock(core_->mutex);
    return core_->pipelines.size();
}

// ---------------------------------------------------------------- pipelines

static const PipelineEntry* graphicsPipeline(Core& core, ContextState& s)
{
    if (!s.graphicsDirty && s.graphics)
        return s.graphics;
    if (!s.vs || !s.ps)
        return nullptr;
    const RasterizerDesc raster = s.raster ? s.raster->desc() : RasterizerDesc{};
    const BlendDesc blend = s.blend ? s.blend->desc() : BlendDesc{};
    bool dualSource = false;
    for (const auto& target : blend.renderTarget) {
        dualSource = dualSource || (target.blendEnable && (usesSecondSource(target.srcBlend) ||
                                                           usesSecondSource(target.destBlend) ||
                                                           usesSecondSource(target.srcBlendAlpha) ||
                                                           usesSecondSource(target.destBlendAlpha)));
        if (!blend.independentBlendEnable)
            break;
    }
    std::map<uint32_t, uint32_t> uavFormats = storageFormats(*s.ps, s.pixelUavs);

    std::string key = "g" + std::to_string(s.vs->uniqueId()) + "," + std::to_string(s.ps->uniqueId()) + "," +
                      std::to_string(s.layout ? s.layout->uniqueId() : 0) + "," +
                      std::to_string(s.blend ? s.blend->uniqueId() : 0) + "," +
                      std::to_string(s.raster ? s.raster->uniqueId() : 0) + "|" + formatKey(s.targets, s.targetCount) +
                      "|" + storageKey(uavFormats);
    s.graphicsDirty = false;
    auto found = core.pipelines.find(key);
    if (found != core.pipelines.end())
        return s.graphics = &found->second;

    auto* vs = static_cast<ShaderImpl*>(s.vs.get());
    auto* ps = static_cast<ShaderImpl*>(s.ps.get());
    PipelineEntry entry;
    entry.shaderIds = {vs->uniqueId(), ps->uniqueId()};
    addBindings(*vs, VertexBindingOffset, VK_SHADER_STAGE_VERTEX_BIT, entry.bindings);
    addBindings(*ps, 0, VK_SHADER_STAGE_FRAGMENT_BIT, entry.bindings);
    entry.layout = core.pipelineLayout(entry.bindings);
    if (!entry.layout)
        return s.graphics = nullptr;

    Spirv::Module vertexModule(vs->words);
    vertexModule.shiftBindings(VertexBindingOffset);
    Spirv::Module pixelModule(ps->words);
    pixelModule.setStorageImageFormats(uavFormats);
    if (dualSource)
        pixelModule.makeDualSourceOutput();
    // Pixel inputs meet vertex outputs by semantic, as in Direct3D.
    std::map<uint32_t, uint32_t> locations;
    for (const auto& in : ps->reflection().inputs) {
        if (in.systemValue)
            continue;
        for (const auto& out : vs->reflection().outputs)
            if (!out.systemValue && strcasecmp(out.semanticName.c_str(), in.semanticName.c_str()) == 0 &&
                out.semanticIndex == in.semanticIndex)
                locations[in.location] = out.location;
    }
    pixelModule.remapInputLocations(locations);
    VkShaderModule modules[2] = {createModule(core.device, vertexModule.words()),
                                 createModule(core.device, pixelModule.words())};

    VkPipelineShaderStageCreateInfo stages[2]{};
    for (int i = 0; i < 2; ++i) {
        stages[i].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        stages[i].stage = i == 0 ? VK_SHADER_STAGE_VERTEX_BIT : VK_SHADER_STAGE_FRAGMENT_BIT;
        stages[i].module = modules[i];
        stages[i].pName = "main";
    }

    std::vector<VkVertexInputBindingDescription> vertexBindings;
    std::vector<VkVertexInputAttributeDescription> attributes;
    if (s.layout) {
        for (const auto& element : s.layout->elements()) {
            attributes.push_back({element.location, element.inputSlot, vertexFormat(element.format), element.offset});
            bool known = false;
            for (const auto& b : vertexBindings)
                known = known || b.binding == element.inputSlot;
            if (!known)
                vertexBindings.push_back({element.inputSlot, 0, VK_VERTEX_INPUT_RATE_VERTEX});
        }
    }
    VkPipelineVertexInputStateCreateInfo vertexInput{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
    vertexInput.vertexBindingDescriptionCount = uint32_t(vertexBindings.size());
    vertexInput.pVertexBindingDescriptions = vertexBindings.data();
    vertexInput.vertexAttributeDescriptionCount = uint32_t(attributes.size());
    vertexInput.pVertexAttributeDescriptions = attributes.data();

    VkPipelineInputAssemblyStateCreateInfo assembly{VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
    assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    VkPipelineViewportStateCreateInfo viewport{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;
    VkPipelineRasterizationStateCreateInfo rasterization{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
    rasterization.polygonMode = raster.fillMode == FillMode::Wireframe ? VK_POLYGON_MODE_LINE : VK_POLYGON_MODE_FILL;
    rasterization.cullMode = raster.cullMode == CullMode::Back    ? VK_CULL_MODE_BACK_BIT
                             : raster.cullMode == CullMode::Front ? VK_CULL_MODE_FRONT_BIT
                                                                  : VK_CULL_MODE_NONE;
    // With the viewport flipped, framebuffer winding is Direct3D's screen winding.
    rasterization.frontFace = raster.frontCounterClockwise ? VK_FRONT_FACE_COUNTER_CLOCKWISE : VK_FRONT_FACE_CLOCKWISE;
    rasterization.lineWidth = 1.0f;
    VkPipelineMultisampleStateCreateInfo multisample{VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
    multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;

    VkPipelineColorBlendAttachmentState attachments[8]{};
    VkFormat formats[8]{};
    for (uint32_t i = 0; i < s.targetCount; ++i) {
        const RenderTargetBlendDesc& d = blend.renderTarget[blend.independentBlendEnable ? i : 0];
        VkPipelineColorBlendAttachmentState& a = attachments[i];
        a.blendEnable = d.blendEnable;
        a.srcColorBlendFactor = blendFactor(d.srcBlend);
        a.dstColorBlendFactor = blendFactor(d.destBlend);
        a.colorBlendOp = blendOp(d.blendOp);
        a.srcAlphaBlendFactor = alphaFactor(d.srcBlendAlpha);
        a.dstAlphaBlendFactor = alphaFactor(d.destBlendAlpha);
        a.alphaBlendOp = blendOp(d.blendOpAlpha);
        a.colorWriteMask = d.renderTargetWriteMask & 0xf;
        formats[i] = s.targets[i] ? static_cast<ViewImpl*>(s.targets[i].get())->textureImpl()->info->vk
                                  : VK_FORMAT_UNDEFINED;
        if (!s.targets[i])
            a.blendEnable = VK_FALSE;
    }
    VkPipelineColorBlendStateCreateInfo colorBlend{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
    colorBlend.attachmentCount = s.targetCount;
    colorBlend.pAttachments = attachments;
    VkPipelineDepthStencilStateCreateInfo depth{VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};

    VkDynamicState dynamics[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR, VK_DYNAMIC_STATE_BLEND_CONSTANTS,
                                 VK_DYNAMIC_STATE_PRIMITIVE_TOPOLOGY, VK_DYNAMIC_STATE_VERTEX_INPUT_BINDING_STRIDE};
    VkPipelineDynamicStateCreateInfo dynamic{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
    dynamic.dynamicStateCount = 5;
    dynamic.pDynamicStates = dynamics;

    VkPipelineRenderingCreateInfo rendering{VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO};
    rendering.colorAttachmentCount = s.targetCount;
    rendering.pColorAttachmentFormats = formats;

    VkGraphicsPipelineCreateInfo info{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
    info.pNext = &rendering;
    info.stageCount = 2;
    info.pStages = stages;
    info.pVertexInputState = &vertexInput;
    info.pInputAssemblyState = &assembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &rasterization;
    info.pMultisampleState = &multisample;
    info.pDepthStencilState = &depth;
    info.pColorBlendState = &colorBlend;
    info.pDynamicState = &dynamic;
    info.layout = entry.layout;
    VkResult result = VK_ERROR_INITIALIZATION_FAILED;
    if (modules[0] && modules[1])
        result = vkCreateGraphicsPipelines(core.device, core.pipelineCache, 1, &info, nullptr, &entry.pipeline);
    for (VkShaderModule module : modules)
        if (module)
            vkDestroyShaderModule(core.device, module, nullptr);
    if (result != VK_SUCCESS) {
        System::Log::error("Platform::Gpu::Context::draw", "vkCreateGraphicsPipelines failed (%d).", int(result));
        return s.graphics = nullptr;
    }
    return s.graphics = &(core.pipelines[key] = entry);
}

static const PipelineEntry* computePipeline(Core& core, ContextState& s)
{
    if (!s.computeDirty && s.compute)
        return s.compute;
    if (!s.cs)
        return nullptr;
    std::map<uint32_t, uint32_t> uavFormats = storageFormats(*s.cs, s.computeUavs);
    std::string key = "c" + std::to_string(s.cs->uniqueId()) + "|" + storageKey(uavFormats);
    s.computeDirty = false;
    auto found = core.pipelines.find(key);
    if (found != core.pipelines.end())
        return s.compute = &found->second;

    auto* cs = static_cast<ShaderImpl*>(s.cs.get());
    PipelineEntry entry;
    entry.shaderIds = {cs->uniqueId()};
    addBindings(*cs, 0, VK_SHADER_STAGE_COMPUTE_BIT, entry.bindings);
    entry.layout = core.pipelineLayout(entry.bindings);
    if (!entry.layout)
        return s.compute = nullptr;
    Spirv::Module module(cs->words);
    module.setStorageImageFormats(uavFormats);
    VkShaderModule shader = createModule(core.device, module.words());
    VkComputePipelineCreateInfo info{VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO};
    info.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    info.stage.module = shader;
    info.stage.pName = "main";
    info.layout = entry.layout;
    VkResult result = VK_ERROR_INITIALIZATION_FAILED;
    if (shader) {
        result = vkCreateComputePipelines(core.device, core.pipelineCache, 1, &info, nullptr, &entry.pipeline);
        vkDestroyShaderModule(core.device, shader, nullptr);
    }
    if (result != VK_SUCCESS) {
        System::Log::error("Platform::Gpu::Context::dispatch", "vkCreateComputePipelines failed (%d).", int(result));
        return s.compute = nullptr;
    }
    return s.compute = &(core.pipelines[key] = entry);
}

// ---------------------------------------------------------------- descriptors

static void pushDescriptors(Recorder& r, const PipelineEntry& entry, VkPipelineBindPoint point,
                            const std::shared_ptr<Shader>* shaders, const StageBindings** bindings,
                            const std::shared_ptr<View>* uavs, const std::vector<const TextureImpl*>& hidden)
{
    std::vector<VkWriteDescriptorSet> writes;
    std::vector<VkDescriptorBufferInfo> buffers;
    std::vector<VkDescriptorImageInfo> images;
    size_t total = 0;
    for (const auto& b : entry.bindings)
        total += b.descriptorCount;
    buffers.reserve(total);
    images.reserve(total);

    for (const auto& b : entry.bindings) {
        uint32_t stage = b.binding >= VertexBindingOffset ? 1 : 0;
        uint32_t local = b.binding - stage * VertexBindingOffset;
        const Shader& shader = *shaders[stage];
        const StageBindings& slots = *bindings[stage];
        VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
        write.dstBinding = b.binding;
        write.descriptorCount = b.descriptorCount;
        write.descriptorType = b.descriptorType;
        for (uint32_t k = 0; k < b.descriptorCount; ++k) {
            switch (b.descriptorType) {
            case VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER: {
                uint32_t slot = local - Binding::ConstantBufferBase + k;
                auto* buffer = slot < Binding::SlotsPerClass
                                   ? static_cast<BufferImpl*>(slots.constantBuffers[slot].get())
                                   : nullptr;
                VkDeviceSize size = 0;
                ArenaSlice slice = r.upload(buffer, shader.reflection().constantBufferAt(slot), &size);
                buffers.push_back({slice.buffer, slice.offset, size});
                if (k == 0)
                    write.pBufferInfo = &buffers.back();
                break;
            }
            case VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE: {
                uint32_t slot = local - Binding::TextureBase + k;
                const auto& view = slot < Binding::SlotsPerClass ? slots.resources[slot] : nullptr;
                VkImageView handle = VK_NULL_HANDLE;
                if (view) {
                    auto* impl = static_cast<ViewImpl*>(view.get());
                    if (std::find(hidden.begin(), hidden.end(), impl->textureImpl()) == hidden.end())
                        handle = impl->view;
                }
                images.push_back({VK_NULL_HANDLE, handle, VK_IMAGE_LAYOUT_GENERAL});
                if (k == 0)
                    write.pImageInfo = &images.back();
                break;
            }
            case VK_DESCRIPTOR_TYPE_SAMPLER: {
                uint32_t slot = local - Binding::SamplerBase + k;
                const auto& sampler = slot < Binding::SlotsPerClass ? slots.samplers[slot] : nullptr;
                images.push_back({sampler ? static_cast<SamplerStateImpl*>(sampler.get())->sampler : r.core.defaultSampler,
                                  VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED});
                if (k == 0)
                    write.pImageInfo = &images.back();
                break;
            }
            default: {
                uint32_t slot = local - Binding::UnorderedAccessBase + k;
                const auto& view = slot < Binding::UnorderedAccessSlots ? uavs[slot] : nullptr;
                images.push_back({VK_NULL_HANDLE, view ? static_cast<ViewImpl*>(view.get())->view : VK_NULL_HANDLE,
                                  VK_IMAGE_LAYOUT_GENERAL});
                if (k == 0)
                    write.pImageInfo = &images.back();
                break;
            }
            }
        }
        writes.push_back(write);
    }
    if (!writes.empty())
        r.core.pushDescriptorSet(r.commands(), point, entry.layout, 0, uint32_t(writes.size()), writes.data());
}

// ---------------------------------------------------------------- commands

// The storage images a shader writes through the bound unordered-access views.
static void addStorageUses(const Shader& shader, const std::shared_ptr<View>* uavs, VkPipelineStageFlags2 stage,
                           std::vector<Use>& uses, std::vector<const TextureImpl*>& written)
{
    for (const auto& resource : shader.reflection().resources) {
        if (resource.type != ResourceType::UnorderedAccess)
            continue;
        for (uint32_t k = 0; k < resource.bindCount; ++k) {
            uint32_t slot = resource.bindPoint + k;
            if (slot < Binding::UnorderedAccessSlots && uavs[slot]) {
                TextureImpl* t = static_cast<ViewImpl*>(uavs[slot].get())->textureImpl();
                uses.push_back({t, stage, VK_ACCESS_2_SHADER_STORAGE_READ_BIT | VK_ACCESS_2_SHADER_STORAGE_WRITE_BIT,
                                true});
                written.push_back(t);
            }
        }
    }
}

// The textures a shader samples; one the same command writes is left out,
// since it reads as unbound.
static void addSampledUses(const Shader& shader, const StageBindings& slots, VkPipelineStageFlags2 stage,
                           const std::vector<const TextureImpl*>& written, std::vector<Use>& uses)
{
    for (const auto& resource : shader.reflection().resources) {
        if (resource.type != ResourceType::Texture)
            continue;
        for (uint32_t k = 0; k < resource.bindCount; ++k) {
            uint32_t slot = resource.bindPoint + k;
            if (slot >= Binding::SlotsPerClass || !slots.resources[slot])
                continue;
            TextureImpl* t = static_cast<ViewImpl*>(slots.resources[slot].get())->textureImpl();
            if (std::find(written.begin(), written.end(), t) == written.end())
                uses.push_back({t, stage, VK_ACCESS_2_SHADER_SAMPLED_READ_BIT, false});
        }
    }
}

static void bindPipeline(ContextState& s, VkCommandBuffer commands, VkPipelineBindPoint point, VkPipeline pipeline)
{
    if (s.boundPipeline != pipeline || s.boundPoint != point) {
        vkCmdBindPipeline(commands, point, pipeline);
        s.boundPipeline = pipeline;
        s.boundPoint = point;
    }
}

void Context::draw(uint32_t vertexCount, uint32_t startVertex)
{
    std::lock_guard lock(core_->mutex);
    ContextState& s = *state_;
    Recorder r{*core_, s};
    r.commands();
    if (!s.viewportSet || vertexCount == 0)
        return;
    const PipelineEntry* entry = graphicsPipeline(*core_, s);
    if (!entry)
        return;

    // What the draw touches; a shader input that is also written by this
    // draw reads as unbound, as Direct3D unbinds it.
    std::vector<Use> uses;
    std::vector<const TextureImpl*> written;
    VkExtent2D area{UINT32_MAX, UINT32_MAX};
    for (uint32_t i = 0; i < s.targetCount; ++i) {
        if (!s.targets[i])
            continue;
        TextureImpl* t = static_cast<ViewImpl*>(s.targets[i].get())->textureImpl();
        uses.push_back({t, VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT,
                        VK_ACCESS_2_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT, true});
        written.push_back(t);
        area.width = std::min(area.width, t->desc().width);
        area.height = std::min(area.height, t->desc().height);
    }
    addStorageUses(*s.ps, s.pixelUavs, VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT, uses, written);
    addSampledUses(*s.ps, s.stages[uint32_t(ShaderStage::Pixel)], VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT, written,
                   uses);
    addSampledUses(*s.vs, s.stages[uint32_t(ShaderStage::Vertex)], VK_PIPELINE_STAGE_2_VERTEX_SHADER_BIT, written,
                   uses);
    if (area.width == UINT32_MAX) {
        area.width = uint32_t(std::max(1.0f, s.viewport.topLeftX + s.viewport.width));
        area.height = uint32_t(std::max(1.0f, s.viewport.topLeftY + s.viewport.height));
    }

    // Rendering goes on across draws into the same targets.
    std::vector<uint64_t> views;
    for (uint32_t i = 0; i < s.targetCount; ++i)
        views.push_back(s.targets[i] ? s.targets[i]->uniqueId() : 0);
    bool sameTargets = s.rendering && views == s.renderingViews && area.width == s.renderArea.width &&
                       area.height == s.renderArea.height;
    r.synchronise(uses, sameTargets);
    VkCommandBuffer commands = r.commands();
    if (!s.rendering) {
        VkRenderingAttachmentInfo attachments[8]{};
        for (uint32_t i = 0; i < s.targetCount; ++i) {
            attachments[i].sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
            attachments[i].imageView = s.targets[i] ? static_cast<ViewImpl*>(s.targets[i].get())->view : VK_NULL_HANDLE;
            attachments[i].imageLayout = VK_IMAGE_LAYOUT_GENERAL;
            attachments[i].loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
            attachments[i].storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        }
        VkRenderingInfo rendering{VK_STRUCTURE_TYPE_RENDERING_INFO};
        rendering.renderArea = {{0, 0}, area};
        rendering.layerCount = 1;
        rendering.colorAttachmentCount = s.targetCount;
        rendering.pColorAttachments = attachments;
        vkCmdBeginRendering(commands, &rendering);
        s.rendering = true;
        s.renderingViews = views;
        s.renderArea = area;
        s.boundPipeline = VK_NULL_HANDLE;
    }
    bindPipeline(s, commands, VK_PIPELINE_BIND_POINT_GRAPHICS, entry->pipeline);
    // A negative height keeps Direct3D's clip space: +y is up, row 0 is the top.
    VkViewport viewport{s.viewport.topLeftX, s.viewport.topLeftY + s.viewport.height, s.viewport.width,
                        -s.viewport.height, s.viewport.minDepth, s.viewport.maxDepth};
    vkCmdSetViewport(commands, 0, 1, &viewport);
    VkRect2D scissor{{0, 0}, area};
    vkCmdSetScissor(commands, 0, 1, &scissor);
    vkCmdSetBlendConstants(commands, s.blendFactor);
    VkPrimitiveTopology topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    switch (s.topology) {
    case Topology::PointList: topology = VK_PRIMITIVE_TOPOLOGY_POINT_LIST; break;
    case Topology::LineList: topology = VK_PRIMITIVE_TOPOLOGY_LINE_LIST; break;
    case Topology::LineStrip: topology = VK_PRIMITIVE_TOPOLOGY_LINE_STRIP; break;
    case Topology::TriangleStrip: topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP; break;
    default: break;
    }
    vkCmdSetPrimitiveTopology(commands, topology);

    const std::shared_ptr<Shader> byBinding[2] = {s.ps, s.vs};
    const StageBindings* stageSlots[2] = {&s.stages[uint32_t(ShaderStage::Pixel)],
                                          &s.stages[uint32_t(ShaderStage::Vertex)]};
    std::vector<const TextureImpl*> hidden(written.begin(), written.end());
    pushDescriptors(r, *entry, VK_PIPELINE_BIND_POINT_GRAPHICS, byBinding, stageSlots, s.pixelUavs, hidden);

    if (s.layout) {
        for (uint32_t slot = 0; slot < 4; ++slot) {
            bool used = false;
            for (const auto& element : s.layout->elements())
                used = used || element.inputSlot == slot;
            if (!used)
                continue;
            auto* buffer = static_cast<BufferImpl*>(s.vertexBuffers[slot].buffer.get());
            if (!buffer)
                return;
            VkDeviceSize size = 0;
            ArenaSlice slice = r.upload(buffer, nullptr, &size);
            if (!slice.data)
                return;
            VkDeviceSize offset = slice.offset + s.vertexBuffers[slot].offset;
            VkDeviceSize stride = s.vertexBuffers[slot].stride;
            vkCmdBindVertexBuffers2(commands, slot, 1, &slice.buffer, &offset, nullptr, &stride);
        }
    }
    vkCmdDraw(commands, vertexCount, 1, startVertex, 0);
    if (++core_->current.commands > MaxCommandsPerSubmission)
        r.submit();
}

void Context::dispatch(uint32_t x, uint32_t y, uint32_t z)
{
    std::lock_guard lock(core_->mutex);
    ContextState& s = *state_;
    Recorder r{*core_, s};
    r.commands();
    if (x == 0 || y == 0 || z == 0)
        return;
    const PipelineEntry* entry = computePipeline(*core_, s);
    if (!entry)
        return;
    std::vector<Use> uses;
    std::vector<const TextureImpl*> written;
    addStorageUses(*s.cs, s.computeUavs, VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT, uses, written);
    const StageBindings& slots = s.stages[uint32_t(ShaderStage::Compute)];
    addSampledUses(*s.cs, slots, VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT, written, uses);
    r.synchronise(uses, false);
    VkCommandBuffer commands = r.commands();
    bindPipeline(s, commands, VK_PIPELINE_BIND_POINT_COMPUTE, entry->pipeline);
    const std::shared_ptr<Shader> shaders[2] = {s.cs, s.cs};
    const StageBindings* stageSlots[2] = {&slots, &slots};
    pushDescriptors(r, *entry, VK_PIPELINE_BIND_POINT_COMPUTE, shaders, stageSlots, s.computeUavs, written);
    vkCmdDispatch(commands, x, y, z);
    if (++core_->current.commands > MaxCommandsPerSubmission)
        r.submit();
}

void Context::clearRenderTargetView(const std::shared_ptr<View>& target, const float color[4])
{
    if (!target || target->kind() != ViewKind::RenderTarget)
        return;
    clearView(target, color, nullptr, 0);
}

void Context::clearUnorderedAccessViewFloat(const std::shared_ptr<View>& view, const float values[4])
{
    if (!view || view->kind() != ViewKind::UnorderedAccess)
        return;
    clearView(view, values, nullptr, 0);
}

void Context::clearView(const std::shared_ptr<View>& view, const float color[4], const Rect* rects, uint32_t count)
{
    if (!view)
        return;
    std::lock_guard lock(core_->mutex);
    Recorder r{*core_, *state_};
    TextureImpl* t = static_cast<ViewImpl*>(view.get())->textureImpl();
    VkClearColorValue value{};
    std::memcpy(value.float32, color, sizeof(float) * 4);
    if (t->info->emulation == Emulation::A8)
        value.float32[0] = value.float32[1] = value.float32[2] = 0.0f;

    if (count == 0) {
        r.synchronise({{t, VK_PIPELINE_STAGE_2_CLEAR_BIT, VK_ACCESS_2_TRANSFER_WRITE_BIT, true}}, false);
        VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        vkCmdClearColorImage(r.commands(), t->image, VK_IMAGE_LAYOUT_GENERAL, &value, 1, &range);
        return;
    }
    std::vector<VkClearRect> clears;
    for (uint32_t i = 0; i < count; ++i) {
        int32_t left = std::max(0, rects[i].left), top = std::max(0, rects[i].top);
        int32_t right = std::min<int32_t>(int32_t(t->desc().width), rects[i].right);
        int32_t bottom = std::min<int32_t>(int32_t(t->desc().height), rects[i].bottom);
        if (left < right && top < bottom)
            clears.push_back({{{left, top}, {uint32_t(right - left), uint32_t(bottom - top)}}, 0, 1});
    }
    if (clears.empty())
        return;
    if (!(t->usage & VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT)) {
        System::Log::warn("Platform::Gpu::Context::clearView", "rectangle clear of a view that cannot be a target.");
        return;
    }
    // The rectangles are cleared as a render target, through the image's
    // own attachment view.
    std::shared_ptr<View> target = view;
    if (view->kind() != ViewKind::RenderTarget) {
        VkImageViewCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
        info.image = t->image;
        info.viewType = VK_IMAGE_VIEW_TYPE_2D;
        info.format = t->info->vk;
        info.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        auto temporary = std::make_shared<ViewImpl>(core_, ViewKind::RenderTarget, view->resource());
        if (vkCreateImageView(core_->device, &info, nullptr, &temporary->view) != VK_SUCCESS)
            return;
        target = temporary;
    }
    r.synchronise({{t, VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT, VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT, true}},
                  false);
    VkCommandBuffer commands = r.commands();
    VkRenderingAttachmentInfo attachment{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
    attachment.imageView = static_cast<ViewImpl*>(target.get())->view;
    attachment.imageLayout = VK_IMAGE_LAYOUT_GENERAL;
    attachment.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
    attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    VkRenderingInfo rendering{VK_STRUCTURE_TYPE_RENDERING_INFO};
    rendering.renderArea = {{0, 0}, {t->desc().width, t->desc().height}};
    rendering.layerCount = 1;
    rendering.colorAttachmentCount = 1;
    rendering.pColorAttachments = &attachment;
    vkCmdBeginRendering(commands, &rendering);
    VkClearAttachment clear{VK_IMAGE_ASPECT_COLOR_BIT, 0, {value}};
    vkCmdClearAttachments(commands, 1, &clear, uint32_t(clears.size()), clears.data());
    vkCmdEndRendering(commands);
}

void Context::copyResource(const std::shared_ptr<Texture>& target, const std::shared_ptr<Texture>& source)
{
    if (!target || !source || target == source)
        return;
    const auto& a = target->desc();
    const auto& b = source->desc();
    if (a.width != b.width || a.height != b.height || a.format != b.format)
        return;
    Box box{0, 0, 0, b.width, b.height, 1};
    copySubresourceRegion(target, 0, 0, source, &box);
}

void Context::copySubresourceRegion(const std::shared_ptr<Texture>& target, uint32_t x, uint32_t y,
                                    const std::shared_ptr<Texture>& source, const Box* box)
{
    if (!target || !source || target == source)
        return;
    auto* dst = static_cast<TextureImpl*>(target.get());
    auto* src = static_cast<TextureImpl*>(source.get());
    if (!src->image || dst->info->backingBytes != src->info->backingBytes)
        return;
    Box whole{0, 0, 0, src->desc().width, src->desc().height, 1};
    const Box& b = box ? *box : whole;
    if (b.right <= b.left || b.bottom <= b.top || b.right > src->desc().width || b.bottom > src->desc().height)
        return;
    uint64_t width = b.right - b.left, height = b.bottom - b.top;
    if (uint64_t(x) + width > dst->desc().width || uint64_t(y) + height > dst->desc().height)
        return;

    std::lock_guard lock(core_->mutex);
    Recorder r{*core_, *state_};
    r.synchronise({{src, VK_PIPELINE_STAGE_2_COPY_BIT, VK_ACCESS_2_TRANSFER_READ_BIT, false},
                   {dst, VK_PIPELINE_STAGE_2_COPY_BIT, VK_ACCESS_2_TRANSFER_WRITE_BIT, true}},
                  false);
    VkCommandBuffer commands = r.commands();
    if (dst->buffer) {
        VkBufferImageCopy region{};
        region.bufferOffset = VkDeviceSize(y) * dst->rowPitch + VkDeviceSize(x) * dst->info->backingBytes;
        region.bufferRowLength = dst->rowPitch / dst->info->backingBytes;
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.imageOffset = {int32_t(b.left), int32_t(b.top), 0};
        region.imageExtent = {uint32_t(width), uint32_t(height), 1};
        vkCmdCopyImageToBuffer(commands, src->image, VK_IMAGE_LAYOUT_GENERAL, dst->buffer, 1, &region);
        dst->lastWriteSerial = core_->current.serial;
    } else {
        VkImageCopy region{};
        region.srcSubresource = region.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.srcOffset = {int32_t(b.left), int32_t(b.top), 0};
        region.dstOffset = {int32_t(x), int32_t(y), 0};
        region.extent = {uint32_t(width), uint32_t(height), 1};
        vkCmdCopyImage(commands, src->image, VK_IMAGE_LAYOUT_GENERAL, dst->image, VK_IMAGE_LAYOUT_GENERAL, 1, &region);
    }
}

void Context::updateSubresource(const std::shared_ptr<Buffer>& buffer, const void* data)
{
    if (!buffer || !data)
        return;
    std::lock_guard lock(core_->mutex);
    auto* impl = static_cast<BufferImpl*>(buffer.get());
    std::memcpy(impl->data.data(), data, impl->data.size());
    ++impl->version;
}

void Context::updateSubresource(const std::shared_ptr<Texture>& texture, const Box* box, const void* data,
                                uint32_t rowPitch)
{
    if (!texture || !data)
        return;
    auto* t = static_cast<TextureImpl*>(texture.get());
    if (!t->image)
        return;
    Box whole{0, 0, 0, t->desc().width, t->desc().height, 1};
    const Box& b = box ? *box : whole;
    if (b.right <= b.left || b.bottom <= b.top || b.right > t->desc().width || b.bottom > t->desc().height)
        return;
    uint32_t width = b.right - b.left, height = b.bottom - b.top;
    std::lock_guard lock(core_->mutex);
    Recorder r{*core_, *state_};
    uint32_t pitch = width * t->info->backingBytes;
    ArenaSlice slice = core_->arena(VkDeviceSize(pitch) * height, 16);
    if (!slice.data)
        return;
    toBacking(*t->info, static_cast<const uint8_t*>(data), rowPitch, slice.data, pitch, width, height);
    r.synchronise({{t, VK_PIPELINE_STAGE_2_COPY_BIT, VK_ACCESS_2_TRANSFER_WRITE_BIT, true}}, false);
    VkBufferImageCopy region{};
    region.bufferOffset = slice.offset;
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageOffset = {int32_t(b.left), int32_t(b.top), 0};
    region.imageExtent = {width, height, 1};
    vkCmdCopyBufferToImage(r.commands(), slice.buffer, t->image, VK_IMAGE_LAYOUT_GENERAL, 1, &region);
}

Result Context::map(const std::shared_ptr<Texture>& staging, MappedSubresource* out)
{
    if (!staging || !out)
        return InvalidArgument;
    auto* t = static_cast<TextureImpl*>(staging.get());
    if (!t->buffer)
        return InvalidArgument;
    std::lock_guard lock(core_->mutex);
    Recorder r{*core_, *state_};
    if (t->lastWriteSerial >= core_->current.serial)
        r.submit();
    core_->waitFor(t->lastWriteSerial);
    if (t->info->emulation == Emulation::None || t->info->emulation == Emulation::Bgrx) {
        out->data = t->mapped;
        out->rowPitch = t->rowPitch;
    } else {
        uint32_t pitch = (t->desc().width * t->info->bytesPerPixel + 255) / 256 * 256;
        t->converted.assign(size_t(pitch) * t->desc().height, 0);
        fromBacking(*t->info, t->mapped, t->rowPitch, t->converted.data(), pitch, t->desc().width, t->desc().height);
        out->data = t->converted.data();
        out->rowPitch = pitch;
    }
    out->depthPitch = out->rowPitch * t->desc().height;
    return Ok;
}

void Context::unmap(const std::shared_ptr<Texture>&) {}

void Context::flush()
{
    std::lock_guard lock(core_->mutex);
    Recorder{*core_, *state_}.submit();
}

void Context::finish()
{
    std::lock_guard lock(core_->mutex);
    Recorder{*core_, *state_}.endRendering();
    core_->waitIdle();
}

} // namespace Platform::Gpu
