/*
 * Turns Direct3D-style calls into Vulkan commands recorded on a shared Core. The binding calls
 * only store what they are given in the ContextState; draw and dispatchPart later read it, get a
 * pipeline, synchronise the textures they touch, push descriptors and record the work. Clears,
 * copies and texture uploads record through a Recorder as well, while map, finish and takeLoopsCut
 * wait for the device. A rendering stays open between draws into the same targets, so work that
 * cannot be recorded inside one has to end it first. The core's mutex guards the recording.
 */
#include "platform/gpu/Context.h"

#include "platform/gpu/ContextState.h"
#include "platform/report/Report.h"

#include <algorithm>
#include <cstring>

namespace Platform::Gpu {

Context::Context(std::shared_ptr<Core> core) : core_(std::move(core)), state_(std::make_unique<ContextState>()) {}

// The command buffer belongs to the core and outlives this context, so a rendering left open has
// to be ended here, or the next commands recorded on the core would land inside it. The bindings
// are released while the lock is still held, not by the member's own destructor after it.
Context::~Context()
{
    std::lock_guard lock(core_->mutex);
    if (state_->rendering) {
        vkCmdEndRendering(core_->mainCommands());
        state_->rendering = false;
    }
    state_.reset();
}

// ---------------------------------------------------------------- state

namespace {

// A pipeline is looked up again only when something it is built from changed.
template <typename T>
void replace(T& slot, const T& value, bool& dirty)
{
    // The flag is only set here, never cleared, so binding an unchanged value cannot hide an
    // earlier change.
    if (slot != value) {
        slot = value;
        dirty = true;
    }
}

} // namespace

// Shaders are compared by pointer: the same source compiled into a new object counts as a change
// and causes a new lookup. A null shader is stored too, and makes draw do nothing.
void Context::vsSetShader(const std::shared_ptr<Shader>& shader)
{
    const IssueCheck::Turn turn(issueCheck_, IssueCheck::Call::Bind);
    std::lock_guard lock(core_->mutex);
    replace(state_->vs, shader, state_->graphicsDirty);
}

void Context::psSetShader(const std::shared_ptr<Shader>& shader)
{
    const IssueCheck::Turn turn(issueCheck_, IssueCheck::Call::Bind);
    std::lock_guard lock(core_->mutex);
    replace(state_->ps, shader, state_->graphicsDirty);
}

void Context::csSetShader(const std::shared_ptr<Shader>& shader)
{
    const IssueCheck::Turn turn(issueCheck_, IssueCheck::Call::Bind);
    std::lock_guard lock(core_->mutex);
    replace(state_->cs, shader, state_->computeDirty);
}

void Context::iaSetInputLayout(const std::shared_ptr<InputLayout>& layout)
{
    const IssueCheck::Turn turn(issueCheck_, IssueCheck::Call::Bind);
    std::lock_guard lock(core_->mutex);
    replace(state_->layout, layout, state_->graphicsDirty);
}

// The pipeline is not marked dirty, because draw sets the topology as dynamic state each time.
void Context::iaSetPrimitiveTopology(Topology topology)
{
    const IssueCheck::Turn turn(issueCheck_, IssueCheck::Call::Bind);
    std::lock_guard lock(core_->mutex);
    state_->topology = topology;
}

// The four slots are the ones draw goes through. The buffer's bytes are not read here but at the
// draw, and a null buffer is accepted: it stops a draw only when the layout reads that slot.
void Context::iaSetVertexBuffer(uint32_t slot, const std::shared_ptr<Buffer>& buffer, uint32_t stride, uint32_t offset)
{
    const IssueCheck::Turn turn(issueCheck_, IssueCheck::Call::Bind);
    if (slot >= 4)
        return;
    std::lock_guard lock(core_->mutex);
    state_->vertexBuffers[slot] = {buffer, stride, offset};
}

// Constant buffers, shader resources and samplers leave the dirty flags alone, since draw and
// dispatchPart push the descriptors anew each time.
void Context::setConstantBuffer(ShaderStage stage, uint32_t slot, const std::shared_ptr<Buffer>& buffer)
{
    const IssueCheck::Turn turn(issueCheck_, IssueCheck::Call::Bind);
    if (slot >= Binding::SlotsPerClass)
        return;
    std::lock_guard lock(core_->mutex);
    state_->stages[uint32_t(stage)].constantBuffers[slot] = buffer;
}

// A view of the wrong kind is ignored and the earlier binding stays; a null view empties the slot.
void Context::setShaderResource(ShaderStage stage, uint32_t slot, const std::shared_ptr<View>& view)
{
    const IssueCheck::Turn turn(issueCheck_, IssueCheck::Call::Bind);
    if (slot >= Binding::SlotsPerClass || (view && view->kind() != ViewKind::ShaderResource))
        return;
    std::lock_guard lock(core_->mutex);
    state_->stages[uint32_t(stage)].resources[slot] = view;
}

void Context::setSampler(ShaderStage stage, uint32_t slot, const std::shared_ptr<SamplerState>& sampler)
{
    const IssueCheck::Turn turn(issueCheck_, IssueCheck::Call::Bind);
    if (slot >= Binding::SlotsPerClass)
        return;
    std::lock_guard lock(core_->mutex);
    state_->stages[uint32_t(stage)].samplers[slot] = sampler;
}

// Unlike the shader resources, a changed view here marks the compute pipeline for a new lookup.
void Context::csSetUnorderedAccessView(uint32_t slot, const std::shared_ptr<View>& view)
{
    const IssueCheck::Turn turn(issueCheck_, IssueCheck::Call::Bind);
    if (slot >= Binding::UnorderedAccessSlots || (view && view->kind() != ViewKind::UnorderedAccess))
        return;
    std::lock_guard lock(core_->mutex);
    replace(state_->computeUavs[slot], view, state_->computeDirty);
}

// Passing no views also unbinds every unordered access view of the pixel shader.
void Context::omSetRenderTargets(uint32_t count, const std::shared_ptr<View>* targets)
{
    const IssueCheck::Turn turn(issueCheck_, IssueCheck::Call::Bind);
    omSetRenderTargetsAndUnorderedAccessViews(count, targets, 0, 0, nullptr);
}

// Replaces the whole set at once: a target or view that is not given, or is of the wrong kind,
// leaves its slot empty rather than as it was. With uavStart 1 and uavCount 1, slot 1 takes
// uavs[0] and slot 0 is emptied.
void Context::omSetRenderTargetsAndUnorderedAccessViews(uint32_t count, const std::shared_ptr<View>* targets,
                                                        uint32_t uavStart, uint32_t uavCount,
                                                        const std::shared_ptr<View>* uavs)
{
    const IssueCheck::Turn turn(issueCheck_, IssueCheck::Call::Bind);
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
    // The count asked for is kept even when some of the targets are null, so that the later ones
    // keep their index; draw gives the empty ones a null attachment.
    s.targetCount = count;
    for (uint32_t i = 0; i < Binding::UnorderedAccessSlots; ++i) {
        std::shared_ptr<View> view;
        if (uavs && i >= uavStart && i < uavStart + uavCount && uavs[i - uavStart] &&
            uavs[i - uavStart]->kind() == ViewKind::UnorderedAccess)
            view = uavs[i - uavStart];
        replace(s.pixelUavs[i], view, s.graphicsDirty);
    }
}

// Without a factor each channel is 1. The factor needs no new pipeline, as draw sets the blend
// constants itself.
void Context::omSetBlendState(const std::shared_ptr<BlendState>& state, const float factor[4], uint32_t)
{
    const IssueCheck::Turn turn(issueCheck_, IssueCheck::Call::Bind);
    std::lock_guard lock(core_->mutex);
    replace(state_->blend, state, state_->graphicsDirty);
    for (int i = 0; i < 4; ++i)
        state_->blendFactor[i] = factor ? factor[i] : 1.0f;
}

void Context::rsSetState(const std::shared_ptr<RasterizerState>& state)
{
    const IssueCheck::Turn turn(issueCheck_, IssueCheck::Call::Bind);
    std::lock_guard lock(core_->mutex);
    replace(state_->raster, state, state_->graphicsDirty);
}

// Until a viewport has been set, draw records nothing; clearState brings that condition back.
void Context::rsSetViewport(const Viewport& viewport)
{
    const IssueCheck::Turn turn(issueCheck_, IssueCheck::Call::Bind);
    std::lock_guard lock(core_->mutex);
    state_->viewport = viewport;
    state_->viewportSet = true;
}

void Context::clearState()
{
    const IssueCheck::Turn turn(issueCheck_, IssueCheck::Call::Reset);
    std::lock_guard lock(core_->mutex);
    // This has to come before the state is replaced: the flag saying that a rendering is open
    // lives in the old state and would be lost with it.
    Recorder{*core_, *state_}.endRendering();
    auto fresh = std::make_unique<ContextState>();
    // The serial is the one value carried over. All else goes back to its default, the draw part
    // and the loop budget included.
    fresh->serial = state_->serial;
    state_ = std::move(fresh);
}

// Counts the pipelines of the core, which other contexts on the same core may share.
uint64_t Context::pipelineCount() const
{
    const IssueCheck::Turn turn(issueCheck_, IssueCheck::Call::Separate);
    std::lock_guard lock(core_->mutex);
    return core_->pipelines.size();
}

// Draws unindexed vertices as one instance. Nothing is drawn when the viewport or a shader is
// missing, the vertex count is zero, no pipeline can be had, or a vertex buffer the layout reads
// is not bound.
void Context::draw(uint32_t vertexCount, uint32_t startVertex)
{
    const IssueCheck::Turn turn(issueCheck_, IssueCheck::Call::Use);
    std::lock_guard lock(core_->mutex);
    ContextState& s = *state_;
    Recorder r{*core_, s};
    r.commands();
    if (!s.viewportSet || vertexCount == 0 || !s.vs || !s.ps)
        return;

    // What the draw touches; a shader input that is also written by this
    // draw reads as unbound, as Direct3D unbinds it.
    std::vector<Use> uses;
    std::vector<const TextureImpl*> written;
    // The area shrinks to what all the targets have in common: targets of 1920x1080 and 1280x1200
    // give 1280x1080. The starting value that remains means that there is no target.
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
    // The order matters: `written` must hold the targets and the storage textures before the
    // sampled inputs are gone through, as these are checked against it.
    addStorageUses(*s.ps, s.pixelUavs, VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT, uses, written);
    addSampledUses(*s.ps, s.stages[uint32_t(ShaderStage::Pixel)], VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT, written,
                   uses);
    addSampledUses(*s.vs, s.stages[uint32_t(ShaderStage::Vertex)], VK_PIPELINE_STAGE_2_VERTEX_SHADER_BIT, written,
                   uses);
    // With no target to give a size, the area reaches from the origin to the far edge of the
    // viewport: a left edge of 10 and a width of 100 give 110. It is at least one pixel each way.
    if (area.width == UINT32_MAX) {
        area.width = uint32_t(std::max(1.0f, s.viewport.topLeftX + s.viewport.width));
        area.height = uint32_t(std::max(1.0f, s.viewport.topLeftY + s.viewport.height));
    }
    // A pass of a pixel shader runs once per pixel of the area.
    const PipelineEntry* entry = graphicsPipeline(*core_, s, uint64_t(area.width) * area.height);
    if (!entry)
        return;

    // Rendering goes on across draws into the same targets.
    std::vector<uint64_t> views;
    // Views are compared by id instead of by pointer, since the address of a freed view can be
    // used again for another. An empty target counts as 0.
    for (uint32_t i = 0; i < s.targetCount; ++i)
        views.push_back(s.targets[i] ? s.targets[i]->uniqueId() : 0);
    // The area is compared as well as the views: without targets the two lists are both empty, yet
    // a new viewport may have changed the area.
    bool sameTargets = s.rendering && views == s.renderingViews && area.width == s.renderArea.width &&
                       area.height == s.renderArea.height;
    // Barriers come before the rendering begins. When the targets differ, this ends the open
    // rendering, which is why `s.rendering`, and not `sameTargets`, decides below whether to begin
    // one.
    r.synchronise(uses, sameTargets);
    VkCommandBuffer commands = r.commands();
    if (!s.rendering) {
        VkRenderingAttachmentInfo attachments[8]{};
        for (uint32_t i = 0; i < s.targetCount; ++i) {
            attachments[i].sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
            // Vulkan accepts a null view here and discards what the shader writes to it.
            attachments[i].imageView = s.targets[i] ? static_cast<ViewImpl*>(s.targets[i].get())->view : VK_NULL_HANDLE;
            attachments[i].imageLayout = VK_IMAGE_LAYOUT_GENERAL;
            // Loading keeps what earlier draws and clears left in the target; binding a target in
            // Direct3D does not erase it.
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
        // Forgets the pipeline bound before, so that bindPipeline does not take it as still bound
        // in the new rendering.
        s.boundPipeline = VK_NULL_HANDLE;
    }
    bindPipeline(s, commands, VK_PIPELINE_BIND_POINT_GRAPHICS, entry->pipeline);
    // A negative height keeps Direct3D's clip space: +y is up, row 0 is the top.
    VkViewport viewport{s.viewport.topLeftX, s.viewport.topLeftY + s.viewport.height, s.viewport.width,
                        -s.viewport.height, s.viewport.minDepth, s.viewport.maxDepth};
    // With a top of 0 and a height of 600, the viewport starts at y 600 and is -600 high: clip y
    // +1 falls on row 0 and -1 on row 600.
    vkCmdSetViewport(commands, 0, 1, &viewport);
    VkRect2D scissor{{0, 0}, area};
    if (s.partSet) {
        // The part, within the area (an empty part draws nothing).
        const int32_t left = std::clamp<int32_t>(s.part.left, 0, int32_t(area.width));
        const int32_t top = std::clamp<int32_t>(s.part.top, 0, int32_t(area.height));
        // Right and bottom are clamped from left and top upwards, so that no size is negative. In
        // an area 800 wide, a part from 900 to 1000 becomes 800 to 800, which is empty.
        const int32_t right = std::clamp<int32_t>(s.part.right, left, int32_t(area.width));
        const int32_t bottom = std::clamp<int32_t>(s.part.bottom, top, int32_t(area.height));
        scissor = {{left, top}, {uint32_t(right - left), uint32_t(bottom - top)}};
    }
    vkCmdSetScissor(commands, 0, 1, &scissor);
    vkCmdSetBlendConstants(commands, s.blendFactor);
    VkPrimitiveTopology topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    // What is not named here is drawn as a triangle list.
    switch (s.topology) {
    case Topology::PointList: topology = VK_PRIMITIVE_TOPOLOGY_POINT_LIST; break;
    case Topology::LineList: topology = VK_PRIMITIVE_TOPOLOGY_LINE_LIST; break;
    case Topology::LineStrip: topology = VK_PRIMITIVE_TOPOLOGY_LINE_STRIP; break;
    case Topology::TriangleStrip: topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP; break;
    default: break;
    }
    vkCmdSetPrimitiveTopology(commands, topology);

    // The two arrays go together by index, the pixel shader first and the vertex shader second;
    // one cannot be reordered without the other.
    const std::shared_ptr<Shader> byBinding[2] = {s.ps, s.vs};
    const StageBindings* stageSlots[2] = {&s.stages[uint32_t(ShaderStage::Pixel)],
                                          &s.stages[uint32_t(ShaderStage::Vertex)]};
    // The textures this draw writes are handed on, so that the descriptors agree with the uses
    // gathered above about which inputs read as unbound.
    std::vector<const TextureImpl*> hidden(written.begin(), written.end());
    pushDescriptors(r, *entry, VK_PIPELINE_BIND_POINT_GRAPHICS, byBinding, stageSlots, s.pixelUavs, hidden);

    if (s.layout) {
        // Only slots that an element of the layout reads need a buffer; what is bound to the
        // others is not looked at. Without a layout no vertex buffer is bound at all.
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
            // Both offsets count: a slice at 4096 in its arena buffer and a bound offset of 64
            // give 4160.
            VkDeviceSize offset = slice.offset + s.vertexBuffers[slot].offset;
            VkDeviceSize stride = s.vertexBuffers[slot].stride;
            // The stride is given with the buffer as dynamic state, so a changed stride asks for
            // no other pipeline.
            vkCmdBindVertexBuffers2(commands, slot, 1, &slice.buffer, &offset, nullptr, &stride);
        }
    }
    vkCmdDraw(commands, vertexCount, 1, startVertex, 0);
    // A long run of draws is handed to the device in pieces, each time the submission is full.
    ++core_->current.commands;
    if (s.submissionFull(*core_))
        r.submit();
}

void Context::dispatch(uint32_t x, uint32_t y, uint32_t z)
{
    const uint32_t first[3] = {0, 0, 0};
    const uint32_t count[3] = {x, y, z};
    dispatchPart(first, count);
}

// Runs `count` groups per axis starting at group `first`, so that one large dispatch can be issued
// in parts. The shader sees the group ids of the whole: first {4, 0, 0} with count {2, 1, 1} runs
// groups 4 and 5.
void Context::dispatchPart(const uint32_t first[3], const uint32_t count[3])
{
    const IssueCheck::Turn turn(issueCheck_, IssueCheck::Call::Use);
    std::lock_guard lock(core_->mutex);
    ContextState& s = *state_;
    Recorder r{*core_, s};
    r.commands();
    const uint32_t x = count[0], y = count[1], z = count[2];
    if (x == 0 || y == 0 || z == 0)
        return;
    // The shader's invocations are groups times threads per group, counted in 64 bits: 10x10x1
    // groups of 8x8x1 threads make 6400. A thread count of 0 is taken as 1, so that it cannot
    // bring the product to 0.
    uint64_t invocations = uint64_t(x) * y * z;
    if (s.cs)
        for (const uint32_t threads : s.cs->reflection().threadGroupSize)
            invocations *= std::max<uint32_t>(threads, 1);
    // The shader is dereferenced below without another check, so a null entry must also stand for
    // no shader being bound.
    const PipelineEntry* entry = computePipeline(*core_, s, invocations);
    if (!entry)
        return;
    std::vector<Use> uses;
    std::vector<const TextureImpl*> written;
    addStorageUses(*s.cs, s.computeUavs, VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT, uses, written);
    const StageBindings& slots = s.stages[uint32_t(ShaderStage::Compute)];
    addSampledUses(*s.cs, slots, VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT, written, uses);
    // A dispatch is not allowed inside a rendering, so the open one is not kept.
    r.synchronise(uses, false);
    VkCommandBuffer commands = r.commands();
    bindPipeline(s, commands, VK_PIPELINE_BIND_POINT_COMPUTE, entry->pipeline);
    // pushDescriptors takes a pair of stages, as draw has; the compute shader stands in both
    // places.
    const std::shared_ptr<Shader> shaders[2] = {s.cs, s.cs};
    const StageBindings* stageSlots[2] = {&slots, &slots};
    pushDescriptors(r, *entry, VK_PIPELINE_BIND_POINT_COMPUTE, shaders, stageSlots, s.computeUavs, written);
    // A base other than zero needs a pipeline created with Vulkan's dispatch base flag; the plain
    // call does not.
    if (first[0] || first[1] || first[2])
        vkCmdDispatchBase(commands, first[0], first[1], first[2], x, y, z);
    else
        vkCmdDispatch(commands, x, y, z);
    ++core_->current.commands;
    if (s.submissionFull(*core_))
        r.submit();
}

// The budget is part of the state: it stays until it is set again or clearState drops it.
void Context::setLoopBudget(uint32_t budget)
{
    const IssueCheck::Turn turn(issueCheck_, IssueCheck::Call::Separate);
    state_->loopBudget = budget;
}

// The rectangle is copied, so the caller's need not outlive the call. It narrows the scissor of
// later draws, and null lifts it again; the clears below do not look at it.
void Context::setDrawPart(const Rect* part)
{
    const IssueCheck::Turn turn(issueCheck_, IssueCheck::Call::Separate);
    state_->partSet = part != nullptr;
    if (part)
        state_->part = *part;
}

// Tells whether a shader loop was cut since the last call, and forgets it. This waits for the
// device, so it is costly to call after every draw. When both words are set, the device's limit is
// the one reported.
Context::LoopsCut Context::takeLoopsCut()
{
    const IssueCheck::Turn turn(issueCheck_, IssueCheck::Call::Separate);
    std::lock_guard lock(core_->mutex);
    Recorder r{*core_, *state_};
    // The barrier below is recorded outside any rendering.
    r.endRendering();
    if (!core_->loopCutWord)
        return LoopsCut::None;
    // The shaders' writes of the word, made visible to the host.
    VkMemoryBarrier2 barrier{VK_STRUCTURE_TYPE_MEMORY_BARRIER_2};
    barrier.srcStageMask = VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT;
    barrier.srcAccessMask = VK_ACCESS_2_SHADER_STORAGE_WRITE_BIT;
    barrier.dstStageMask = VK_PIPELINE_STAGE_2_HOST_BIT;
    barrier.dstAccessMask = VK_ACCESS_2_HOST_READ_BIT;
    recordMemoryBarrier(r.commands(), barrier);
    // The wait follows the barrier, so that the words are read only after the shaders' writes have
    // reached the host.
    core_->waitIdle();
    // The device writes these words without the compiler knowing; volatile makes each access a
    // real one.
    volatile uint32_t* words = core_->loopCutWord;
    const LoopsCut cut = words[LoopCutAtDeviceLimit] != 0 ? LoopsCut::AtDeviceLimit
                         : words[LoopCutAtBudget] != 0    ? LoopsCut::AtBudget
                                                          : LoopsCut::None;
    // Reset while the device is idle, so that no cut is lost between the read and the reset, and
    // the next call reports only later ones.
    words[LoopCutAtBudget] = 0;
    words[LoopCutAtDeviceLimit] = 0;
    return cut;
}

// Clears the whole view; a null view or one of another kind is ignored.
void Context::clearRenderTargetView(const std::shared_ptr<View>& target, const float color[4])
{
    const IssueCheck::Turn turn(issueCheck_, IssueCheck::Call::Separate);
    if (!target || target->kind() != ViewKind::RenderTarget)
        return;
    clearView(target, color, nullptr, 0);
}

void Context::clearUnorderedAccessViewFloat(const std::shared_ptr<View>& view, const float values[4])
{
    const IssueCheck::Turn turn(issueCheck_, IssueCheck::Call::Separate);
    if (!view || view->kind() != ViewKind::UnorderedAccess)
        return;
    clearView(view, values, nullptr, 0);
}

// Clears the whole image when `count` is 0, and otherwise only the rectangles. The two ways
// differ: the first is a transfer command that works on the image itself, the second needs an
// image that can be a colour attachment.
void Context::clearView(const std::shared_ptr<View>& view, const float color[4], const Rect* rects, uint32_t count)
{
    const IssueCheck::Turn turn(issueCheck_, IssueCheck::Call::Separate);
    if (!view)
        return;
    std::lock_guard lock(core_->mutex);
    Recorder r{*core_, *state_};
    TextureImpl* t = static_cast<ViewImpl*>(view.get())->textureImpl();
    VkClearColorValue value{};
    std::memcpy(value.float32, color, sizeof(float) * 4);
    // An emulated A8 texture has only alpha to show, so the colour channels are cleared to 0
    // whatever was asked for.
    if (t->info->emulation == Emulation::A8)
        value.float32[0] = value.float32[1] = value.float32[2] = 0.0f;

    if (count == 0) {
        // vkCmdClearColorImage must be recorded outside a rendering, so none is kept open.
        r.synchronise({{t, VK_PIPELINE_STAGE_2_CLEAR_BIT, VK_ACCESS_2_TRANSFER_WRITE_BIT, true}}, false);
        VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        vkCmdClearColorImage(r.commands(), t->image, VK_IMAGE_LAYOUT_GENERAL, &value, 1, &range);
        if (state_->submissionFull(*core_))
            r.submit();
        return;
    }
    std::vector<VkClearRect> clears;
    for (uint32_t i = 0; i < count; ++i) {
        // Vulkan wants the rectangles within the rendering's area. One from -10 to 50 is cut to 0
        // to 50; one wholly outside ends up with left at or past right and is left out.
        int32_t left = std::max(0, rects[i].left), top = std::max(0, rects[i].top);
        int32_t right = std::min<int32_t>(int32_t(t->desc().width), rects[i].right);
        int32_t bottom = std::min<int32_t>(int32_t(t->desc().height), rects[i].bottom);
        if (left < right && top < bottom)
            clears.push_back({{{left, top}, {uint32_t(right - left), uint32_t(bottom - top)}}, 0, 1});
    }
    if (clears.empty())
        return;
    if (!(t->usage & VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT)) {
        Platform::Report::log(Platform::Report::Level::Warn, "Platform::Gpu::Context::clearView",
            "rectangle clear of a view that cannot be a target.");
        return;
    }
    // The rectangles are cleared as a render target, through the image's
    // own attachment view.
    std::shared_ptr<View> target = view;
    // A view of another kind gets a temporary attachment view in the image's own format. If that
    // cannot be made, the clear is given up before any of its commands are recorded.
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
    // The rendering covers the whole texture, so its contents must be loaded for the pixels
    // outside the rectangles to survive.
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
    // This rendering begins and ends here without being noted in the state, so the next draw
    // begins one of its own.
    vkCmdEndRendering(commands);
    if (state_->submissionFull(*core_))
        r.submit();
}

// Copies only between textures of the same size and format; any other pair is ignored without a
// message.
void Context::copyResource(const std::shared_ptr<Texture>& target, const std::shared_ptr<Texture>& source)
{
    const IssueCheck::Turn turn(issueCheck_, IssueCheck::Call::Separate);
    if (!target || !source || target == source)
        return;
    const auto& a = target->desc();
    const auto& b = source->desc();
    if (a.width != b.width || a.height != b.height || a.format != b.format)
        return;
    Box box{0, 0, 0, b.width, b.height, 1};
    copySubresourceRegion(target, 0, 0, source, &box);
}

// Copies the box, or the whole source without one, to (x, y) of the target. A box that is empty or
// does not fit on either side is refused whole, not clipped. The checks come before the lock, so a
// refused copy leaves the open rendering alone.
void Context::copySubresourceRegion(const std::shared_ptr<Texture>& target, uint32_t x, uint32_t y,
                                    const std::shared_ptr<Texture>& source, const Box* box)
{
    const IssueCheck::Turn turn(issueCheck_, IssueCheck::Call::Separate);
    if (!target || !source || target == source)
        return;
    auto* dst = static_cast<TextureImpl*>(target.get());
    auto* src = static_cast<TextureImpl*>(source.get());
    // The source must have an image, so a buffer-backed texture cannot be one. The formats may
    // differ as long as their texels take the same number of bytes.
    if (!src->image || dst->info->backingBytes != src->info->backingBytes)
        return;
    Box whole{0, 0, 0, src->desc().width, src->desc().height, 1};
    const Box& b = box ? *box : whole;
    if (b.right <= b.left || b.bottom <= b.top || b.right > src->desc().width || b.bottom > src->desc().height)
        return;
    // Sizes are widened to 64 bits so that x + width cannot wrap around and pass the check.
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
        // With a row pitch of 1024 and 4-byte texels, (3, 2) is at byte 2 * 1024 + 3 * 4 = 2060.
        region.bufferOffset = VkDeviceSize(y) * dst->rowPitch + VkDeviceSize(x) * dst->info->backingBytes;
        // Vulkan counts the row length in texels, not bytes, so the pitch has to be a whole number
        // of texels: 1024 bytes of 4-byte texels are 256.
        region.bufferRowLength = dst->rowPitch / dst->info->backingBytes;
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.imageOffset = {int32_t(b.left), int32_t(b.top), 0};
        region.imageExtent = {uint32_t(width), uint32_t(height), 1};
        vkCmdCopyImageToBuffer(commands, src->image, VK_IMAGE_LAYOUT_GENERAL, dst->buffer, 1, &region);
        // Tells map which submission it has to wait for before the buffer can be read.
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

// Changes only the copy in host memory and records no command, so an open rendering goes on.
// `data` must hold as many bytes as the whole buffer; the raised version marks the contents as
// new.
void Context::updateSubresource(const std::shared_ptr<Buffer>& buffer, const void* data)
{
    const IssueCheck::Turn turn(issueCheck_, IssueCheck::Call::Separate);
    if (!buffer || !data)
        return;
    std::lock_guard lock(core_->mutex);
    auto* impl = static_cast<BufferImpl*>(buffer.get());
    std::memcpy(impl->data.data(), data, impl->data.size());
    ++impl->version;
}

// Writes the box, or the whole texture without one. The rows are converted into an arena slice
// before the call returns, so the caller's data is not needed afterwards, though the copy to the
// image is only recorded. `rowPitch` is the distance between the caller's rows, the first of which
// belongs to the top of the box.
void Context::updateSubresource(const std::shared_ptr<Texture>& texture, const Box* box, const void* data,
                                uint32_t rowPitch)
{
    const IssueCheck::Turn turn(issueCheck_, IssueCheck::Call::Separate);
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
    // The rows in the slice follow each other without padding, which is what a bufferRowLength
    // left at 0 means to Vulkan.
    uint32_t pitch = width * t->info->backingBytes;
    ArenaSlice slice = core_->arena(VkDeviceSize(pitch) * height, 16);
    // With no room in the arena the texture keeps its old contents, and the caller is not told.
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

// Lets the caller write the rows straight into upload memory, saving a copy. No conversion is
// done, so emulated formats are refused. `write` must fill each row at the given pitch, as
// anything it leaves out is copied to the image as the slice held it.
Result Context::writeSubresource(const std::shared_ptr<Texture>& texture,
                                 const std::function<void(uint8_t* rows, uint32_t pitch)>& write)
{
    const IssueCheck::Turn turn(issueCheck_, IssueCheck::Call::Separate);
    if (!texture || !write)
        return InvalidArgument;
    auto* t = static_cast<TextureImpl*>(texture.get());
    if (!t->image || t->info->emulation != Emulation::None)
        return InvalidArgument;
    const uint32_t width = t->desc().width, height = t->desc().height;
    std::lock_guard lock(core_->mutex);
    Recorder r{*core_, *state_};
    const uint32_t pitch = width * t->info->backingBytes;
    ArenaSlice slice = core_->arena(VkDeviceSize(pitch) * height, 16);
    if (!slice.data)
        return VK_ERROR_OUT_OF_HOST_MEMORY;
    // The core's mutex is held during the callback, so it must not wait for another thread that
    // needs the core.
    write(slice.data, pitch);
    r.synchronise({{t, VK_PIPELINE_STAGE_2_COPY_BIT, VK_ACCESS_2_TRANSFER_WRITE_BIT, true}}, false);
    VkBufferImageCopy region{};
    region.bufferOffset = slice.offset;
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {width, height, 1};
    vkCmdCopyBufferToImage(r.commands(), slice.buffer, t->image, VK_IMAGE_LAYOUT_GENERAL, 1, &region);
    return Ok;
}

// Makes a staging texture's contents readable, waiting for the last copy into it to finish. An
// emulated format is converted into memory the texture owns; the pointer given out then holds
// until the next map of that texture, and writes through it do not reach the staging buffer.
Result Context::map(const std::shared_ptr<Texture>& staging, MappedSubresource* out)
{
    const IssueCheck::Turn turn(issueCheck_, IssueCheck::Call::Separate);
    if (!staging || !out)
        return InvalidArgument;
    auto* t = static_cast<TextureImpl*>(staging.get());
    if (!t->buffer)
        return InvalidArgument;
    std::lock_guard lock(core_->mutex);
    Recorder r{*core_, *state_};
    // A copy still in the commands being recorded would never finish by waiting, so they are
    // submitted first. With the current serial at 7, a last write of 7 submits, while one of 5
    // only waits.
    if (t->lastWriteSerial >= core_->current.serial)
        r.submit();
    core_->waitFor(t->lastWriteSerial);
    if (t->info->emulation == Emulation::None || t->info->emulation == Emulation::Bgrx) {
        out->data = t->mapped;
        out->rowPitch = t->rowPitch;
    } else {
        // The pitch is rounded up to a multiple of 256: 100 pixels of 4 bytes take 400 bytes and
        // get 512.
        uint32_t pitch = (t->desc().width * t->info->bytesPerPixel + 255) / 256 * 256;
        t->converted.assign(size_t(pitch) * t->desc().height, 0);
        fromBacking(*t->info, t->mapped, t->rowPitch, t->converted.data(), pitch, t->desc().width, t->desc().height);
        out->data = t->converted.data();
        out->rowPitch = pitch;
    }
    out->depthPitch = out->rowPitch * t->desc().height;
    return Ok;
}

// There is nothing to undo: map hands out memory that stays with the texture.
void Context::unmap(const std::shared_ptr<Texture>&) {}

// Hands the recorded commands to the device without the wait for it that finish adds.
void Context::flush()
{
    const IssueCheck::Turn turn(issueCheck_, IssueCheck::Call::Separate);
    std::lock_guard lock(core_->mutex);
    Recorder{*core_, *state_}.submit();
}

void Context::finish()
{
    const IssueCheck::Turn turn(issueCheck_, IssueCheck::Call::Separate);
    std::lock_guard lock(core_->mutex);
    // An open rendering has to be ended before the command buffer can be, so this comes before the
    // wait.
    Recorder{*core_, *state_}.endRendering();
    core_->waitIdle();
}

} // namespace Platform::Gpu

