// A shader's tables of constants (HLSL `static const` arrays) are read from
// a buffer the layer binds, not copied into the shader's own memory before
// each read: every shape of table gives exactly its values, whatever its
// element type, size, scope or number of reads, and a table the shader
// writes stays its own array and gives its values too.
#include "GpuFixture.h"

#include "platform/gpu/SpirvMeasure.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace Platform::Gpu;

constexpr uint32_t Side = 16;

// The value of component `c` of element `i`: a multiple of 1/256 below 2,
// exact in a float, distinct for neighbouring elements.
float value(uint32_t i, uint32_t c)
{
    return float((i * 37 + c * 11) % 509) / 256.0f;
}

std::string number(float v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.8g", double(v));
    return text;
}

// An element type of a table: how HLSL writes one element and reads it
// into a float4, and what the CPU makes of element `i` the same way.
struct Element {
    const char* type;
    uint32_t components; // values per element, written in order
    std::string (*read)(const std::string& element);
    void (*reference)(uint32_t i, float out[4]);
};

std::string literal(const Element& e, uint32_t i)
{
    std::string text = std::string(e.type) + "(";
    for (uint32_t c = 0; c < e.components; ++c)
        text += (c ? "," : "") + (std::string(e.type) == "int" ? std::to_string(i * 3 + c) : number(value(i, c)));
    return text + ")";
}

const Element Float{"float", 1, [](const std::string& v) { return "float4(" + v + ", 0, 0, 0)"; },
                    [](uint32_t i, float out[4]) { out[0] = value(i, 0); }};
const Element Float2{"float2", 2, [](const std::string& v) { return "float4(" + v + ", 0, 0)"; },
                     [](uint32_t i, float out[4]) {
                         out[0] = value(i, 0);
                         out[1] = value(i, 1);
                     }};
const Element Float3{"float3", 3, [](const std::string& v) { return "float4(" + v + ", 0)"; },
                     [](uint32_t i, float out[4]) {
                         for (uint32_t c = 0; c < 3; ++c)
                             out[c] = value(i, c);
                     }};
const Element Float4{"float4", 4, [](const std::string& v) { return v; },
                     [](uint32_t i, float out[4]) {
                         for (uint32_t c = 0; c < 4; ++c)
                             out[c] = value(i, c);
                     }};
const Element Int{"int", 1, [](const std::string& v) { return "float4(" + v + ", 0, 0, 0)"; },
                  [](uint32_t i, float out[4]) { out[0] = float(i * 3); }};
// mul(m, v): row r of the matrix (elements r*4 .. r*4+3 as written) times v.
const Element Float4x4{"float4x4", 16, [](const std::string& m) { return "mul(" + m + ", float4(1, 2, 3, 4))"; },
                       [](uint32_t i, float out[4]) {
                           for (uint32_t r = 0; r < 4; ++r)
                               for (uint32_t c = 0; c < 4; ++c)
                                   out[r] += value(i, r * 4 + c) * float(c + 1);
                       }};
const Element Float3x3{"float3x3", 9,
                       [](const std::string& m) { return "float4(mul(" + m + ", float3(1, 2, 3)), 0)"; },
                       [](uint32_t i, float out[4]) {
                           for (uint32_t r = 0; r < 3; ++r)
                               for (uint32_t c = 0; c < 3; ++c)
                                   out[r] += value(i, r * 3 + c) * float(c + 1);
                       }};
// Booleans, which no buffer holds: the table stays the shader's own.
const Element Bool{"bool", 1, [](const std::string& v) { return "float4(" + v + " ? 1 : 0, 0, 0, 0)"; },
                   [](uint32_t i, float out[4]) { out[0] = (i * 3) % 7 < 3 ? 1.0f : 0.0f; }};
// A structure of a float, a float3 and an int.
const Element Struct{"S", 0, [](const std::string& s) { return "float4(" + s + ".a + " + s + ".c, " + s + ".b)"; },
                     [](uint32_t i, float out[4]) {
                         out[0] = value(i, 0) + float(i);
                         for (uint32_t c = 0; c < 3; ++c)
                             out[1 + c] = value(i, 1 + c);
                     }};

struct Row {
    const char* what;
    const Element& element;
    uint32_t length;
    bool inFunction; // declared in the entry point, else at file scope
    uint32_t reads;
    bool written = false; // the shader adds 1 to one element before reading
    bool moved = true;    // read from the buffer
};

std::string table(const Row& row)
{
    std::string text = std::string(row.written ? "" : "static const ") + row.element.type + " table[" +
                       std::to_string(row.length) + "] = {";
    for (uint32_t i = 0; i < row.length; ++i) {
        text += i ? "," : "";
        if (&row.element == &Bool)
            text += (i * 3) % 7 < 3 ? "true" : "false";
        else if (&row.element == &Struct)
            text += "{" + number(value(i, 0)) + ", float3(" + number(value(i, 1)) + "," + number(value(i, 2)) +
                    "," + number(value(i, 3)) + "), " + std::to_string(i) + "}";
        else
            text += literal(row.element, i);
    }
    return text + "};\n";
}

uint32_t indexOf(uint32_t x, uint32_t y, uint32_t read, uint32_t length)
{
    return (x * 131 + y * 17 + read * 71) % length;
}

std::string shader(const Row& row)
{
    std::string text = "RWTexture2D<float4> result : register(u0);\n"
                       "struct S { float a; float3 b; int c; };\n";
    if (!row.inFunction)
        text += table(row);
    text += "[numthreads(8, 8, 1)] void main(uint3 id : SV_DispatchThreadID)\n{\n";
    if (row.inFunction)
        text += "    " + table(row);
    if (row.written)
        text += "    table[id.x % " + std::to_string(row.length) + "] = table[(id.x + 1) % " +
                std::to_string(row.length) + "];\n";
    text += "    float4 s = 0;\n";
    for (uint32_t r = 0; r < row.reads; ++r)
        text += "    s += " +
                row.element.read("table[(id.x * 131 + id.y * 17 + " + std::to_string(r * 71) + ") % " +
                                 std::to_string(row.length) + "]") +
                ";\n";
    return text + "    result[id.xy] = s;\n}\n";
}

void reference(const Row& row, uint32_t x, uint32_t y, float out[4])
{
    for (uint32_t r = 0; r < row.reads; ++r) {
        uint32_t i = indexOf(x, y, r, row.length);
        // The written table: the element at x holds its next one's value.
        if (row.written && i == x % row.length)
            i = (x + 1) % row.length;
        float element[4] = {0, 0, 0, 0};
        row.element.reference(i, element);
        for (int c = 0; c < 4; ++c)
            out[c] += element[c];
    }
}

class ConstantTables : public GpuTest::GpuFixture {};

TEST_F(ConstantTables, EveryShapeGivesItsValuesFromTheBuffer)
{
    const Row rows[] = {
        {"64 floats, file scope, read once", Float, 64, false, 1},
        {"4096 floats in the function, read three times (a curve per channel)", Float, 4096, true, 3},
        {"512 float2", Float2, 512, false, 1},
        {"512 float3 read three times (a colour grade)", Float3, 512, false, 3},
        {"4096 float4 (Direct3D's largest immediate table)", Float4, 4096, false, 1},
        {"1024 ints in the function, read three times", Int, 1024, true, 3},
        {"64 float4x4", Float4x4, 64, false, 1},
        {"16 float3x3 in the function, read three times", Float3x3, 16, true, 3},
        {"128 structures", Struct, 128, false, 3},
        {"a table the shader writes stays its own", Float4, 64, true, 3, true, false},
        {"a table of booleans stays the shader's own", Bool, 64, false, 3, false, false},
    };
    // The device first: every shader is tried on it as the program's are.
    device();
    for (const Row& row : rows) {
        const std::string source = shader(row);
        const CompileResult compiled =
            compileHlsl("tables.hlsl", source.c_str(), source.size(), "main", "cs_5_0", true);
        ASSERT_TRUE(compiled.succeeded) << row.what << ": " << compiled.messages;
        // A moved table leaves no copy in the shader's own memory.
        const Spirv::Measure measure = Spirv::measure(compiled.words);
        if (row.moved)
            EXPECT_EQ(measure.privateBytes, 0u) << row.what;
        else
            EXPECT_GT(measure.privateBytes, 0u) << row.what;

        std::shared_ptr<Shader> cs;
        ASSERT_EQ(Ok, device()->createShader(ShaderStage::Compute, compiled.words.data(), compiled.words.size() * 4,
                                             &cs))
            << row.what;
        auto target = texture(Side, Side, Format::R32G32B32A32_FLOAT);
        auto uav = view(target, ViewKind::UnorderedAccess);
        context().csSetShader(cs);
        context().csSetUnorderedAccessView(0, uav);
        context().dispatch(Side / 8, Side / 8, 1);
        context().csSetUnorderedAccessView(0, nullptr);
        uint32_t pitch = 0;
        const std::vector<uint8_t> rowsRead = readBack(target, &pitch);
        int wrong = 0;
        for (uint32_t y = 0; y < Side; ++y)
            for (uint32_t x = 0; x < Side; ++x) {
                float expected[4] = {0, 0, 0, 0};
                reference(row, x, y, expected);
                float got[4];
                std::memcpy(got, &rowsRead[size_t(y) * pitch + size_t(x) * sizeof got], sizeof got);
                // Sums of multiples of 1/256: exact.
                for (int c = 0; c < 4; ++c)
                    if (got[c] != expected[c] && wrong++ < 4)
                        ADD_FAILURE() << row.what << " at " << x << ", " << y << "." << c << ": " << got[c]
                                      << ", expected " << expected[c];
            }
    }
}

} // namespace
