#pragma once

// The Vulkan side of the GPU layer, shared by its sources only.

#include "platform/gpu/Objects.h"
#include "platform/gpu/Result.h"
#include "platform/gpu/SpareMemory.h"
#include "platform/gpu/Spirv.h"
#include "platform/gpu/Types.h"
#include "platform/sync/ShutdownDeadline.h"

#include <vulkan/vulkan.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace Platform::Gpu {

// The entry-point name every pipeline stage runs (Device::createShader
// gives each module's entry point this name).
constexpr const char* EntryPointName = "main";
// The largest constant buffer a shader stage binds, as Direct3D 11 allows.
constexpr uint32_t MaxConstantBufferBytes = 65536;

// How a DXGI format lives on the device.
enum class Emulation : uint32_t { None, A8, Bgrx, G8R8G8B8 };

struct FormatInfo {
    uint32_t dxgi = 0;
    VkFormat vk = VK_FORMAT_UNDEFINED;
    uint32_t bytesPerPixel = 0;   // as the program sees it (per pixel)
    uint32_t backingBytes = 0;    // per texel on the device
    Emulation emulation = Emulation::None;
};

const FormatInfo* formatInfo(uint32_t dxgi);

// Converts rows between the program's layout and the device's layout of an
// emulated format (a plain copy for the others).
void toBacking(const FormatInfo& info, const uint8_t* source, uint32_t sourcePitch, uint8_t* target,
               uint32_t targetPitch, uint32_t width, uint32_t height);
void fromBacking(const FormatInfo& info, const uint8_t* source, uint32_t sourcePitch, uint8_t* target,
                 uint32_t targetPitch, uint32_t width, uint32_t height);

// Hazard tracking of one image or staging buffer: the last write and the
// reads since.
struct Track {
    VkPipelineStageFlags2 writeStages = 0;
    VkAccessFlags2 writeAccess = 0;
    VkPipelineStageFlags2 readStages = 0;
    VkAccessFlags2 readAccess = 0;
};

// The memory type of a block that is never kept for reuse (mapped memory).
constexpr uint32_t UnpooledMemory = UINT32_MAX;

struct Garbage {
    enum Kind { Image, ImageView, Buffer, Memory, Pipeline, Sampler } kind;
    uint64_t handle;
    uint64_t bytes = 0;
    uint32_t memoryType = UnpooledMemory;
};

struct ArenaChunk {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    uint8_t* mapped = nullptr;
    VkDeviceSize size = 0;
    VkDeviceSize used = 0;
    uint32_t memoryType = UnpooledMemory;
};

struct ArenaSlice {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceSize offset = 0;
    uint8_t* data = nullptr;
};

// One submission: its command buffers, fence, upload memory and the objects
// to destroy once it has run.
struct Frame {
    VkCommandPool pool = VK_NULL_HANDLE;
    VkCommandBuffer upload = VK_NULL_HANDLE;
    VkCommandBuffer main = VK_NULL_HANDLE;
    VkFence fence = VK_NULL_HANDLE;
    uint64_t serial = 0;
    bool uploadUsed = false;
    bool mainUsed = false;
    uint32_t commands = 0;
    VkDeviceSize arenaBytes = 0;
    // Device memory of the garbage, given back once the submission has run.
    VkDeviceSize freedBytes = 0;
    std::vector<ArenaChunk> chunks;
    std::vector<Garbage> garbage;
};

// The loop weight per second taken for a device whose speed could not be
// measured: the software device's on one slow core.
constexpr double FallbackLoopWeightPerSecond = 1e8;

// The words of the loop-cut buffer (Spirv::Module::reportLoopCuts).
constexpr uint32_t LoopCutAtBudget = 0;
constexpr uint32_t LoopCutAtDeviceLimit = 1;

// The specializations of a stage with a loop budget: the budget and the
// device's round limit.
struct LoopSpecialization {
    uint32_t data[2];
    VkSpecializationMapEntry entries[2];
    VkSpecializationInfo info{};

    LoopSpecialization(uint32_t budget, uint32_t roundLimit)
        : data{budget, roundLimit},
          entries{{Spirv::LoopBudgetSpecId, 0, sizeof(uint32_t)},
                  {Spirv::LoopRoundLimitSpecId, sizeof(uint32_t), sizeof(uint32_t)}}
    {
        info.mapEntryCount = 2;
        info.pMapEntries = entries;
        info.dataSize = sizeof data;
        info.pData = data;
    }
    LoopSpecialization(const LoopSpecialization&) = delete;
    LoopSpecialization& operator=(const LoopSpecialization&) = delete;
};

struct PipelineEntry {
    VkPipeline pipeline = VK_NULL_HANDLE;
    // The loop budget the pipeline's shader was specialized with (0: it
    // has none).
    uint32_t loopBudget = 0;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    std::vector<VkDescriptorSetLayoutBinding> bindings;
    std::vector<uint64_t> shaderIds;
};

struct Core {
    ~Core();

    VkInstance instance = VK_NULL_HANDLE;
    VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;
    VkPhysicalDevice physical = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    VkQueue queue = VK_NULL_HANDLE;
    uint32_t queueFamily = 0;
    VkPhysicalDeviceProperties properties{};
    VkPhysicalDeviceMemoryProperties memory{};
    std::string name;
    bool software = false;
    bool nullDescriptor = false;
    DeviceFeatures features;
    PFN_vkCmdPushDescriptorSetKHR pushDescriptorSet = nullptr;

    uint64_t memoryLimit = 0;
    std::atomic<uint64_t> memoryInUse{0};
    // Freed image memory kept for reuse; guarded by `mutex`.
    SpareMemory spareMemory;

    // The device lock: every recording, submission and wait of the device,
    // from any thread; bounded by the close's deadline on the closing thread.
    Platform::Sync::ShutdownBoundedMutex<std::recursive_timed_mutex> mutex{"the device lock"};
    Frame current;
    std::deque<Frame> inFlight;
    std::vector<Frame> spareFrames;
    std::vector<ArenaChunk> spareChunks;
    uint64_t nextSerial = 1;
    uint64_t completedSerial = 0;

    VkPipelineCache pipelineCache = VK_NULL_HANDLE;
    std::unordered_map<std::string, PipelineEntry> pipelines;
    std::map<std::string, VkDescriptorSetLayout> setLayouts;
    std::map<std::string, VkPipelineLayout> pipelineLayouts;
    VkSampler defaultSampler = VK_NULL_HANDLE;
    // The words shaders with a loop budget set to 1 when an invocation left
    // a loop at the budget (LoopCutAtBudget) or at the device's round
    // limit (LoopCutAtDeviceLimit) (made at the first such pipeline;
    // host-visible, read and cleared by Context::takeLoopsCut).
    VkBuffer loopCutBuffer = VK_NULL_HANDLE;
    VkDeviceMemory loopCutMemory = VK_NULL_HANDLE;
    volatile uint32_t* loopCutWord = nullptr;

    // How many rounds the device lets one invocation's loops run in all
    // (Spirv::NoLoopRoundLimit: no limit), measured by a probe on first
    // use (see LoopRoundProbe.cpp); the measure is kept under `mutex`.
    uint32_t loopRoundLimit();
    bool loopRoundLimitKnown = false;
    uint32_t measuredLoopRoundLimit = 0;
    // The shader stages whose subgroups have the basic and arithmetic
    // operations, in which the rounds of each subgroup are counted (see
    // Spirv::Module::reportLoopCuts): on a device that runs a subgroup's
    // invocations as one SIMD group, the group its round limit counts in.
    // Set at the device's start.
    VkShaderStageFlags subgroupRoundStages = 0;
    // The loop weight (see Spirv::Module::boundLoops) the device runs in a
    // second, measured by a probe on first use (0 until then); when the
    // probe cannot run, FallbackLoopWeightPerSecond.
    double loopWeightPerSecond();
    double measuredLoopWeightPerSecond = 0;

    // Memory.
    // `type`, when given, receives the memory type and makes the block one
    // that release() may keep for reuse.
    Result allocate(const VkMemoryRequirements& requirements, VkMemoryPropertyFlags wanted,
                    VkMemoryPropertyFlags fallback, VkDeviceMemory* out, bool* hostVisible,
                    uint32_t* type = nullptr);
    Result allocateOnce(const VkMemoryRequirements& requirements, VkMemoryPropertyFlags wanted,
                        VkMemoryPropertyFlags fallback, VkDeviceMemory* out, bool* hostVisible, uint32_t* type);
    // Waits for the submitted work and frees its garbage and the kept blocks.
    void reclaim();
    void release(VkDeviceMemory memory, uint64_t bytes, uint32_t type = UnpooledMemory);
    void freeMemory(const std::vector<VkDeviceMemory>& blocks);
    // `type` as for allocate().
    Result createBuffer(VkDeviceSize size, VkBufferUsageFlags usage, bool hostVisible, VkBuffer* buffer,
                        VkDeviceMemory* memory, void** mapped, uint32_t* type = nullptr);

    // Frames.
    Result beginFrame();
    VkCommandBuffer uploadCommands();
    VkCommandBuffer mainCommands();
    void submit();
    void retire(bool wait);
    void waitFor(uint64_t serial);
    // Waits for one submission's fence; on the closing thread only until
    // the close's deadline, which ends the process when reached.
    void waitFence(VkFence fence);
    void waitIdle();
    // The device's end: waits for the submitted work. The work recorded and
    // not yet submitted is submitted first, except on the thread closing
    // the program: nothing reads its results any more, and running it (a
    // long filter's pass) could hold the close past its deadline, so it is
    // dropped unrun.
    void waitForEnd();
    ArenaSlice arena(VkDeviceSize size, VkDeviceSize alignment);
    void defer(Garbage garbage);
    void destroyGarbage(const Garbage& garbage);

    VkDescriptorSetLayout setLayout(const std::vector<VkDescriptorSetLayoutBinding>& bindings);
    VkPipelineLayout pipelineLayout(const std::vector<VkDescriptorSetLayoutBinding>& bindings);
    void forgetShader(uint64_t id);
};

class TextureImpl final : public Texture {
public:
    TextureImpl(std::shared_ptr<Core> core, const Texture2DDesc& desc) : core_(std::move(core)) { desc_ = desc; }
    ~TextureImpl() override;

    std::shared_ptr<Core> core_;
    const FormatInfo* info = nullptr;
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    uint64_t bytes = 0;
    uint32_t memoryType = UnpooledMemory;
    VkImageUsageFlags usage = 0;
    Track track;
    // Staging textures are buffers of rows.
    VkBuffer buffer = VK_NULL_HANDLE;
    uint8_t* mapped = nullptr;
    uint32_t rowPitch = 0;        // of the staging buffer, in device texels
    uint64_t lastWriteSerial = 0;
    std::vector<uint8_t> converted; // emulated formats, as the program sees them
};

class ViewImpl final : public View {
public:
    ViewImpl(std::shared_ptr<Core> core, ViewKind kind, std::shared_ptr<Texture> texture) : core_(std::move(core))
    {
        kind_ = kind;
        texture_ = std::move(texture);
    }
    ~ViewImpl() override;

    TextureImpl* textureImpl() const { return static_cast<TextureImpl*>(texture_.get()); }

    std::shared_ptr<Core> core_;
    VkImageView view = VK_NULL_HANDLE;
};

class BufferImpl final : public Buffer {
public:
    explicit BufferImpl(const BufferDesc& desc) { desc_ = desc; }

    // The contents live on the CPU and are copied into the submission's
    // upload memory by the draws that use them, so that updates apply in
    // draw order without stalling.
    std::vector<uint8_t> data;
    uint64_t version = 1;
    uint64_t uploadedSerial = 0;
    uint64_t uploadedVersion = 0;
    const void* uploadedLayout = nullptr;
    ArenaSlice uploaded;
};

class BlendStateImpl final : public BlendState {
public:
    explicit BlendStateImpl(const BlendDesc& desc) { desc_ = desc; }
};

class SamplerStateImpl final : public SamplerState {
public:
    SamplerStateImpl(std::shared_ptr<Core> core, const SamplerDesc& desc) : core_(std::move(core)) { desc_ = desc; }
    ~SamplerStateImpl() override;

    std::shared_ptr<Core> core_;
    VkSampler sampler = VK_NULL_HANDLE;
};

class RasterizerStateImpl final : public RasterizerState {
public:
    explicit RasterizerStateImpl(const RasterizerDesc& desc) { desc_ = desc; }
};

class ShaderImpl final : public Shader {
public:
    ShaderImpl(std::shared_ptr<Core> core) : core_(std::move(core)) {}
    ~ShaderImpl() override;

    ShaderReflection& mutableReflection() { return reflection_; }

    std::shared_ptr<Core> core_;
    std::vector<uint32_t> words; // HLSL semantics stripped
    // The constant buffers bound as storage buffers (see
    // Spirv::Module::branchConstantBindings).
    std::vector<uint32_t> branchBindings;
    // Compiled at run time with its loops bounded: its pipelines set the
    // loop budget of each call (see Spirv::loopBudgetFor) and report a loop
    // left at it (see Spirv::Module::reportLoopCuts).
    bool loopBudget = false;
    // The shader's tables of constants (see
    // Spirv::Module::moveConstantTables), read at Spirv::ConstantTableBinding;
    // null for a shader without them. Written once, when the shader is made.
    VkBuffer tableBuffer = VK_NULL_HANDLE;
    VkDeviceMemory tableMemory = VK_NULL_HANDLE;
    uint64_t tableMemoryBytes = 0;
};

class InputLayoutImpl final : public InputLayout {
public:
    InputLayoutImpl() = default;
    std::vector<InputElement>& mutableElements() { return elements_; }
};

VkFormat vertexFormat(uint32_t dxgi);

// Records one barrier over all memory: the writes (and reads) of the source
// stages are done and visible before the destination stages touch memory.
void recordMemoryBarrier(VkCommandBuffer commands, const VkMemoryBarrier2& barrier);

} // namespace Platform::Gpu
