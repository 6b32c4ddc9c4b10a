/*
 * Creates a vertex shader from compiled bytecode and derives its input layout from the inputs the
 * same bytecode declares. loadFromMemory drops the old pair, creates the shader, then passes the
 * bytecode to createInputLayout, which dereferences that shader and so cannot run before it
 * exists. A creation the device refuses is thrown as an exception.
 */
#include "media/VertexShader.h"

#include "platform/gpu/Device.h"
#include "system/Exception.h"

#include <strings.h>

namespace Media {

VertexShader::~VertexShader()
{
    // A later object at the same address must not pass for this one.
    if (Direct3D && Direct3DService::Get() == Direct3D && Direct3D->currentVertexShader == this)
        Direct3D->currentVertexShader = nullptr;
}

void VertexShader::loadFromMemory(const void* bytecode, size_t size)
{
    // Both go first, so a failed load leaves nothing of the earlier bytecode; if just the layout
    // fails, the new shader stays without one.
    shader.reset();
    inputLayout.reset();
    Platform::Gpu::Result result =
        Direct3D->device->createShader(Platform::Gpu::ShaderStage::Vertex, bytecode, size, &shader);
    if (Platform::Gpu::failed(result))
        throw System::Exception::hresultError("Direct3D.device->CreateVertexShader",
                                              "Media::VertexShader::loadFromMemory", result,
                                              Platform::Gpu::resultText(result));
    createInputLayout(bytecode, size);
}

void VertexShader::createInputLayout(const void* bytecode, size_t size)
{
    using namespace Platform::Gpu;
    // The elements point into the semantic names held by the reflection, so it must live until the
    // device call below.
    auto reflection = getShaderReflection(bytecode, size);
    std::vector<InputElementDesc> elements;
    for (const SignatureParameter& input : reflection->inputs) {
        if (input.systemValue)
            continue;
        // The format follows the highest component the shader declares; a
        // four-component position or normal reads three floats.
        static const uint32_t byType[4][3] = {
            {Format::R32_UINT, Format::R32_SINT, Format::R32_FLOAT},
            {Format::R32G32_UINT, Format::R32G32_SINT, Format::R32G32_FLOAT},
            {Format::R32G32B32_UINT, Format::R32G32B32_SINT, Format::R32G32B32_FLOAT},
            {Format::R32G32B32A32_UINT, Format::R32G32B32A32_SINT, Format::R32G32B32A32_FLOAT},
        };
        int type = input.componentType == ComponentType::UInt32   ? 0
                   : input.componentType == ComponentType::SInt32 ? 1
                   : input.componentType == ComponentType::Float32 ? 2
                                                                   : -1;
        // The highest bit set picks the row: mask 7 (x, y, z) gives row 2, and so does mask 5 (x
        // and z), because the gap still takes up space.
        int row = input.mask == 1 ? 0 : input.mask <= 3 ? 1 : input.mask <= 7 ? 2 : input.mask <= 15 ? 3 : -1;
        if (row == 3 && (strncasecmp(input.semanticName.c_str(), "POSITION", 8) == 0 ||
                         strncasecmp(input.semanticName.c_str(), "NORMAL", 6) == 0))
            row = 2;
        InputElementDesc element;
        element.semanticName = input.semanticName.c_str();
        element.semanticIndex = input.semanticIndex;
        element.format = type < 0 || row < 0 ? Format::Unknown : byType[row][type];
        // Offsets follow the order of the signature, so vertex data must lay out its fields in the
        // order the shader declares them.
        element.alignedByteOffset = AppendAligned;
        elements.push_back(element);
    }
    Result result = Direct3D->device->createInputLayout(elements.data(), uint32_t(elements.size()), *shader,
                                                        &inputLayout);
    if (failed(result))
        throw System::Exception::hresultError("Direct3D.device->CreateInputLayout",
                                              "Media::VertexShader::createInputLayout", result, resultText(result));
}

} // namespace Media
