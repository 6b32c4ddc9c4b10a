#pragma once

#include "platform/gpu/Reflection.h"
#include "platform/gpu/Types.h"

#include <cstdint>
#include <memory>
#include <vector>

// The device objects of the layer, reference counted like the COM objects
// they stand for. Their Vulkan side lives in the layer's own sources; the
// classes here only tell what the program may read.
namespace Platform::Gpu {

class Object {
public:
    virtual ~Object() = default;
    // A number unique to this object for the life of the process; state
    // caches compare objects by it.
    uint64_t uniqueId() const { return id_; }

protected:
    Object();

private:
    uint64_t id_;
};

class Texture : public Object {
public:
    const Texture2DDesc& desc() const { return desc_; }

protected:
    Texture2DDesc desc_;
};

enum class ViewKind : uint32_t { ShaderResource, RenderTarget, UnorderedAccess };

class View : public Object {
public:
    ViewKind kind() const { return kind_; }
    const std::shared_ptr<Texture>& resource() const { return texture_; }
    uint32_t format() const { return texture_ ? texture_->desc().format : 0; }

protected:
    ViewKind kind_ = ViewKind::ShaderResource;
    std::shared_ptr<Texture> texture_;
};

class Buffer : public Object {
public:
    const BufferDesc& desc() const { return desc_; }

protected:
    BufferDesc desc_;
};

class BlendState : public Object {
public:
    const BlendDesc& desc() const { return desc_; }

protected:
    BlendDesc desc_;
};

class SamplerState : public Object {
public:
    const SamplerDesc& desc() const { return desc_; }

protected:
    SamplerDesc desc_;
};

class RasterizerState : public Object {
public:
    const RasterizerDesc& desc() const { return desc_; }

protected:
    RasterizerDesc desc_;
};

class Shader : public Object {
public:
    ShaderStage stage() const { return reflection_.stage; }
    const ShaderReflection& reflection() const { return reflection_; }

protected:
    ShaderReflection reflection_;
};

struct InputElement {
    std::string semanticName;
    uint32_t semanticIndex = 0;
    uint32_t format = 0;
    uint32_t inputSlot = 0;
    uint32_t offset = 0;
    uint32_t location = 0;
};

class InputLayout : public Object {
public:
    const std::vector<InputElement>& elements() const { return elements_; }

protected:
    std::vector<InputElement> elements_;
};

// A mapped staging texture: rows of `rowPitch` bytes.
struct MappedSubresource {
    void* data = nullptr;
    uint32_t rowPitch = 0;
    uint32_t depthPitch = 0;
};

} // namespace Platform::Gpu
