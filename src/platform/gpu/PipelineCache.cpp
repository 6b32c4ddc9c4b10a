/*
 * Finds or builds the Vulkan pipeline that matches the state bound on a context, one for drawing
 * and one for compute work. Both paths first try the entry the context used last, then look in
 * core.pipelines under a text key made of object ids, view formats and loop budget, and build a
 * pipeline when neither has it. Building gathers the descriptor bindings, gets a layout for them,
 * patches copies of the shaders' SPIR-V and creates the pipeline from the result. Entries live in
 * core.pipelines and the context holds a bare pointer, which is good only while its entry stays
 * there. A null result means that a shader is missing or a step failed.
 */
#include "platform/gpu/ContextState.h"

#include "platform/gpu/Spirv.h"
#include "platform/report/Report.h"

#include <algorithm>
#include <map>
#include <string>
#include <strings.h>

namespace Platform::Gpu {

namespace {

// True for the four factors that read the pixel shader's second colour output. graphicsPipeline
// asks this of the colour and the alpha factors alike, since one such factor is enough to need the
// dual-source output.
bool usesSecondSource(Blend blend)
{
    return blend == Blend::Src1Color || blend == Blend::InvSrc1Color || blend == Blend::Src1Alpha ||
           blend == Blend::InvSrc1Alpha;
}

// The switch has no default, so a compiler can warn when an enumerator of Blend has no case here.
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
    // Reached when the value is no enumerator of Blend, for example a number cast from the
    // program's own data.
    return VK_BLEND_FACTOR_ZERO;
}

// In the alpha equation Direct3D's colour factors read alpha.
VkBlendFactor alphaFactor(Blend blend)
{
    switch (blend) {
    case Blend::BlendFactor: return VK_BLEND_FACTOR_CONSTANT_ALPHA;
    case Blend::InvBlendFactor: return VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_ALPHA;
    // Vulkan's colour factors read alpha in the alpha equation too, so SrcColor and the rest can
    // go through the common table.
    default: return blendFactor(blend);
    }
}

// Add has no case of its own: it shares the default with values outside the enumeration.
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

// First binding number of a register class; binding = base + register. reflectSpirv subtracts the
// same bases to get the register back, so the two must change together.
uint32_t registerBase(ResourceType type)
{
    switch (type) {
    case ResourceType::ConstantBuffer: return Binding::ConstantBufferBase;
    case ResourceType::Texture: return Binding::TextureBase;
    case ResourceType::Sampler: return Binding::SamplerBase;
    default: return Binding::UnorderedAccessBase;
    }
}

// Textures and samplers stay separate descriptors, as Direct3D's t and s registers are. The
// default is a storage image because that is the one kind reflectSpirv reports as UnorderedAccess.
// addBindings overrides the answer for some constant buffers.
VkDescriptorType descriptorType(ResourceType type)
{
    switch (type) {
    case ResourceType::ConstantBuffer: return VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    case ResourceType::Texture: return VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
    case ResourceType::Sampler: return VK_DESCRIPTOR_TYPE_SAMPLER;
    default: return VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
    }
}

// Writes one number for each slot, with 0 for an empty one, so both the position of a gap and the
// count show in the key: format 28, nothing, format 28 gives "28,0,28,". The comma keeps 2
// followed by 8 apart from 28.
std::string formatKey(const std::shared_ptr<View>* views, uint32_t count)
{
    std::string key;
    for (uint32_t i = 0; i < count; ++i)
        key += std::to_string(views[i] ? static_cast<ViewImpl*>(views[i].get())->textureImpl()->info->dxgi : 0) + ",";
    return key;
}

// Returns a null handle on failure, which the callers check before they create a pipeline. The
// caller owns the module and destroys it once the pipeline call is over, as Vulkan doesn't need it
// afterwards.
VkShaderModule createModule(VkDevice device, const std::vector<uint32_t>& words)
{
    VkShaderModuleCreateInfo info{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    // codeSize counts bytes, not words: 300 words give 1200.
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
        // The slot check keeps the index below inside the context's array of views. A resource
        // without a bound view gets no entry in the map.
        if (resource.type != ResourceType::UnorderedAccess || resource.bindPoint >= Binding::UnorderedAccessSlots)
            continue;
        const auto& view = uavs[resource.bindPoint];
        if (view)
            formats[Binding::UnorderedAccessBase + resource.bindPoint] =
                Spirv::imageFormatOf(static_cast<ViewImpl*>(view.get())->textureImpl()->info->dxgi);
    }
    return formats;
}

// The map iterates in ascending binding order, so the same set of formats gives the same text
// whatever order the shader declares its images in.
std::string storageKey(const std::map<uint32_t, uint32_t>& formats)
{
    std::string key;
    for (const auto& [binding, format] : formats)
        key += std::to_string(binding) + "=" + std::to_string(format) + ",";
    return key;
}

// The constant buffers of `shader` that are bound as storage buffers have
// that descriptor type.
void addBindings(const Shader& shader, uint32_t offset, VkShaderStageFlags stage,
                 std::vector<VkDescriptorSetLayoutBinding>& bindings)
{
    // branchBindings lists bindings without the stage's offset, so the search below compares
    // `local` and not the shifted number. The vertex stage passes VertexBindingOffset and the
    // others 0, which lets b0 of the vertex shader and b0 of the pixel shader sit side by side in
    // one list.
    const auto& storage = static_cast<const ShaderImpl&>(shader).branchBindings;
    for (const auto& resource : shader.reflection().resources) {
        VkDescriptorSetLayoutBinding binding{};
        const uint32_t local = registerBase(resource.type) + resource.bindPoint;
        binding.binding = offset + local;
        binding.descriptorType = descriptorType(resource.type);
        if (resource.type == ResourceType::ConstantBuffer &&
            std::find(storage.begin(), storage.end(), local) != storage.end())
            binding.descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        binding.descriptorCount = resource.bindCount;
        binding.stageFlags = stage;
        bindings.push_back(binding);
    }
    // The buffer of constant tables is not among the reflected resources, as reflectSpirv passes
    // over it, so its binding has to be added by hand.
    if (static_cast<const ShaderImpl&>(shader).tableBuffer) {
        VkDescriptorSetLayoutBinding tables{};
        tables.binding = offset + Spirv::ConstantTableBinding;
        tables.descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        tables.descriptorCount = 1;
        tables.stageFlags = stage;
        bindings.push_back(tables);
    }
}

// The loop budget of a call of `invocations` invocations of a shader, 0
// when it has none: the one set on the context, or the call's share.
uint32_t loopBudgetOf(const ContextState& s, const Shader& shader, uint64_t invocations)
{
    // A budget set on the context wins over the share worked out from the size of the call. The
    // shader's own flag comes first: without it the answer is 0 even when the context has a
    // budget.
    if (!static_cast<const ShaderImpl&>(shader).loopBudget)
        return 0;
    return s.loopBudget ? s.loopBudget : Spirv::loopBudgetFor(invocations);
}

// A shader with a loop budget reports a loop left at it through the
// device's word (made here the first time), bound at LoopCutBinding.
bool addLoopCutReport(Core& core, Spirv::Module& module, VkShaderStageFlags stage,
                      std::vector<VkDescriptorSetLayoutBinding>& bindings)
{
    // The buffer belongs to the device and is shared by the pipelines that report, so later calls
    // skip this block. It stays mapped, and both words start at zero before a shader can write to
    // them.
    if (!core.loopCutBuffer) {
        void* mapped = nullptr;
        if (failed(core.createBuffer(sizeof(uint32_t) * 4, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, true,
                                     &core.loopCutBuffer, &core.loopCutMemory, &mapped)))
            return false;
        // Volatile because the device writes these words without the compiler seeing it.
        core.loopCutWord = static_cast<volatile uint32_t*>(mapped);
        core.loopCutWord[LoopCutAtBudget] = 0;
        core.loopCutWord[LoopCutAtDeviceLimit] = 0;
    }
    // A device without a round limit needs no count of the subgroups'.
    const bool countGroupRounds =
        (core.subgroupRoundStages & stage) == stage && core.loopRoundLimit() != Spirv::NoLoopRoundLimit;
    // The module is patched first and the binding added after, so a module that can't be patched
    // leaves the list as it was. The callers then give up on the pipeline.
    if (!module.reportLoopCuts(Spirv::LoopBudgetSpecId, Spirv::LoopRoundLimitSpecId, LoopCutBinding,
                               countGroupRounds))
        return false;
    VkDescriptorSetLayoutBinding binding{};
    binding.binding = LoopCutBinding;
    binding.descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    binding.descriptorCount = 1;
    binding.stageFlags = stage;
    bindings.push_back(binding);
    return true;
}

} // namespace

// Returns the pipeline for the next draw and remembers it in s.graphics. The shortcut looks at
// nothing but graphicsDirty and the loop budget, so code that changes the shaders, input layout,
// blend or rasterizer state, targets or pixel UAVs must set that flag, or the draw goes on with
// the old pipeline. The budget comes from the pixel shader alone.
const PipelineEntry* graphicsPipeline(Core& core, ContextState& s, uint64_t invocations)
{
    if (!s.vs || !s.ps)
        return nullptr;
    const uint32_t loopBudget = loopBudgetOf(s, *s.ps, invocations);
    // The budget may depend on the number of invocations, so two draws with the same state can
    // need different entries. If the last entry was made for 4096 and this draw gets 2048, the
    // lookup below runs although nothing is dirty.
    if (!s.graphicsDirty && s.graphics && s.graphics->loopBudget == loopBudget)
        return s.graphics;
    // With no state object bound the default description applies, and the key carries 0 in the
    // place of its id.
    const RasterizerDesc raster = s.raster ? s.raster->desc() : RasterizerDesc{};
    const BlendDesc blend = s.blend ? s.blend->desc() : BlendDesc{};
    bool dualSource = false;
    // Without independent blending the first description holds for all targets, so the later ones
    // are not looked at. The loop that fills the attachments picks descriptions by the same rule.
    for (const auto& target : blend.renderTarget) {
        dualSource = dualSource || (target.blendEnable && (usesSecondSource(target.srcBlend) ||
                                                           usesSecondSource(target.destBlend) ||
                                                           usesSecondSource(target.srcBlendAlpha) ||
                                                           usesSecondSource(target.destBlendAlpha)));
        if (!blend.independentBlendEnable)
            break;
    }
    // The formats end up inside the patched pixel shader, so they belong in the key: the same
    // shader with a view of another format needs its own pipeline.
    std::map<uint32_t, uint32_t> uavFormats = storageFormats(*s.ps, s.pixelUavs);

    // The leading "g" keeps these keys apart from the "c" keys of compute pipelines in the same
    // map. What shapes the pipeline has to appear here or be dynamic state; dualSource needs no
    // part of its own, as it follows from the blend state's id.
    std::string key = "g" + std::to_string(s.vs->uniqueId()) + "," + std::to_string(s.ps->uniqueId()) + "," +
                      std::to_string(s.layout ? s.layout->uniqueId() : 0) + "," +
                      std::to_string(s.blend ? s.blend->uniqueId() : 0) + "," +
                      std::to_string(s.raster ? s.raster->uniqueId() : 0) + "|" + formatKey(s.targets, s.targetCount) +
                      "|" + storageKey(uavFormats) + "|" + std::to_string(loopBudget);
    // Cleared before the outcome is known. A failed build still gets another try at the next draw,
    // because it leaves s.graphics null and the shortcut above tests that too.
    s.graphicsDirty = false;
    auto found = core.pipelines.find(key);
    if (found != core.pipelines.end())
        return s.graphics = &found->second;

    auto* vs = static_cast<ShaderImpl*>(s.vs.get());
    auto* ps = static_cast<ShaderImpl*>(s.ps.get());
    PipelineEntry entry;
    entry.shaderIds = {vs->uniqueId(), ps->uniqueId()};
    entry.loopBudget = loopBudget;
    addBindings(*vs, VertexBindingOffset, VK_SHADER_STAGE_VERTEX_BIT, entry.bindings);
    addBindings(*ps, 0, VK_SHADER_STAGE_FRAGMENT_BIT, entry.bindings);
    Spirv::Module pixelModule(ps->words);
    // Has to run before the layout is made, since it appends the report's binding to
    // entry.bindings.
    if (loopBudget && !addLoopCutReport(core, pixelModule, VK_SHADER_STAGE_FRAGMENT_BIT, entry.bindings))
        return s.graphics = nullptr;
    entry.layout = core.pipelineLayout(entry.bindings);
    // No shader module exists yet at this point, so there is nothing to release.
    if (!entry.layout)
        return s.graphics = nullptr;

    Spirv::Module vertexModule(vs->words);
    // Comes before the shift: branchBindings holds numbers without the offset, which would no
    // longer match afterwards. The shift must use the offset given to addBindings, or the shader
    // and the layout disagree.
    vertexModule.makeStorageBuffers(vs->branchBindings);
    vertexModule.shiftBindings(VertexBindingOffset);
    pixelModule.makeStorageBuffers(ps->branchBindings);
    pixelModule.setStorageImageFormats(uavFormats);
    // Direct3D passes the second blend source as SV_Target1, while Vulkan takes it as index 1 of
    // location 0, so the outputs must be declared differently.
    if (dualSource)
        pixelModule.makeDualSourceOutput();
    // Pixel inputs meet vertex outputs by semantic, as in Direct3D.
    std::map<uint32_t, uint32_t> locations;
    // Maps pixel input locations to vertex output locations. If the pixel shader reads TEXCOORD1
    // at location 0 and the vertex shader writes it at location 2, the entry is 0 to 2. Names
    // compare without regard to case; an input that no output matches gets no entry.
    for (const auto& in : ps->reflection().inputs) {
        if (in.systemValue)
            continue;
        for (const auto& out : vs->reflection().outputs)
            if (!out.systemValue && strcasecmp(out.semanticName.c_str(), in.semanticName.c_str()) == 0 &&
                out.semanticIndex == in.semanticIndex)
                locations[in.location] = out.location;
    }
    pixelModule.remapInputLocations(locations);
    // The words are taken after the last patch; later changes to either module would not reach the
    // pipeline.
    VkShaderModule modules[2] = {createModule(core.device, vertexModule.words()),
                                 createModule(core.device, pixelModule.words())};

    VkPipelineShaderStageCreateInfo stages[2]{};
    for (int i = 0; i < 2; ++i) {
        stages[i].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        stages[i].stage = i == 0 ? VK_SHADER_STAGE_VERTEX_BIT : VK_SHADER_STAGE_FRAGMENT_BIT;
        stages[i].module = modules[i];
        stages[i].pName = EntryPointName;
    }
    // The stage keeps a pointer into `loops`, so it must live until the pipeline has been created.
    // With no budget the pixel stage gets no specialization at all.
    const LoopSpecialization loops(loopBudget, loopBudget ? core.loopRoundLimit() : Spirv::NoLoopRoundLimit);
    if (loopBudget)
        stages[1].pSpecializationInfo = &loops.info;

    std::vector<VkVertexInputBindingDescription> vertexBindings;
    std::vector<VkVertexInputAttributeDescription> attributes;
    if (s.layout) {
        for (const auto& element : s.layout->elements()) {
            attributes.push_back({element.location, element.inputSlot, vertexFormat(element.format), element.offset});
            // Vulkan wants one binding description per slot, however many elements read from it:
            // elements in slots 0, 0 and 1 give three attributes and two bindings.
            bool known = false;
            for (const auto& b : vertexBindings)
                known = known || b.binding == element.inputSlot;
            // The stride is 0 here because it is dynamic state, set while recording along with the
            // vertex buffers.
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
    // Topology is dynamic, so this fixes no more than the class. Lists and strips of triangles
    // both fit it; lines and points are of another class.
    assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    VkPipelineViewportStateCreateInfo viewport{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
    // The counts are fixed here, while the rectangles are dynamic and so have no pointers.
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

    // Both arrays have eight places, so s.targetCount must not exceed 8.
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
        // The four low bits mean red, green, blue and alpha in both interfaces, so the mask
        // carries over unchanged.
        a.colorWriteMask = d.renderTargetWriteMask & 0xf;
        formats[i] = s.targets[i] ? static_cast<ViewImpl*>(s.targets[i].get())->textureImpl()->info->vk
                                  : VK_FORMAT_UNDEFINED;
        // An empty slot keeps its place with an undefined format, so that the targets after a gap
        // keep their numbers. Blending is switched off for it.
        if (!s.targets[i])
            a.blendEnable = VK_FALSE;
    }
    VkPipelineColorBlendStateCreateInfo colorBlend{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
    colorBlend.attachmentCount = s.targetCount;
    colorBlend.pAttachments = attachments;
    // Left at zero, which turns off the depth test, depth writes and the stencil test.
    VkPipelineDepthStencilStateCreateInfo depth{VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};

    VkDynamicState dynamics[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR, VK_DYNAMIC_STATE_BLEND_CONSTANTS,
                                 VK_DYNAMIC_STATE_PRIMITIVE_TOPOLOGY, VK_DYNAMIC_STATE_VERTEX_INPUT_BINDING_STRIDE};
    VkPipelineDynamicStateCreateInfo dynamic{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
    // Must equal the number of entries in `dynamics`. Each of those states has to be set in the
    // command buffer before drawing.
    dynamic.dynamicStateCount = 5;
    dynamic.pDynamicStates = dynamics;

    // The pipeline is made for dynamic rendering: these formats stand in for a render pass and
    // must agree with the attachments in use when it draws.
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
    // If either module is missing the call is skipped, and the initial error value leads to the
    // failure path below.
    if (modules[0] && modules[1])
        result = vkCreateGraphicsPipelines(core.device, core.pipelineCache, 1, &info, nullptr, &entry.pipeline);
    for (VkShaderModule module : modules)
        if (module)
            vkDestroyShaderModule(core.device, module, nullptr);
    if (result != VK_SUCCESS) {
        Platform::Report::log(Platform::Report::Level::Error, "Platform::Gpu::Context::draw",
            "vkCreateGraphicsPipelines failed (%d).", int(result));
        return s.graphics = nullptr;
    }
    // The pointer goes to the copy in the map, not to the local entry, which ends with this call.
    // Failed builds never get here and so leave nothing in the map.
    return s.graphics = &(core.pipelines[key] = entry);
}

// Follows the same steps as graphicsPipeline with one shader and no fixed-function state, so the
// key needs just the shader's id, the storage formats and the budget. Code that changes the
// compute shader or its UAVs must set computeDirty.
const PipelineEntry* computePipeline(Core& core, ContextState& s, uint64_t invocations)
{
    if (!s.cs)
        return nullptr;
    const uint32_t loopBudget = loopBudgetOf(s, *s.cs, invocations);
    if (!s.computeDirty && s.compute && s.compute->loopBudget == loopBudget)
        return s.compute;
    std::map<uint32_t, uint32_t> uavFormats = storageFormats(*s.cs, s.computeUavs);
    std::string key =
        "c" + std::to_string(s.cs->uniqueId()) + "|" + storageKey(uavFormats) + "|" + std::to_string(loopBudget);
    s.computeDirty = false;
    auto found = core.pipelines.find(key);
    if (found != core.pipelines.end())
        return s.compute = &found->second;

    auto* cs = static_cast<ShaderImpl*>(s.cs.get());
    PipelineEntry entry;
    entry.shaderIds = {cs->uniqueId()};
    entry.loopBudget = loopBudget;
    addBindings(*cs, 0, VK_SHADER_STAGE_COMPUTE_BIT, entry.bindings);
    Spirv::Module module(cs->words);
    // As for drawing, the report's binding must be in the list before the layout is made from it.
    if (loopBudget && !addLoopCutReport(core, module, VK_SHADER_STAGE_COMPUTE_BIT, entry.bindings))
        return s.compute = nullptr;
    entry.layout = core.pipelineLayout(entry.bindings);
    if (!entry.layout)
        return s.compute = nullptr;
    module.makeStorageBuffers(cs->branchBindings);
    module.setStorageImageFormats(uavFormats);
    VkShaderModule shader = createModule(core.device, module.words());
    VkComputePipelineCreateInfo info{VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO};
    info.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    info.stage.module = shader;
    info.stage.pName = EntryPointName;
    // Parts of a dispatch keep the group numbers of the whole.
    info.flags = VK_PIPELINE_CREATE_DISPATCH_BASE_BIT;
    const LoopSpecialization loops(loopBudget, loopBudget ? core.loopRoundLimit() : Spirv::NoLoopRoundLimit);
    if (loopBudget)
        info.stage.pSpecializationInfo = &loops.info;
    info.layout = entry.layout;
    VkResult result = VK_ERROR_INITIALIZATION_FAILED;
    // The module is destroyed whether or not the creation succeeds.
    if (shader) {
        result = vkCreateComputePipelines(core.device, core.pipelineCache, 1, &info, nullptr, &entry.pipeline);
        vkDestroyShaderModule(core.device, shader, nullptr);
    }
    if (result != VK_SUCCESS) {
        Platform::Report::log(Platform::Report::Level::Error, "Platform::Gpu::Context::dispatch",
            "vkCreateComputePipelines failed (%d).", int(result));
        return s.compute = nullptr;
    }
    return s.compute = &(core.pipelines[key] = entry);
}

} // namespace Platform::Gpu
