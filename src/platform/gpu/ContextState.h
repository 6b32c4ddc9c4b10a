#pragma once

// What the immediate context's files share: its bound state, the command
// recorder with its barrier tracking (ContextRecording.cpp) and the pipeline
// cache (PipelineCache.cpp). Internal to the GPU layer.
#include "platform/gpu/Internal.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace Platform::Gpu {

constexpr uint32_t VertexBindingOffset = 64; // vertex-stage registers follow the pixel stage's
// Where a shader with a loop budget reports a loop left at the budget (see
// Spirv::Module::reportLoopCuts): past every register of the pixel or
// compute stage, before the vertex stage's.
constexpr uint32_t LoopCutBinding = VertexBindingOffset - 1;
static_assert(Spirv::ConstantTableBinding >= Binding::UnorderedAccessBase + Binding::UnorderedAccessSlots &&
                  Spirv::ConstantTableBinding < LoopCutBinding,
              "a shader's tables are bound past its registers and before the loop-cut report");
constexpr uint32_t MaxCommandsPerSubmission = 2048;
// A submission is sent at the next draw once the images freed while it was
// recorded hold this much, or a quarter of the memory the device may use:
// their memory comes back only after it has run, and an object's filters
// free many large images before the next object is drawn.
constexpr VkDeviceSize FreedBytesPerSubmission = VkDeviceSize(64) << 20;
constexpr VkDeviceSize FreedShareOfLimit = 4;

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
    // The part of the target draws touch (the whole target when unset).
    bool partSet = false;
    Rect part;
    // The loop budget of each invocation of shaders that have one (0: the
    // share of the call, Spirv::loopBudgetFor).
    uint32_t loopBudget = 0;

    // Whether the current submission is due to be sent.
    bool submissionFull(const Core& core) const
    {
        const VkDeviceSize freedLimit = core.memoryLimit ? std::min(FreedBytesPerSubmission, core.memoryLimit / FreedShareOfLimit)
                                                         : FreedBytesPerSubmission;
        return core.current.commands > MaxCommandsPerSubmission || core.current.freedBytes > freedLimit;
    }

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

// Records commands into the current submission with the barriers between
// the passes that share an image (ContextRecording.cpp).
struct Recorder {
    Core& core;
    ContextState& s;

    VkCommandBuffer commands();
    void endRendering();
    void submit();
    bool attachment(const TextureImpl* texture) const;
    // Emits the barrier the uses need after what came before, then records
    // the uses.
    void synchronise(const std::vector<Use>& uses, bool keepRendering);
    ArenaSlice upload(BufferImpl* buffer, const ConstantBufferInfo* info, VkDeviceSize* size);
};

// Descriptors of the bound resources for the pipeline's bindings; textures
// in `hidden` read as unbound.
void pushDescriptors(Recorder& r, const PipelineEntry& entry, VkPipelineBindPoint point,
                     const std::shared_ptr<Shader>* shaders, const StageBindings** bindings,
                     const std::shared_ptr<View>* uavs, const std::vector<const TextureImpl*>& hidden);
// The storage images a shader writes through the bound unordered-access views.
void addStorageUses(const Shader& shader, const std::shared_ptr<View>* uavs, VkPipelineStageFlags2 stage,
                    std::vector<Use>& uses, std::vector<const TextureImpl*>& written);
// The textures a shader samples; one the same command writes is left out,
// since it reads as unbound.
void addSampledUses(const Shader& shader, const StageBindings& slots, VkPipelineStageFlags2 stage,
                    const std::vector<const TextureImpl*>& written, std::vector<Use>& uses);
void bindPipeline(ContextState& s, VkCommandBuffer commands, VkPipelineBindPoint point, VkPipeline pipeline);

// The pipeline for the bound state, from the device's cache or built and
// added to it; null when the state cannot make one (logged).
// The pipelines of the bound state for a call of `invocations` shader
// invocations (pixels of the target area, threads of the dispatch), which
// set the loop budget of a shader compiled at run time.
const PipelineEntry* graphicsPipeline(Core& core, ContextState& s, uint64_t invocations);
const PipelineEntry* computePipeline(Core& core, ContextState& s, uint64_t invocations);

} // namespace Platform::Gpu
