#pragma once

#include "platform/gpu/IssueCheck.h"
#include "platform/gpu/Objects.h"
#include "platform/gpu/Result.h"
#include "platform/gpu/Types.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace Platform::Gpu {

struct Core;
struct ContextState;

// The immediate context (the ID3D11DeviceContext stand-in). Commands take
// effect in the order they are issued, as on Direct3D: a constant or vertex
// buffer update applies to the draws after it, passes that share an image
// are separated by the barriers they need, and objects released while the
// GPU may still use them are destroyed once it is done. Not for concurrent
// use: one thread issues GPU work at a time (checked at every call).
class Context {
public:
    explicit Context(std::shared_ptr<Core> core);
    ~Context();

    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // Pipeline stages.
    void vsSetShader(const std::shared_ptr<Shader>& shader);
    void psSetShader(const std::shared_ptr<Shader>& shader);
    void csSetShader(const std::shared_ptr<Shader>& shader);
    void iaSetInputLayout(const std::shared_ptr<InputLayout>& layout);
    void iaSetPrimitiveTopology(Topology topology);
    void iaSetVertexBuffer(uint32_t slot, const std::shared_ptr<Buffer>& buffer, uint32_t stride, uint32_t offset);

    void setConstantBuffer(ShaderStage stage, uint32_t slot, const std::shared_ptr<Buffer>& buffer);
    void setShaderResource(ShaderStage stage, uint32_t slot, const std::shared_ptr<View>& view);
    void setSampler(ShaderStage stage, uint32_t slot, const std::shared_ptr<SamplerState>& sampler);
    void csSetUnorderedAccessView(uint32_t slot, const std::shared_ptr<View>& view);

    // Binds up to 8 targets (null entries allowed) and no depth buffer;
    // unordered-access views of the pixel stage go to slots from uavStart.
    void omSetRenderTargets(uint32_t count, const std::shared_ptr<View>* targets);
    void omSetRenderTargetsAndUnorderedAccessViews(uint32_t count, const std::shared_ptr<View>* targets,
                                                   uint32_t uavStart, uint32_t uavCount,
                                                   const std::shared_ptr<View>* uavs);
    void omSetBlendState(const std::shared_ptr<BlendState>& state, const float blendFactor[4], uint32_t sampleMask);
    void rsSetState(const std::shared_ptr<RasterizerState>& state);
    void rsSetViewport(const Viewport& viewport);

    void draw(uint32_t vertexCount, uint32_t startVertex);
    void dispatch(uint32_t x, uint32_t y, uint32_t z);

    // Work in parts, for shaders compiled at run time whose loops have a
    // budget (see Spirv::Module::boundLoops): a caller runs a call in parts
    // with a budget of its choice, learns whether a loop was left at the
    // budget, and runs a part again with a larger one.
    //
    // The budget of each invocation of such shaders in the draws and
    // dispatches that follow; 0 gives each call its share
    // (Spirv::loopBudgetFor).
    void setLoopBudget(uint32_t budget);
    // The budget of a call's first part: loops of a few hundred light
    // rounds run to their end at once. The shader compiler tries a shader
    // on the device with it (see compiler/DeviceTrial.h), so that the pipeline of a
    // call's first part is the one the device compiled there.
    static constexpr uint32_t FirstPartLoopBudget = 1u << 12;
    // Draws touch only this rectangle of their targets (null: all of them);
    // the viewport and so the pixel positions stay those of the whole.
    void setDrawPart(const Rect* part);
    // The groups first[i] .. first[i] + count[i] - 1 of a dispatch, each
    // with the group and thread numbers it has in the whole dispatch.
    void dispatchPart(const uint32_t first[3], const uint32_t count[3]);
    // Waits for the work recorded so far and tells whether an invocation
    // of it left a loop early since the last call: at the budget (a larger
    // one lets it run on), or at the device's own loop limit (see
    // Device::loopRoundLimit; no budget lets it run on).
    enum class LoopsCut { None, AtBudget, AtDeviceLimit };
    LoopsCut takeLoopsCut();

    void clearRenderTargetView(const std::shared_ptr<View>& target, const float color[4]);
    void clearUnorderedAccessViewFloat(const std::shared_ptr<View>& view, const float values[4]);
    // ClearView: the rectangles of a render-target view; an empty rectangle
    // clears nothing, none at all clears the whole view.
    void clearView(const std::shared_ptr<View>& view, const float color[4], const Rect* rects, uint32_t count);

    // Whole-resource copy between textures of the same size and format, or
    // into a staging texture for read-back.
    void copyResource(const std::shared_ptr<Texture>& target, const std::shared_ptr<Texture>& source);
    // A rectangle of the source to (x, y) of the target; a box that does
    // not lie inside both textures is dropped, as Direct3D drops it.
    void copySubresourceRegion(const std::shared_ptr<Texture>& target, uint32_t x, uint32_t y,
                               const std::shared_ptr<Texture>& source, const Box* box);
    void updateSubresource(const std::shared_ptr<Buffer>& buffer, const void* data);
    void updateSubresource(const std::shared_ptr<Texture>& texture, const Box* box, const void* data,
                           uint32_t rowPitch);
    // The whole texture's new rows, written by `write` straight into the
    // upload memory the copy reads (`pitch` bytes apart, in the texture's
    // format): updateSubresource without copying the rows once more. Only
    // formats stored as they are; others give InvalidArgument and `write`
    // is not called. Runs `write` under the device's lock.
    Result writeSubresource(const std::shared_ptr<Texture>& texture,
                            const std::function<void(uint8_t* rows, uint32_t pitch)>& write);

    // Waits for the GPU work that writes the staging texture and returns
    // its rows.
    Result map(const std::shared_ptr<Texture>& staging, MappedSubresource* out);
    void unmap(const std::shared_ptr<Texture>& staging);

    // Unbinds everything.
    void clearState();
    // Submits what has been recorded; finish also waits for it.
    void flush();
    void finish();

    uint64_t pipelineCount() const;

private:
    std::shared_ptr<Core> core_;
    std::unique_ptr<ContextState> state_;
    // Outlives every state: clearState replaces the state inside a call.
    mutable IssueCheck issueCheck_;
};

} // namespace Platform::Gpu
