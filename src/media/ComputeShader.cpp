/*
 * Creates a compute shader from bytecode or source and runs it on the immediate context. Source is
 * compiled first and then takes the bytecode path. Binding goes through the service's record of
 * the current shader, so repeated dispatches of one object skip the bind.
 */
#include "media/ComputeShader.h"

#include "platform/gpu/Context.h"
#include "platform/gpu/Device.h"
#include "system/Exception.h"

namespace Media {

ComputeShader::~ComputeShader()
{
    // A later object at the same address must not pass for this one.
    if (Direct3D && Direct3DService::Get() == Direct3D && Direct3D->currentComputeShader == this)
        Direct3D->currentComputeShader = nullptr;
}

void ComputeShader::loadFromMemory(const void* bytecode, size_t size)
{
    // The old shader is released first, so it is gone even when creating the new one fails.
    shader.reset();
    Platform::Gpu::Result result =
        Direct3D->device->createShader(Platform::Gpu::ShaderStage::Compute, bytecode, size, &shader);
    if (Platform::Gpu::failed(result))
        throw System::Exception::hresultError("Direct3D.device->CreateComputeShader",
                                              "Media::ComputeShader::loadFromMemory", result,
                                              Platform::Gpu::resultText(result));
}

void ComputeShader::loadFromSource(const char* sourceName, const char* source, const char* entryPoint)
{
    ShaderBlob blob = compileFromMemory(sourceName, source, entryPoint, "cs_5_0");
    // loadFromMemory takes bytes, hence the factor of 4 on the blob's count.
    loadFromMemory(blob.data(), blob.size() * 4);
}

void ComputeShader::dispatch(uint32_t x, uint32_t y, uint32_t z)
{
    const uint32_t first[3] = {0, 0, 0};
    const uint32_t count[3] = {x, y, z};
    dispatchPart(first, count);
}

void ComputeShader::dispatchPart(const uint32_t first[3], const uint32_t count[3])
{
    // The record is compared by address; code that binds a compute shader directly must clear it,
    // or this bind is wrongly skipped.
    if (Direct3D->currentComputeShader != this) {
        Direct3D->context->csSetShader(shader);
        Direct3D->currentComputeShader = this;
    }
    Direct3D->context->dispatchPart(first, count);
}

} // namespace Media
