#pragma once

#include "platform/gpu/Objects.h"
#include "platform/gpu/Result.h"
#include "platform/gpu/Types.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Platform::Gpu {

class Context;
struct Core;

struct DeviceOptions {
    // Which device to take: empty for the best one (discrete before
    // integrated before virtual before software), "software" or "lavapipe"
    // for the CPU implementation, anything else as a part of the device's
    // name. The environment variable PLOMER2_GPU_DEVICE overrides it.
    std::string preferred;
    // Vulkan validation messages into the log (PLOMER2_GPU_VALIDATION=1).
    bool validation = false;
    // Upper bound of device memory the program may hold, in bytes; 0 for
    // the size of the device's largest heap (PLOMER2_GPU_MEMORY_LIMIT_MB).
    uint64_t memoryLimit = 0;
};

// The one device of the program (the ID3D11Device stand-in). Creation
// methods may be called from any thread; the immediate context from one
// thread at a time.
class Device {
public:
    static Result create(const DeviceOptions& options, std::shared_ptr<Device>* out);
    ~Device();

    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    Context& immediateContext() { return *context_; }

    const std::string& name() const;
    bool software() const;
    const DeviceFeatures& features() const;
    uint64_t memoryInUse() const;

    // How many rounds the device lets one invocation's loops run in all
    // before it stops them without a word (the software device's loop
    // limiter), measured once on first use; none for a device that runs
    // loops to their end. Loops of shaders compiled at run time stop at it
    // themselves and report it (Context::takeLoopsCut).
    std::optional<uint32_t> loopRoundLimit() const;
    // Takes the loop limit another process measured on the same device
    // (none: the device runs loops to their end) instead of measuring it.
    void assumeLoopRoundLimit(std::optional<uint32_t> limit);
    // The loop weight (the measure of a loop's budget, see
    // Context::setLoopBudget) the device runs in a second, measured once
    // on first use by a loop of a few instructions that writes memory in
    // every round.
    double loopWeightPerSecond() const;

    // CheckFormatSupport's texture-2D bit: the format can be a sampled image.
    bool supportsTexture2D(uint32_t dxgiFormat) const;

    Result createTexture2D(const Texture2DDesc& desc, const SubresourceData* initialData,
                           std::shared_ptr<Texture>* out);
    Result createShaderResourceView(const std::shared_ptr<Texture>& texture, std::shared_ptr<View>* out);
    Result createRenderTargetView(const std::shared_ptr<Texture>& texture, std::shared_ptr<View>* out);
    Result createUnorderedAccessView(const std::shared_ptr<Texture>& texture, std::shared_ptr<View>* out);
    Result createBuffer(const BufferDesc& desc, const void* initialData, std::shared_ptr<Buffer>* out);
    Result createBlendState(const BlendDesc& desc, std::shared_ptr<BlendState>* out);
    Result createSamplerState(const SamplerDesc& desc, std::shared_ptr<SamplerState>* out);
    Result createRasterizerState(const RasterizerDesc& desc, std::shared_ptr<RasterizerState>* out);
    // Bytecode is SPIR-V; the stage must match the module's entry point.
    Result createShader(ShaderStage stage, const void* bytecode, size_t size, std::shared_ptr<Shader>* out);
    Result createInputLayout(const InputElementDesc* elements, uint32_t count, const Shader& vertexShader,
                             std::shared_ptr<InputLayout>* out);

    const std::shared_ptr<Core>& core() const { return core_; }

private:
    Device() = default;

    std::shared_ptr<Core> core_;
    std::unique_ptr<Context> context_;
};

} // namespace Platform::Gpu
