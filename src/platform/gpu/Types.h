#pragma once

#include <cstdint>

// The GPU layer speaks the vocabulary of Direct3D 11, the interface it
// stands in for: formats are DXGI numbers, bind flags and state descriptions keep their
// Direct3D meanings, and HLSL registers keep their numbers. Nothing here
// names a Vulkan type, so engine code can use the layer without the Vulkan
// headers.
namespace Platform::Gpu {

// DXGI format numbers used by the program.
namespace Format {
inline constexpr uint32_t Unknown = 0;
inline constexpr uint32_t R32G32B32A32_FLOAT = 2;
inline constexpr uint32_t R32G32B32A32_UINT = 3;
inline constexpr uint32_t R32G32B32A32_SINT = 4;
inline constexpr uint32_t R32G32B32_FLOAT = 6;
inline constexpr uint32_t R32G32B32_UINT = 7;
inline constexpr uint32_t R32G32B32_SINT = 8;
inline constexpr uint32_t R16G16B16A16_FLOAT = 10;
inline constexpr uint32_t R16G16B16A16_UNORM = 11;
inline constexpr uint32_t R16G16B16A16_SNORM = 13;
inline constexpr uint32_t R32G32_FLOAT = 16;
inline constexpr uint32_t R32G32_UINT = 17;
inline constexpr uint32_t R32G32_SINT = 18;
inline constexpr uint32_t R8G8B8A8_UNORM = 28;
inline constexpr uint32_t R32_FLOAT = 41;
inline constexpr uint32_t R32_UINT = 42;
inline constexpr uint32_t R32_SINT = 43;
inline constexpr uint32_t R8_UNORM = 61;
inline constexpr uint32_t A8_UNORM = 65;
inline constexpr uint32_t G8R8_G8B8_UNORM = 69;
inline constexpr uint32_t B8G8R8A8_UNORM = 87;
inline constexpr uint32_t B8G8R8X8_UNORM = 88;
inline constexpr uint32_t YUY2 = 107;
} // namespace Format

// Direct3D bind flags.
namespace Bind {
inline constexpr uint32_t VertexBuffer = 0x1;
inline constexpr uint32_t ConstantBuffer = 0x4;
inline constexpr uint32_t ShaderResource = 0x8;
inline constexpr uint32_t RenderTarget = 0x20;
inline constexpr uint32_t UnorderedAccess = 0x80;
} // namespace Bind

enum class Usage : uint32_t { Default = 0, Staging = 3 };

struct Texture2DDesc {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t format = Format::Unknown;
    uint32_t sampleCount = 1;
    Usage usage = Usage::Default;
    uint32_t bindFlags = 0;
};

// Initial or updated pixel rows: rowPitch bytes from one row to the next.
struct SubresourceData {
    const void* data = nullptr;
    uint32_t rowPitch = 0;
    uint32_t slicePitch = 0;
};

struct BufferDesc {
    uint32_t byteWidth = 0;
    uint32_t bindFlags = 0;
};

enum class Blend : uint32_t {
    Zero = 1,
    One = 2,
    SrcColor = 3,
    InvSrcColor = 4,
    SrcAlpha = 5,
    InvSrcAlpha = 6,
    DestAlpha = 7,
    InvDestAlpha = 8,
    DestColor = 9,
    InvDestColor = 10,
    SrcAlphaSat = 11,
    BlendFactor = 14,
    InvBlendFactor = 15,
    Src1Color = 16,
    InvSrc1Color = 17,
    Src1Alpha = 18,
    InvSrc1Alpha = 19,
};

enum class BlendOp : uint32_t { Add = 1, Subtract = 2, RevSubtract = 3, Min = 4, Max = 5 };

struct RenderTargetBlendDesc {
    bool blendEnable = false;
    Blend srcBlend = Blend::One;
    Blend destBlend = Blend::Zero;
    BlendOp blendOp = BlendOp::Add;
    Blend srcBlendAlpha = Blend::One;
    Blend destBlendAlpha = Blend::Zero;
    BlendOp blendOpAlpha = BlendOp::Add;
    uint8_t renderTargetWriteMask = 0xf;
};

struct BlendDesc {
    bool alphaToCoverageEnable = false;
    bool independentBlendEnable = false;
    RenderTargetBlendDesc renderTarget[8];
};

enum class Filter : uint32_t { MinMagMipPoint = 0, MinMagMipLinear = 0x15, Anisotropic = 0x55 };
enum class AddressMode : uint32_t { Wrap = 1, Mirror = 2, Clamp = 3, Border = 4, MirrorOnce = 5 };
enum class ComparisonFunc : uint32_t { Never = 1, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };

struct SamplerDesc {
    Filter filter = Filter::MinMagMipLinear;
    AddressMode addressU = AddressMode::Clamp;
    AddressMode addressV = AddressMode::Clamp;
    AddressMode addressW = AddressMode::Clamp;
    float mipLODBias = 0.0f;
    uint32_t maxAnisotropy = 1;
    ComparisonFunc comparisonFunc = ComparisonFunc::Never;
    float borderColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float minLOD = 0.0f;
    float maxLOD = 3.402823466e+38f;
};

enum class FillMode : uint32_t { Wireframe = 2, Solid = 3 };
enum class CullMode : uint32_t { None = 1, Front = 2, Back = 3 };

struct RasterizerDesc {
    FillMode fillMode = FillMode::Solid;
    CullMode cullMode = CullMode::Back;
    bool frontCounterClockwise = false;
    int32_t depthBias = 0;
    float depthBiasClamp = 0.0f;
    float slopeScaledDepthBias = 0.0f;
    bool depthClipEnable = true;
    bool scissorEnable = false;
    bool multisampleEnable = false;
    bool antialiasedLineEnable = false;
};

enum class Topology : uint32_t { PointList = 1, LineList = 2, LineStrip = 3, TriangleList = 4, TriangleStrip = 5 };

struct InputElementDesc {
    const char* semanticName = nullptr;
    uint32_t semanticIndex = 0;
    uint32_t format = Format::Unknown;
    uint32_t inputSlot = 0;
    uint32_t alignedByteOffset = 0xffffffff; // append
    bool perInstance = false;
    uint32_t instanceDataStepRate = 0;
};
inline constexpr uint32_t AppendAligned = 0xffffffff;

struct Viewport {
    float topLeftX = 0.0f;
    float topLeftY = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float minDepth = 0.0f;
    float maxDepth = 1.0f;
};

struct Box {
    uint32_t left = 0, top = 0, front = 0, right = 0, bottom = 0, back = 1;
};

struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

enum class ShaderStage : uint32_t { Vertex, Pixel, Compute };

// The register classes of HLSL and the binding range each takes in the one
// descriptor set: b0.. at 0, t0.. at 16, s0.. at 32, u0.. at 48.
namespace Binding {
inline constexpr uint32_t ConstantBufferBase = 0;
inline constexpr uint32_t TextureBase = 16;
inline constexpr uint32_t SamplerBase = 32;
inline constexpr uint32_t UnorderedAccessBase = 48;
inline constexpr uint32_t SlotsPerClass = 16;
inline constexpr uint32_t UnorderedAccessSlots = 8;
} // namespace Binding

// Optional device features reported to the program.
struct DeviceFeatures {
    bool rasterizerOrderedViews = false;
    bool dualSourceBlend = false;
    bool wireframe = false;
    // The most thread groups one dispatch may run along each axis, and the
    // largest constant block a shader stage may bind, in bytes.
    uint32_t maxComputeGroupCount[3] = {65535, 65535, 65535};
    uint32_t maxConstantBufferBytes = 65536;
};

} // namespace Platform::Gpu
