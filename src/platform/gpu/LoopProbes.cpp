// What the device does with the loops of shaders compiled at run time,
// measured by probe shaders, as Vulkan has no query for either:
// - its own limit on the rounds of one invocation's loops (a software device
//   stops loops after a number of rounds without a word): one invocation
//   runs a loop of far more rounds than any budget lets run and writes how
//   many it ran; fewer than asked is the device's limit;
// - its speed in loop weight (see Spirv::Module::boundLoops) per second: a
//   dispatch whose every invocation runs its loop to a known budget, timed.
#include "platform/gpu/Internal.h"
#include "platform/gpu/Spirv.h"

#include "platform/report/Report.h"

#include <chrono>
#include <cstring>

namespace Platform::Gpu {

namespace {

// The rounds the limit's probe asks for: more than the loop budget lets any
// invocation run in rounds a device could count as one, yet a fraction of a
// second on a device that runs them all.
constexpr uint32_t ProbeRounds = 1u << 24;
// The speed's probe: groups of threads, each running its loop to the
// budget (rounds of a few weight each, well within any device's limit on
// rounds), tenths of a second on the software device. Its loop writes
// memory in every round, which costs more than most loops' weight does.
constexpr uint32_t SpeedProbeThreads = 64;
constexpr uint32_t SpeedProbeGroups = 64;
constexpr uint32_t SpeedProbeBudget = 1u << 17;
// The rounds the speed's probe asks for: endless for its budget.
constexpr uint32_t EndlessRounds = 0xffffffff;

// The Vulkan objects of one probe run, destroyed however it ends.
struct ProbeObjects {
    Core& core;
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkShaderModule module = VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE;
    VkCommandPool pool = VK_NULL_HANDLE;
    VkFence fence = VK_NULL_HANDLE;

    explicit ProbeObjects(Core& owner) : core(owner) {}
    ~ProbeObjects()
    {
        if (fence)
            vkDestroyFence(core.device, fence, nullptr);
        if (pool)
            vkDestroyCommandPool(core.device, pool, nullptr);
        if (pipeline)
            vkDestroyPipeline(core.device, pipeline, nullptr);
        if (module)
            vkDestroyShaderModule(core.device, module, nullptr);
        if (buffer) {
            VkMemoryRequirements requirements;
            vkGetBufferMemoryRequirements(core.device, buffer, &requirements);
            vkDestroyBuffer(core.device, buffer, nullptr);
            core.release(memory, requirements.size);
        }
    }
    ProbeObjects(const ProbeObjects&) = delete;
    ProbeObjects& operator=(const ProbeObjects&) = delete;
};

// Runs `words` (a compute shader over the two-word storage buffer at
// binding 0, its first word `asked`) in `groups` groups with the
// specialization, if any; the second word it left and the seconds the run
// took from its submission.
Result runProbe(Core& core, const std::vector<uint32_t>& code, const VkSpecializationInfo* specialization,
                uint32_t groups, uint32_t asked, uint32_t* ran, double* seconds)
{
    ProbeObjects o(core);
    void* mapped = nullptr;
    Result result =
        core.createBuffer(2 * sizeof(uint32_t), VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, true, &o.buffer, &o.memory, &mapped);
    if (failed(result))
        return result;
    const uint32_t words[2] = {asked, 0};
    std::memcpy(mapped, words, sizeof words);

    VkDescriptorSetLayoutBinding binding{};
    binding.binding = 0;
    binding.descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    binding.descriptorCount = 1;
    binding.stageFlags = VK_SHADER_STAGE_COMPUTE_BIT;
    const VkPipelineLayout layout = core.pipelineLayout({binding});
    if (!layout)
        return VK_ERROR_INITIALIZATION_FAILED;
    VkShaderModuleCreateInfo moduleInfo{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    moduleInfo.codeSize = code.size() * sizeof(uint32_t);
    moduleInfo.pCode = code.data();
    if (VkResult r = vkCreateShaderModule(core.device, &moduleInfo, nullptr, &o.module); r != VK_SUCCESS)
        return r;
    VkComputePipelineCreateInfo pipelineInfo{VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO};
    pipelineInfo.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    pipelineInfo.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    pipelineInfo.stage.module = o.module;
    pipelineInfo.stage.pName = "main";
    pipelineInfo.stage.pSpecializationInfo = specialization;
    pipelineInfo.layout = layout;
    if (VkResult r = vkCreateComputePipelines(core.device, VK_NULL_HANDLE, 1, &pipelineInfo, nullptr, &o.pipeline);
        r != VK_SUCCESS)
        return r;

    VkCommandPoolCreateInfo poolInfo{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    poolInfo.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
    poolInfo.queueFamilyIndex = core.queueFamily;
    if (VkResult r = vkCreateCommandPool(core.device, &poolInfo, nullptr, &o.pool); r != VK_SUCCESS)
        return r;
    VkCommandBufferAllocateInfo allocateInfo{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    allocateInfo.commandPool = o.pool;
    allocateInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocateInfo.commandBufferCount = 1;
    VkCommandBuffer commands = VK_NULL_HANDLE;
    if (VkResult r = vkAllocateCommandBuffers(core.device, &allocateInfo, &commands); r != VK_SUCCESS)
        return r;
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(commands, &begin);
    vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_COMPUTE, o.pipeline);
    VkDescriptorBufferInfo bufferInfo{o.buffer, 0, VK_WHOLE_SIZE};
    VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
    write.dstBinding = 0;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    write.pBufferInfo = &bufferInfo;
    core.pushDescriptorSet(commands, VK_PIPELINE_BIND_POINT_COMPUTE, layout, 0, 1, &write);
    vkCmdDispatch(commands, groups, 1, 1);
    VkMemoryBarrier toHost{VK_STRUCTURE_TYPE_MEMORY_BARRIER};
    toHost.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
    toHost.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &toHost,
                         0, nullptr, 0, nullptr);
    vkEndCommandBuffer(commands);

    VkFenceCreateInfo fenceInfo{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
    if (VkResult r = vkCreateFence(core.device, &fenceInfo, nullptr, &o.fence); r != VK_SUCCESS)
        return r;
    VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &commands;
    const auto started = std::chrono::steady_clock::now();
    if (VkResult r = vkQueueSubmit(core.queue, 1, &submit, o.fence); r != VK_SUCCESS)
        return r;
    if (VkResult r = vkWaitForFences(core.device, 1, &o.fence, VK_TRUE, UINT64_MAX); r != VK_SUCCESS)
        return r;
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::memcpy(ran, static_cast<const uint8_t*>(mapped) + sizeof(uint32_t), sizeof *ran);
    return Ok;
}

} // namespace

uint32_t Core::loopRoundLimit()
{
    std::lock_guard lock(mutex);
    if (loopRoundLimitKnown)
        return measuredLoopRoundLimit;
    uint32_t ran = 0;
    double seconds = 0;
    const Result result = runProbe(*this, Spirv::loopRoundProbe(1), nullptr, 1, ProbeRounds, &ran, &seconds);
    if (failed(result)) {
        // Tried again at the next pipeline; until then nothing is assumed.
        Platform::Report::log(Platform::Report::Level::Error, "Platform::Gpu::Core::loopRoundLimit",
                              "the probe of the device's loop limit failed (%d).", int(result));
        return Spirv::NoLoopRoundLimit;
    }
    loopRoundLimitKnown = true;
    measuredLoopRoundLimit = ran < ProbeRounds ? ran : Spirv::NoLoopRoundLimit;
    return measuredLoopRoundLimit;
}

double Core::loopWeightPerSecond()
{
    std::lock_guard lock(mutex);
    if (measuredLoopWeightPerSecond > 0)
        return measuredLoopWeightPerSecond;
    Spirv::Module module(Spirv::loopRoundProbe(SpeedProbeThreads));
    if (!module.boundLoops(Spirv::LoopBudgetSpecId, Spirv::DefaultLoopBudget, Spirv::LoopRoundLimitSpecId))
        return FallbackLoopWeightPerSecond;
    const LoopSpecialization loops(SpeedProbeBudget, loopRoundLimit());
    uint32_t ran = 0;
    double seconds = 0;
    const Result result = runProbe(*this, module.words(), &loops.info, SpeedProbeGroups, EndlessRounds, &ran, &seconds);
    if (failed(result) || seconds <= 0) {
        Platform::Report::log(Platform::Report::Level::Error, "Platform::Gpu::Core::loopWeightPerSecond",
                              "the probe of the device's loop speed failed (%d).", int(result));
        return FallbackLoopWeightPerSecond;
    }
    measuredLoopWeightPerSecond = double(SpeedProbeThreads) * SpeedProbeGroups * SpeedProbeBudget / seconds;
    return measuredLoopWeightPerSecond;
}

} // namespace Platform::Gpu
