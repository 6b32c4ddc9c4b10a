/*
 * Owns the device's memory and submissions and decides when a resource can really be destroyed.
 * Work is recorded into the current frame, which has an upload and a main command buffer, arena
 * chunks and a garbage list; submit sends it with a fence and moves it to inFlight, and retire
 * takes finished frames back oldest first, destroys their garbage and recycles the rest. Serials
 * grow with each frame, so waiting for one serial covers those before it. Destructors of textures,
 * views, samplers and shaders only queue their handles through defer, and freed memory may be
 * parked in spareMemory for a later allocation.
 */
#include "platform/gpu/Internal.h"

#include "platform/report/Report.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <cstring>

namespace Platform::Gpu {

namespace {
// Ids are not handed out twice, so a cached pipeline that lists a shader's id cannot be matched by
// a later shader.
std::atomic<uint64_t> nextObjectId{1};
// 4 << 20 is 4 MiB. Chunks of exactly this size are recycled by retire; larger ones are made for a
// single big request.
constexpr VkDeviceSize ArenaChunkSize = 4 << 20;
} // namespace

Object::Object() : id_(nextObjectId.fetch_add(1)) {}

// The order matters: the device finishes first, then garbage goes, then what the garbage may have
// fed, and the device and instance last.
Core::~Core()
{
    if (device) {
        waitForEnd();
        for (auto& frame : inFlight)
            spareFrames.push_back(std::move(frame));
        inFlight.clear();
        for (const auto& garbage : current.garbage)
            destroyGarbage(garbage);
        current.garbage.clear();
        // Chunks are gathered in spareChunks and destroyed together below. Destroying the pool
        // also frees the frame's two command buffers.
        auto dropFrame = [&](Frame& frame) {
            for (auto& chunk : frame.chunks)
                spareChunks.push_back(chunk);
            frame.chunks.clear();
            if (frame.fence)
                vkDestroyFence(device, frame.fence, nullptr);
            if (frame.pool)
                vkDestroyCommandPool(device, frame.pool, nullptr);
        };
        dropFrame(current);
        for (auto& frame : spareFrames)
            dropFrame(frame);
        for (auto& chunk : spareChunks) {
            vkDestroyBuffer(device, chunk.buffer, nullptr);
            vkFreeMemory(device, chunk.memory, nullptr);
        }
        // Comes after the garbage, because destroying memory garbage can park blocks in
        // spareMemory.
        std::vector<VkDeviceMemory> spare;
        spareMemory.clear(spare);
        freeMemory(spare);
        for (auto& [key, entry] : pipelines)
            vkDestroyPipeline(device, entry.pipeline, nullptr);
        for (auto& [key, layout] : pipelineLayouts)
            vkDestroyPipelineLayout(device, layout, nullptr);
        for (auto& [key, layout] : setLayouts)
            vkDestroyDescriptorSetLayout(device, layout, nullptr);
        if (defaultSampler)
            vkDestroySampler(device, defaultSampler, nullptr);
        if (loopCutBuffer) {
            vkDestroyBuffer(device, loopCutBuffer, nullptr);
            vkFreeMemory(device, loopCutMemory, nullptr);
        }
        if (pipelineCache)
            vkDestroyPipelineCache(device, pipelineCache, nullptr);
        vkDestroyDevice(device, nullptr);
    }
    if (messenger) {
        // This function belongs to an extension, so it is looked up through the instance, which
        // must still exist.
        auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(instance, "vkDestroyDebugUtilsMessengerEXT"));
        if (destroy)
            destroy(instance, messenger, nullptr);
    }
    if (instance)
        vkDestroyInstance(instance, nullptr);
}

Result Core::allocate(const VkMemoryRequirements& requirements, VkMemoryPropertyFlags wanted,
                      VkMemoryPropertyFlags fallback, VkDeviceMemory* out, bool* hostVisible, uint32_t* type)
{
    // Only a lack of device memory is worth a second try; other errors go straight back. The limit
    // check in allocateOnce reports the same code, so running into the limit also leads to a
    // reclaim.
    Result result = allocateOnce(requirements, wanted, fallback, out, hostVisible, type);
    if (result != VK_ERROR_OUT_OF_DEVICE_MEMORY)
        return result;
    // Memory that is only waiting for submissions to finish, and the blocks
    // kept for reuse, are given back before the device is taken as full.
    reclaim();
    return allocateOnce(requirements, wanted, fallback, out, hostVisible, type);
}

// Waits for all submissions in flight, then empties the spare blocks. Garbage of the current frame
// stays, since nothing is submitted here.
void Core::reclaim()
{
    std::vector<VkDeviceMemory> spare;
    {
        // Retiring frames under this lock can reach release, which takes the same mutex, so it has
        // to be one that a thread may lock again. The spare blocks are freed after it is let go.
        std::lock_guard lock(mutex);
        retire(true);
        spareMemory.clear(spare);
    }
    freeMemory(spare);
}

Result Core::allocateOnce(const VkMemoryRequirements& requirements, VkMemoryPropertyFlags wanted,
                          VkMemoryPropertyFlags fallback, VkDeviceMemory* out, bool* hostVisible, uint32_t* type)
{
    // A limit of 0 means none. With a limit of 1000 and 900 in use, a request for 200 is refused
    // here even if a spare block would fit, because spare blocks are not counted as in use.
    if (memoryLimit && memoryInUse.load() + requirements.size > memoryLimit)
        return VK_ERROR_OUT_OF_DEVICE_MEMORY;
    // Goes through the memory types once for the wanted properties and again for the fallback
    // ones. A type needs its bit in memoryTypeBits (binary 101 allows types 0 and 2) and all the
    // flags asked for.
    for (VkMemoryPropertyFlags flags : {wanted, fallback}) {
        for (uint32_t i = 0; i < memory.memoryTypeCount; ++i) {
            if (!(requirements.memoryTypeBits & (1u << i)) || (memory.memoryTypes[i].propertyFlags & flags) != flags)
                continue;
            // Spare blocks are offered just to callers that ask for the type, because release
            // needs it to park the block again. Taking one adds its size back to memoryInUse.
            if (type) {
                std::lock_guard lock(mutex);
                if (VkDeviceMemory spare = spareMemory.take(i, requirements.size)) {
                    memoryInUse += requirements.size;
                    *out = spare;
                    *type = i;
                    if (hostVisible)
                        *hostVisible = memory.memoryTypes[i].propertyFlags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
                    return Ok;
                }
            }
            VkMemoryAllocateInfo info{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
            info.allocationSize = requirements.size;
            info.memoryTypeIndex = i;
            VkResult result = vkAllocateMemory(device, &info, nullptr, out);
            if (result == VK_SUCCESS) {
                memoryInUse += requirements.size;
                if (type)
                    *type = i;
                if (hostVisible)
                    *hostVisible = memory.memoryTypes[i].propertyFlags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
                return Ok;
            }
            // A full heap is no reason to stop, as another type may lie in a different heap. Any
            // other failure would not be cured by trying on.
            if (result != VK_ERROR_OUT_OF_DEVICE_MEMORY)
                return result;
        }
    }
    return VK_ERROR_OUT_OF_DEVICE_MEMORY;
}

void Core::release(VkDeviceMemory handle, uint64_t bytes, uint32_t type)
{
    if (!handle)
        return;
    // The bytes stop counting here even if the block is parked, which is why taking a spare block
    // counts them again.
    memoryInUse -= bytes;
    if (type != UnpooledMemory) {
        std::vector<VkDeviceMemory> evicted;
        bool kept;
        {
            std::lock_guard lock(mutex);
            // The pool may refuse this block or push out others to make room. Evicted blocks are
            // freed outside the lock, and a refused one falls through to vkFreeMemory below.
            kept = spareMemory.keep(handle, type, bytes, completedSerial, evicted);
        }
        freeMemory(evicted);
        if (kept)
            return;
    }
    vkFreeMemory(device, handle, nullptr);
}

// Leaves memoryInUse alone: these blocks come from spareMemory and were taken off the count when
// they were released.
void Core::freeMemory(const std::vector<VkDeviceMemory>& blocks)
{
    for (VkDeviceMemory block : blocks)
        vkFreeMemory(device, block, nullptr);
}

Result Core::createBuffer(VkDeviceSize size, VkBufferUsageFlags usage, bool hostVisible, VkBuffer* buffer,
                          VkDeviceMemory* memoryOut, void** mapped, uint32_t* type)
{
    VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    info.size = size;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    VkResult result = vkCreateBuffer(device, &info, nullptr, buffer);
    if (result != VK_SUCCESS)
        return result;
    VkMemoryRequirements requirements;
    vkGetBufferMemoryRequirements(device, *buffer, &requirements);
    // Host memory is wanted cached, which makes reading back fast, but settles for uncached. It is
    // coherent in both cases, so mapped writes need no flush.
    VkMemoryPropertyFlags wanted = hostVisible ? (VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT |
                                                  VK_MEMORY_PROPERTY_HOST_COHERENT_BIT |
                                                  VK_MEMORY_PROPERTY_HOST_CACHED_BIT)
                                               : VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    // A fallback of 0 matches any type the buffer allows, so a device buffer can end up outside
    // device-local memory.
    VkMemoryPropertyFlags fallback =
        hostVisible ? (VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) : 0;
    Result allocated = allocate(requirements, wanted, fallback, memoryOut, nullptr, type);
    if (failed(allocated)) {
        // Without memory the buffer is of no use, so it is destroyed and the caller sees a null
        // handle.
        vkDestroyBuffer(device, *buffer, nullptr);
        *buffer = VK_NULL_HANDLE;
        return allocated;
    }
    vkBindBufferMemory(device, *buffer, *memoryOut, 0);
    if (mapped) {
        result = vkMapMemory(device, *memoryOut, 0, VK_WHOLE_SIZE, 0, mapped);
        if (result != VK_SUCCESS) {
            vkDestroyBuffer(device, *buffer, nullptr);
            release(*memoryOut, requirements.size);
            *buffer = VK_NULL_HANDLE;
            return result;
        }
    }
    return Ok;
}

// Makes a new current frame, from a spare one if possible. The old current frame must have been
// moved away first, as it is overwritten here; on failure it is left as it was.
Result Core::beginFrame()
{
    Frame frame;
    if (!spareFrames.empty()) {
        frame = std::move(spareFrames.back());
        spareFrames.pop_back();
        // Resetting the pool resets both command buffers at once. The fence is still signalled
        // from its last use and must be reset before it can be submitted again.
        vkResetCommandPool(device, frame.pool, 0);
        vkResetFences(device, 1, &frame.fence);
    } else {
        VkCommandPoolCreateInfo poolInfo{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
        poolInfo.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
        poolInfo.queueFamilyIndex = queueFamily;
        VkResult result = vkCreateCommandPool(device, &poolInfo, nullptr, &frame.pool);
        if (result != VK_SUCCESS)
            return result;
        VkCommandBufferAllocateInfo allocInfo{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
        allocInfo.commandPool = frame.pool;
        allocInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        // One buffer is for uploads and one for everything else; submit sends them in that order.
        allocInfo.commandBufferCount = 2;
        VkCommandBuffer buffers[2];
        result = vkAllocateCommandBuffers(device, &allocInfo, buffers);
        if (result != VK_SUCCESS)
            return result;
        frame.upload = buffers[0];
        frame.main = buffers[1];
        VkFenceCreateInfo fenceInfo{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
        result = vkCreateFence(device, &fenceInfo, nullptr, &frame.fence);
        if (result != VK_SUCCESS)
            return result;
    }
    frame.serial = nextSerial++;
    frame.uploadUsed = frame.mainUsed = false;
    frame.commands = 0;
    frame.arenaBytes = 0;
    frame.freedBytes = 0;
    frame.garbage.clear();
    current = std::move(frame);
    return Ok;
}

static void beginCommands(VkCommandBuffer commands)
{
    VkCommandBufferBeginInfo info{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    info.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(commands, &info);
}

// Begun on first use, so an unused buffer is neither ended nor submitted. Uploads run ahead of all
// main commands of the submission, including those recorded earlier, so they must not replace data
// that earlier main commands still need.
VkCommandBuffer Core::uploadCommands()
{
    if (!current.uploadUsed) {
        beginCommands(current.upload);
        current.uploadUsed = true;
    }
    return current.upload;
}

VkCommandBuffer Core::mainCommands()
{
    if (!current.mainUsed) {
        beginCommands(current.main);
        current.mainUsed = true;
    }
    return current.main;
}

void recordMemoryBarrier(VkCommandBuffer commands, const VkMemoryBarrier2& barrier)
{
    VkDependencyInfo dependency{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
    dependency.memoryBarrierCount = 1;
    dependency.pMemoryBarriers = &barrier;
    vkCmdPipelineBarrier2(commands, &dependency);
}

static void fullBarrier(VkCommandBuffer commands, VkPipelineStageFlags2 dstStage, VkAccessFlags2 dstAccess)
{
    VkMemoryBarrier2 barrier{VK_STRUCTURE_TYPE_MEMORY_BARRIER_2};
    barrier.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    barrier.srcAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT;
    barrier.dstStageMask = dstStage;
    barrier.dstAccessMask = dstAccess;
    recordMemoryBarrier(commands, barrier);
}

void Core::submit()
{
    // Garbage or arena chunks alone are enough to submit: the frame goes out with no command
    // buffers, and its fence tells when they can be recycled.
    if (!current.uploadUsed && !current.mainUsed && current.garbage.empty() && current.chunks.empty())
        return;
    VkCommandBufferSubmitInfo buffers[2]{};
    uint32_t count = 0;
    if (current.uploadUsed) {
        // Everything the uploads wrote is visible to whatever follows.
        fullBarrier(current.upload, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT,
                    VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT);
        vkEndCommandBuffer(current.upload);
        buffers[count].sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO;
        buffers[count++].commandBuffer = current.upload;
    }
    if (current.mainUsed) {
        // Read-back copies reach the host once the fence is signalled.
        fullBarrier(current.main, VK_PIPELINE_STAGE_2_HOST_BIT, VK_ACCESS_2_HOST_READ_BIT);
        vkEndCommandBuffer(current.main);
        buffers[count].sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO;
        buffers[count++].commandBuffer = current.main;
    }
    VkSubmitInfo2 submit{VK_STRUCTURE_TYPE_SUBMIT_INFO_2};
    submit.commandBufferInfoCount = count;
    submit.pCommandBufferInfos = buffers;
    VkResult result = vkQueueSubmit2(queue, 1, &submit, current.fence);
    if (result != VK_SUCCESS) {
        Platform::Report::log(Platform::Report::Level::Error, "Platform::Gpu::Core::submit",
            "vkQueueSubmit2 failed (%d); waiting for the device.",
                           int(result));
        // The frame still joins inFlight below, where its fence will be waited for. The failed
        // submission did not signal it, so an empty one is sent to do so.
        vkDeviceWaitIdle(device);
        // Nothing of this submission ran; its garbage can go now.
        vkQueueSubmit2(queue, 0, nullptr, current.fence);
    }
    inFlight.push_back(std::move(current));
    current = Frame{};
    beginFrame();
    // Keep a bounded number of submissions in flight.
    while (inFlight.size() > 8)
        waitFor(inFlight.front().serial);
    // Picks up whatever else has finished, without blocking.
    retire(false);
}

// Handles frames oldest first. Without wait it stops at the first unfinished one; with wait it
// blocks on each fence until none is in flight.
void Core::retire(bool wait)
{
    while (!inFlight.empty()) {
        Frame& frame = inFlight.front();
        if (wait)
            waitFence(frame.fence);
        else if (vkGetFenceStatus(device, frame.fence) != VK_SUCCESS)
            break;
        for (const auto& garbage : frame.garbage)
            destroyGarbage(garbage);
        frame.garbage.clear();
        for (auto& chunk : frame.chunks) {
            // Up to 16 standard chunks are kept, 64 MiB in all, and they stay mapped. Resetting
            // used to 0 is enough to reuse one, and its old contents remain.
            if (chunk.size == ArenaChunkSize && spareChunks.size() < 16) {
                chunk.used = 0;
                spareChunks.push_back(chunk);
            } else {
                vkDestroyBuffer(device, chunk.buffer, nullptr);
                // Kept memory is mapped again by its next buffer.
                if (chunk.memoryType != UnpooledMemory)
                    vkUnmapMemory(device, chunk.memory);
                release(chunk.memory, chunk.size, chunk.memoryType);
            }
        }
        frame.chunks.clear();
        // Serves as the clock of the spare blocks: keep and expire are given this serial, so age
        // is counted in submissions rather than time.
        completedSerial = frame.serial;
        spareFrames.push_back(std::move(frame));
        inFlight.pop_front();
    }
    std::vector<VkDeviceMemory> expired;
    spareMemory.expire(completedSerial, expired);
    freeMemory(expired);
}

void Core::waitFor(uint64_t serial)
{
    // A serial that is still being recorded has no fence that will signal, so it is submitted
    // first.
    if (serial >= current.serial)
        submit();
    // With 9, 10 and 11 in flight, waiting for 10 waits on 9, then on 10, and leaves 11 unless it
    // is done too. Once a fence has signalled, retire removes that frame, which moves the loop on.
    while (!inFlight.empty() && inFlight.front().serial <= serial) {
        waitFence(inFlight.front().fence);
        retire(false);
    }
}

void Core::waitFence(VkFence fence)
{
    const std::optional<Platform::Sync::ShutdownDeadline::Clock::time_point> deadline =
        Platform::Sync::ShutdownDeadline::forCurrentThread();
    if (!deadline) {
        vkWaitForFences(device, 1, &fence, VK_TRUE, UINT64_MAX);
        return;
    }
    // The time left may be negative if the deadline has passed. It is clamped to 0, which just
    // polls the fence; cast to unsigned it would become an almost endless wait.
    const int64_t left =
        std::chrono::duration_cast<std::chrono::nanoseconds>(*deadline - Platform::Sync::ShutdownDeadline::Clock::now())
            .count();
    if (vkWaitForFences(device, 1, &fence, VK_TRUE, left > 0 ? uint64_t(left) : 0) == VK_TIMEOUT)
        Platform::Sync::ShutdownDeadline::expire("the device's submitted work");
}

void Core::waitIdle()
{
    submit();
    retire(true);
}

void Core::waitForEnd()
{
    // Under a shutdown deadline, commands not yet submitted are left unsent, so no new work is
    // added to what must finish in time.
    if (!Platform::Sync::ShutdownDeadline::forCurrentThread())
        submit();
    retire(true);
}

// Hands out mapped memory that lives until the current submission has finished, taking the first
// chunk with room. On failure the slice is empty, and callers test its data pointer.
ArenaSlice Core::arena(VkDeviceSize size, VkDeviceSize alignment)
{
    size = std::max<VkDeviceSize>(size, 16);
    for (auto& chunk : current.chunks) {
        // Rounds the used size up to the alignment: 100 used with an alignment of 64 gives 163 /
        // 64 * 64 = 128. The skipped bytes are lost until the chunk is recycled.
        VkDeviceSize offset = (chunk.used + alignment - 1) / alignment * alignment;
        if (offset + size <= chunk.size) {
            chunk.used = offset + size;
            current.arenaBytes += size;
            return {chunk.buffer, offset, chunk.mapped + offset};
        }
    }
    ArenaChunk chunk;
    // Spare chunks have the standard size, so a larger request cannot use one. A request for 10
    // MiB gets a chunk of exactly that size, one for 1 KiB a chunk of 4 MiB.
    if (size <= ArenaChunkSize && !spareChunks.empty()) {
        chunk = spareChunks.back();
        spareChunks.pop_back();
    } else {
        chunk.size = std::max(ArenaChunkSize, size);
        void* mapped = nullptr;
        // A chunk larger than the standard one holds one large upload (a
        // video frame, an image): its memory is kept for the next one.
        Result result = createBuffer(chunk.size,
                                     VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT |
                                         VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
                                     true, &chunk.buffer, &chunk.memory, &mapped,
                                     chunk.size > ArenaChunkSize ? &chunk.memoryType : nullptr);
        if (failed(result))
            return {};
        chunk.mapped = static_cast<uint8_t*>(mapped);
    }
    // A new chunk is filled from offset 0, which suits any alignment.
    chunk.used = size;
    current.arenaBytes += size;
    current.chunks.push_back(chunk);
    return {chunk.buffer, 0, chunk.mapped};
}

void Core::defer(Garbage garbage)
{
    // The handle may be in use by commands being recorded or in flight. The current frame finishes
    // after all of those, so its list is late enough. The freed bytes count towards
    // submissionFull, which makes the submission due sooner.
    std::lock_guard lock(mutex);
    if (!device)
        return;
    current.freedBytes += garbage.bytes;
    current.garbage.push_back(garbage);
}

// Runs once the frame that held the garbage has finished, or at teardown. Memory goes through
// release and not straight to Vulkan, so it is taken off the count and may be parked.
void Core::destroyGarbage(const Garbage& garbage)
{
    switch (garbage.kind) {
    case Garbage::Image: vkDestroyImage(device, reinterpret_cast<VkImage>(garbage.handle), nullptr); break;
    case Garbage::ImageView:
        vkDestroyImageView(device, reinterpret_cast<VkImageView>(garbage.handle), nullptr);
        break;
    case Garbage::Buffer: vkDestroyBuffer(device, reinterpret_cast<VkBuffer>(garbage.handle), nullptr); break;
    case Garbage::Memory:
        release(reinterpret_cast<VkDeviceMemory>(garbage.handle), garbage.bytes, garbage.memoryType);
        break;
    case Garbage::Pipeline:
        vkDestroyPipeline(device, reinterpret_cast<VkPipeline>(garbage.handle), nullptr);
        break;
    case Garbage::Sampler: vkDestroySampler(device, reinterpret_cast<VkSampler>(garbage.handle), nullptr); break;
    }
}

// A uniform buffer at binding 3 for the fragment stage gives "3:6:1:16;". The order of the
// bindings is part of the key, and a layout that used a further field, such as immutable samplers,
// would need it added here.
static std::string bindingKey(const std::vector<VkDescriptorSetLayoutBinding>& bindings)
{
    std::string key;
    for (const auto& b : bindings)
        key += std::to_string(b.binding) + ":" + std::to_string(b.descriptorType) + ":" +
               std::to_string(b.descriptorCount) + ":" + std::to_string(b.stageFlags) + ";";
    return key;
}

VkDescriptorSetLayout Core::setLayout(const std::vector<VkDescriptorSetLayoutBinding>& bindings)
{
    std::string key = bindingKey(bindings);
    auto found = setLayouts.find(key);
    if (found != setLayouts.end())
        return found->second;
    VkDescriptorSetLayoutCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    // This flag is what lets pushDescriptors write the set straight into the command buffer,
    // without a descriptor pool.
    info.flags = VK_DESCRIPTOR_SET_LAYOUT_CREATE_PUSH_DESCRIPTOR_BIT_KHR;
    info.bindingCount = uint32_t(bindings.size());
    info.pBindings = bindings.data();
    VkDescriptorSetLayout layout = VK_NULL_HANDLE;
    // A failure is not cached, so the next call with the same bindings tries again.
    if (vkCreateDescriptorSetLayout(device, &info, nullptr, &layout) != VK_SUCCESS)
        return VK_NULL_HANDLE;
    setLayouts[key] = layout;
    return layout;
}

// Equal bindings give the same handle. Layouts stay until the core is destroyed, so pipelines can
// share them without counting references.
VkPipelineLayout Core::pipelineLayout(const std::vector<VkDescriptorSetLayoutBinding>& bindings)
{
    std::string key = bindingKey(bindings);
    auto found = pipelineLayouts.find(key);
    if (found != pipelineLayouts.end())
        return found->second;
    VkDescriptorSetLayout set = setLayout(bindings);
    if (!set)
        return VK_NULL_HANDLE;
    VkPipelineLayoutCreateInfo info{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    info.setLayoutCount = 1;
    info.pSetLayouts = &set;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    if (vkCreatePipelineLayout(device, &info, nullptr, &layout) != VK_SUCCESS)
        return VK_NULL_HANDLE;
    pipelineLayouts[key] = layout;
    return layout;
}

// Drops the pipelines built from a shader that is going away. Their handles are queued as garbage
// because submitted work may still use them.
void Core::forgetShader(uint64_t id)
{
    std::lock_guard lock(mutex);
    for (auto it = pipelines.begin(); it != pipelines.end();) {
        if (std::find(it->second.shaderIds.begin(), it->second.shaderIds.end(), id) != it->second.shaderIds.end()) {
            current.garbage.push_back({Garbage::Pipeline, reinterpret_cast<uint64_t>(it->second.pipeline)});
            it = pipelines.erase(it);
        } else {
            ++it;
        }
    }
}

TextureImpl::~TextureImpl()
{
    // The image and buffer are queued ahead of the memory. Garbage is destroyed in that order, so
    // a block is not parked for reuse while something is still bound to it.
    if (image)
        core_->defer({Garbage::Image, reinterpret_cast<uint64_t>(image)});
    if (buffer)
        core_->defer({Garbage::Buffer, reinterpret_cast<uint64_t>(buffer)});
    // Only the memory entry carries the bytes, so a texture counts once towards the freed total.
    if (memory)
        core_->defer({Garbage::Memory, reinterpret_cast<uint64_t>(memory), bytes, memoryType});
}

ViewImpl::~ViewImpl()
{
    if (view)
        core_->defer({Garbage::ImageView, reinterpret_cast<uint64_t>(view)});
}

SamplerStateImpl::~SamplerStateImpl()
{
    if (sampler)
        core_->defer({Garbage::Sampler, reinterpret_cast<uint64_t>(sampler)});
}

ShaderImpl::~ShaderImpl()
{
    // Must run while the id still belongs to this shader, before the cache can hold pipelines that
    // nobody can look up any more.
    core_->forgetShader(uniqueId());
    if (tableBuffer)
        core_->defer({Garbage::Buffer, reinterpret_cast<uint64_t>(tableBuffer)});
    if (tableMemory)
        core_->defer({Garbage::Memory, reinterpret_cast<uint64_t>(tableMemory), tableMemoryBytes});
}

} // namespace Platform::Gpu
