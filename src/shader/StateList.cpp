/*
 * Describes the blend, sampler and rasterizer states as tables and turns a row into a device
 * object when its entry is first needed. The constructors only store a generator for each entry;
 * the generator fills a description from its row, asks the device for the object and passes the
 * result to check, which throws on failure. The device must therefore exist by the first use of an
 * entry, not when the lists are built. Script names resolve to the same row numbers through two
 * small name tables.
 */
#include "shader/StateList.h"

#include "media/Direct3DService.h"
#include "platform/gpu/Device.h"
#include "system/Exception.h"

namespace Shader {

namespace {

using namespace Platform::Gpu;

// One blend equation for colour and one for alpha: source times its factor, combined by the
// operation with destination times its factor.
struct BlendRow {
    bool on;
    Blend src, dst;
    BlendOp op;
    Blend srcAlpha, dstAlpha;
    BlendOp opAlpha;
};

constexpr Blend ONE = Blend::One, ZERO = Blend::Zero, SRC_ALPHA = Blend::SrcAlpha, INV_SRC_ALPHA = Blend::InvSrcAlpha,
                DEST_ALPHA = Blend::DestAlpha, INV_DEST_ALPHA = Blend::InvDestAlpha, SRC_COLOR = Blend::SrcColor,
                SRC1_ALPHA = Blend::Src1Alpha, INV_SRC1_ALPHA = Blend::InvSrc1Alpha, FACTOR = Blend::BlendFactor,
                INV_FACTOR = Blend::InvBlendFactor;
constexpr BlendOp ADD = BlendOp::Add, MAX = BlendOp::Max;

// The row number is the public index, so rows must not be reordered. Row 0 expects colour already
// multiplied by alpha: a source of 0.5 at alpha 0.5 over 0.8 gives 0.5 + 0.8 x 0.5 = 0.9. Rows 5
// to 7 need a pixel shader with a second output for the SRC1 factors. Rows 14, 20 and 21 depend on
// the blend factor set at draw time. In row 16 the factors have no effect, as Max ignores them.
const BlendRow blendRows[22] = {
    {true, ONE, INV_SRC_ALPHA, ADD, ONE, INV_SRC_ALPHA, ADD},
    {true, INV_DEST_ALPHA, ONE, ADD, INV_DEST_ALPHA, ONE, ADD},
    {true, SRC_ALPHA, INV_SRC_ALPHA, ADD, ONE, INV_SRC_ALPHA, ADD},
    {true, DEST_ALPHA, INV_SRC_ALPHA, ADD, ZERO, ONE, ADD},
    {false, ZERO, ZERO, ADD, ZERO, ZERO, ADD},
    {true, INV_SRC1_ALPHA, SRC1_ALPHA, ADD, INV_SRC1_ALPHA, SRC1_ALPHA, ADD},
    {true, SRC1_ALPHA, INV_SRC1_ALPHA, ADD, SRC1_ALPHA, INV_SRC1_ALPHA, ADD},
    {true, INV_SRC1_ALPHA, ZERO, ADD, INV_SRC1_ALPHA, ZERO, ADD},
    {true, ZERO, SRC_ALPHA, ADD, ZERO, SRC_ALPHA, ADD},
    {true, ZERO, INV_SRC_ALPHA, ADD, ZERO, INV_SRC_ALPHA, ADD},
    {true, ZERO, SRC_ALPHA, ADD, ONE, ZERO, ADD},
    {true, ZERO, SRC_COLOR, ADD, ZERO, ONE, ADD},
    {true, ONE, ONE, ADD, ONE, INV_SRC_ALPHA, ADD},
    {true, ONE, ONE, ADD, INV_DEST_ALPHA, ONE, ADD},
    {true, FACTOR, ONE, ADD, FACTOR, INV_SRC_ALPHA, ADD},
    {true, DEST_ALPHA, ZERO, ADD, DEST_ALPHA, ZERO, ADD},
    {true, ONE, ONE, MAX, ONE, ONE, MAX},
    {true, ZERO, SRC_ALPHA, ADD, ZERO, ONE, ADD},
    {true, ONE, ONE, ADD, ONE, ONE, ADD},
    {true, DEST_ALPHA, ONE, ADD, ZERO, ONE, ADD},
    {true, FACTOR, INV_FACTOR, ADD, FACTOR, INV_FACTOR, ADD},
    {true, INV_FACTOR, FACTOR, ADD, INV_FACTOR, FACTOR, ADD},
};

struct SamplerRow {
    Filter filter;
    AddressMode u, v, w;
    float border;
};

// Row 4 mirrors along u only and uses the border along v and w. Row 7 differs from row 0 only in
// its border value.
const SamplerRow samplerRows[8] = {
    {Filter::MinMagMipLinear, AddressMode::Border, AddressMode::Border, AddressMode::Border, 0.0f},
    {Filter::MinMagMipLinear, AddressMode::Clamp, AddressMode::Clamp, AddressMode::Clamp, 0.0f},
    {Filter::MinMagMipLinear, AddressMode::Wrap, AddressMode::Wrap, AddressMode::Wrap, 0.0f},
    {Filter::MinMagMipLinear, AddressMode::Mirror, AddressMode::Mirror, AddressMode::Mirror, 0.0f},
    {Filter::MinMagMipLinear, AddressMode::Mirror, AddressMode::Border, AddressMode::Border, 0.0f},
    {Filter::MinMagMipPoint, AddressMode::Border, AddressMode::Border, AddressMode::Border, 0.0f},
    {Filter::MinMagMipPoint, AddressMode::Clamp, AddressMode::Clamp, AddressMode::Clamp, 0.0f},
    {Filter::MinMagMipLinear, AddressMode::Border, AddressMode::Border, AddressMode::Border, 1.0f},
};

// Lets success pass and throws otherwise, with the call and place given by the generator.
void check(Result result, const char* call, const char* place)
{
    if (failed(result))
        throw System::Exception::hresultError(call, place, result, resultText(result));
}

struct NamedIndex {
    std::string_view name;
    size_t index;
};
// The numbers are positions in blendRows and must follow if rows move; "mask" is row 8, for
// example.
constexpr NamedIndex blendNames[] = {{"copy", 4}, {"draw", 0}, {"mask", 8}, {"add", 12}};
// The same for samplerRows; rows 4, 6 and 7 have no name and are reached by index alone.
constexpr NamedIndex samplerNames[] = {{"clip", 0}, {"clamp", 1}, {"loop", 2}, {"mirror", 3}, {"dot", 5}};

// Compares exactly, including case, so "Draw" finds nothing. The array reference lets the compiler
// supply the table's length.
template <size_t N>
std::optional<size_t> findNamed(const NamedIndex (&table)[N], std::string_view name)
{
    for (const NamedIndex& entry : table)
        if (entry.name == name)
            return entry.index;
    return std::nullopt;
}

} // namespace

std::optional<size_t> BlendStateList::indexOfName(std::string_view name) { return findNamed(blendNames, name); }

std::optional<size_t> SamplerStateList::indexOfName(std::string_view name) { return findNamed(samplerNames, name); }

BlendStateList::BlendStateList()
{
    for (size_t i = 0; i < size(); ++i) {
        // The index is captured by value because the generator runs after the loop variable is
        // gone.
        entries_[i].setGenerator([i](std::shared_ptr<BlendState>* out) {
            const BlendRow& row = blendRows[i];
            BlendDesc desc;
            desc.renderTarget[0] = {row.on, row.src, row.dst, row.op, row.srcAlpha, row.dstAlpha, row.opAlpha, 0xf};
            // Only target 0 is written: the last field is the channel mask, 0xf for all four
            // channels there and 0 for targets 1 to 7.
            for (int t = 1; t < 8; ++t)
                desc.renderTarget[t] = {false, ZERO, ZERO, ADD, ZERO, ZERO, ADD, 0};
            check(Media::Direct3DService::Get()->device->createBlendState(desc, out),
                  "Direct3DService::Get().device->CreateBlendState", "Shader::BlendStateList::{ctor}::generator");
        });
    }
}

SamplerStateList::SamplerStateList()
{
    for (size_t i = 0; i < size(); ++i) {
        entries_[i].setGenerator([i](std::shared_ptr<SamplerState>* out) {
            const SamplerRow& row = samplerRows[i];
            SamplerDesc desc;
            desc.filter = row.filter;
            desc.addressU = row.u;
            desc.addressV = row.v;
            desc.addressW = row.w;
            desc.mipLODBias = 0.0f;
            desc.maxAnisotropy = 0;
            desc.comparisonFunc = ComparisonFunc::Always;
            // One number fills all four channels, so 0 is a transparent black border and 1 an
            // opaque white one.
            for (float& c : desc.borderColor)
                c = row.border;
            desc.minLOD = 0.0f;
            // With both limits at 0, sampling stays on the most detailed mip level.
            desc.maxLOD = 0.0f;
            check(Media::Direct3DService::Get()->device->createSamplerState(desc, out),
                  "Direct3DService::Get().device->CreateSamplerState", "Shader::SamplerStateList::{ctor}::generator");
        });
    }
}

RasterizerStateList::RasterizerStateList()
{
    const FillMode fills[3] = {FillMode::Solid, FillMode::Solid, FillMode::Wireframe};
    const CullMode culls[3] = {CullMode::None, CullMode::Back, CullMode::None};
    for (size_t i = 0; i < size(); ++i) {
        // The two arrays are copied into the generator, since they are locals that end with the
        // constructor.
        entries_[i].setGenerator([i, fills, culls](std::shared_ptr<RasterizerState>* out) {
            RasterizerDesc desc;
            desc.fillMode = fills[i];
            desc.cullMode = culls[i];
            // Clockwise triangles count as front faces, so entry 1 drops the counter-clockwise
            // ones.
            desc.frontCounterClockwise = false;
            desc.depthClipEnable = true;
            check(Media::Direct3DService::Get()->device->createRasterizerState(desc, out),
                  "Direct3DService::Get().device->CreateRasterizerState",
                  "Shader::RasterizerStateList::{ctor}::generator");
        });
    }
}

} // namespace Shader
