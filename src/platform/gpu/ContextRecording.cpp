/*
 * Turns bound state into commands of the current submission. The texture uses of a command come
 * from addStorageUses and then addSampledUses, which needs the list of written textures the first
 * one fills. Recorder::synchronise compares those uses with the track kept in each texture and
 * records one barrier where needed, and pushDescriptors writes the bindings, copying constant
 * buffers into the submission's arena through upload. What ContextState remembers about recording
 * holds for one submission, told apart by its serial, while the tracks carry on from one
 * submission to the next.
 */
#include "platform/gpu/ContextState.h"

#include <algorithm>
#include <cstring>

namespace Platform::Gpu {

// The core can start a new submission by itself, for instance in waitFor, so the serial is
// compared on each call. A fresh command buffer inherits neither an open rendering nor a bound
// pipeline; with the old values kept, bindPipeline would skip a bind that is needed.
VkCommandBuffer Recorder::commands()
{
    if (s.serial != core.current.serial) {
        s.serial = core.current.serial;
        s.rendering = false;
        s.boundPipeline = VK_NULL_HANDLE;
    }
    return core.mainCommands();
}

void Recorder::endRendering()
{
    // The flag may date from an earlier submission. It is then just cleared, since an end without
    // a matching begin is invalid in the new command buffer.
    if (s.rendering && s.serial == core.current.serial)
        vkCmdEndRendering(core.mainCommands());
    s.rendering = false;
}

void Recorder::submit()
{
    // Core::submit adds a barrier to the main commands and ends them, and neither is allowed
    // inside an open rendering.
    endRendering();
    core.submit();
}

bool Recorder::attachment(const TextureImpl* texture) const
{
    if (!s.rendering)
        return false;
    for (uint32_t i = 0; i < s.targetCount; ++i)
        if (s.targets[i] && s.targets[i]->resource().get() == texture)
            return true;
    return false;
}

// Merges the needs of the whole list into one global memory barrier. The tracks are read in a
// first pass and updated in a second, so the uses of a command are compared with what came before
// it and not with each other. With keepRendering set, an open rendering survives as long as no
// barrier is needed.
void Recorder::synchronise(const std::vector<Use>& uses, bool keepRendering)
{
    VkMemoryBarrier2 barrier{VK_STRUCTURE_TYPE_MEMORY_BARRIER_2};
    bool needed = false;
    for (const Use& use : uses) {
        Track& t = use.texture->track;
        if (use.write) {
            // Draw after draw into the same attachment needs no barrier, as attachment writes
            // within a rendering already follow draw order. A read since the last write, or a
            // write from another stage, ends that exemption.
            bool continuing = keepRendering && use.stage == VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT &&
                              t.writeStages == VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT &&
                              t.readStages == 0 && attachment(use.texture);
            if ((t.writeStages || t.readStages) && !continuing) {
                needed = true;
                // A write waits for earlier reads as well as earlier writes, but only the writes
                // have data to make available, so reads add a stage and no access.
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
        // The barrier cannot be recorded inside the rendering, so the caller has to check
        // s.rendering afterwards and begin again if it is to draw.
        endRendering();
        recordMemoryBarrier(commands(), barrier);
    } else if (!keepRendering) {
        endRendering();
    }
    for (const Use& use : uses) {
        Track& t = use.texture->track;
        if (use.write) {
            t.writeStages = use.stage;
            // The source access of a later barrier needs the write bits alone: a storage use with
            // read and write access is remembered as a write. Clearing the reads makes the next
            // reader wait for this write.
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

ArenaSlice Recorder::upload(BufferImpl* buffer, const ConstantBufferInfo* info, VkDeviceSize* size)
{
    VkDeviceSize wanted = info ? std::max<VkDeviceSize>(info->spirvSize, 16)
                               : (buffer ? buffer->data.size() : 16);
    // Rounds up to a multiple of 16: 20 bytes become (20 + 15) / 16 * 16 = 32. The size is stored
    // before the reuse test below, so a reused slice reports it too.
    wanted = (wanted + 15) / 16 * 16;
    *size = wanted;
    // Constant buffers may be bound as storage buffers too.
    VkDeviceSize alignment = std::max<VkDeviceSize>({core.properties.limits.minUniformBufferOffsetAlignment,
                                                     core.properties.limits.minStorageBufferOffsetAlignment, 16});
    // A slice lasts as long as its submission, so it is reused within the same serial only, and
    // only for the same contents and the same layout, since another layout may repack the data
    // differently. Failed and zero-filled slices are not remembered.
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
        // The shader may declare more than the buffer holds. The rest is zeroed because a recycled
        // arena chunk still has the bytes of an earlier submission.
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

void pushDescriptors(Recorder& r, const PipelineEntry& entry, VkPipelineBindPoint point,
                            const std::shared_ptr<Shader>* shaders, const StageBindings** bindings,
                            const std::shared_ptr<View>* uavs, const std::vector<const TextureImpl*>& hidden)
{
    std::vector<VkWriteDescriptorSet> writes;
    std::vector<VkDescriptorBufferInfo> buffers;
    std::vector<VkDescriptorImageInfo> images;
    size_t total = 0;
    for (const auto& b : entry.bindings)
        total += b.descriptorCount;
    // The writes point into these vectors, so they must not reallocate while they are filled. No
    // binding adds more than its descriptorCount entries.
    buffers.reserve(total + 1);
    images.reserve(total);

    for (const auto& b : entry.bindings) {
        // Stage 0 is the pixel or compute shader and stage 1 the vertex shader: binding 70 gives
        // stage 1 and local register 70 - 64 = 6.
        uint32_t stage = b.binding >= VertexBindingOffset ? 1 : 0;
        uint32_t local = b.binding - stage * VertexBindingOffset;
        const Shader& shader = *shaders[stage];
        const StageBindings& slots = *bindings[stage];
        VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
        write.dstBinding = b.binding;
        write.descriptorCount = b.descriptorCount;
        write.descriptorType = b.descriptorType;
        if (b.binding == LoopCutBinding) {
            buffers.push_back({r.core.loopCutBuffer, 0, VK_WHOLE_SIZE});
            write.pBufferInfo = &buffers.back();
            writes.push_back(write);
            continue;
        }
        // Tested on the local number, so each stage can have its own table, unlike the loop-cut
        // report above, which has one binding for the whole pipeline.
        if (local == Spirv::ConstantTableBinding) {
            buffers.push_back({static_cast<const ShaderImpl&>(shader).tableBuffer, 0, VK_WHOLE_SIZE});
            write.pBufferInfo = &buffers.back();
            writes.push_back(write);
            continue;
        }
        for (uint32_t k = 0; k < b.descriptorCount; ++k) {
            switch (b.descriptorType) {
            case VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER:
            case VK_DESCRIPTOR_TYPE_STORAGE_BUFFER: {
                uint32_t slot = local - Binding::ConstantBufferBase + k;
                auto* buffer = slot < Binding::SlotsPerClass
                                   ? static_cast<BufferImpl*>(slots.constantBuffers[slot].get())
                                   : nullptr;
                VkDeviceSize size = 0;
                ArenaSlice slice = r.upload(buffer, shader.reflection().constantBufferAt(slot), &size);
                buffers.push_back({slice.buffer, slice.offset, size});
                // The write points at its first element; the others of the array follow directly,
                // as nothing else is added in between.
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
                // A null descriptor is not possible for a sampler, so an empty slot gets the
                // default one.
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

// The storage images a shader writes through the bound unordered-access views.
void addStorageUses(const Shader& shader, const std::shared_ptr<View>* uavs, VkPipelineStageFlags2 stage,
                           std::vector<Use>& uses, std::vector<const TextureImpl*>& written)
{
    for (const auto& resource : shader.reflection().resources) {
        if (resource.type != ResourceType::UnorderedAccess)
            continue;
        for (uint32_t k = 0; k < resource.bindCount; ++k) {
            uint32_t slot = resource.bindPoint + k;
            if (slot < Binding::UnorderedAccessSlots && uavs[slot]) {
                TextureImpl* t = static_cast<ViewImpl*>(uavs[slot].get())->textureImpl();
                // Both accesses are declared, so the use also waits for earlier writes whose
                // results the shader may load.
                uses.push_back({t, stage, VK_ACCESS_2_SHADER_STORAGE_READ_BIT | VK_ACCESS_2_SHADER_STORAGE_WRITE_BIT,
                                true});
                written.push_back(t);
            }
        }
    }
}

// The textures a shader samples; one the same command writes is left out,
// since it reads as unbound.
void addSampledUses(const Shader& shader, const StageBindings& slots, VkPipelineStageFlags2 stage,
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
            // Has to agree with the hidden list given to pushDescriptors: a texture left out here
            // gets no barrier for sampling.
            if (std::find(written.begin(), written.end(), t) == written.end())
                uses.push_back({t, stage, VK_ACCESS_2_SHADER_SAMPLED_READ_BIT, false});
        }
    }
}

void bindPipeline(ContextState& s, VkCommandBuffer commands, VkPipelineBindPoint point, VkPipeline pipeline)
{
    // One slot serves both bind points, so going from graphics to compute and back binds again.
    // The caller gets the command buffer from Recorder::commands first, which clears the slot for
    // a new submission.
    if (s.boundPipeline != pipeline || s.boundPoint != point) {
        vkCmdBindPipeline(commands, point, pipeline);
        s.boundPipeline = pipeline;
        s.boundPoint = point;
    }
}

} // namespace Platform::Gpu
