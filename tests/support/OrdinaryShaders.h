#pragma once

// HLSL pieces of the ordinary shaders a script writes, which the tests and
// the benchmarks of a shader's first call both compile: one text, so that
// what the benchmark times is what the test checks.
namespace Test::OrdinaryShaders {

// hash(int2) on the lattice and valueNoise(float2), smooth steps between
// the lattice's values: the declarations before the entry point of a
// fractal noise.
inline constexpr const char* ValueNoise = R"(float hash(int2 p)
{
    uint h = uint(p.x) * 374761393u + uint(p.y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return float(h & 0xffffu) / 65535.0;
}
float valueNoise(float2 p)
{
    float2 f = floor(p);
    int2 i = int2(f);
    float2 t = p - f;
    float2 u = t * t * (3 - 2 * t);
    return lerp(lerp(hash(i), hash(i + int2(1, 0)), u.x), lerp(hash(i + int2(0, 1)), hash(i + int2(1, 1)), u.x), u.y);
}
)";

// The weights w of a Gaussian kernel of 9 taps, declared before the entry
// point.
inline constexpr const char* GaussianWeights =
    "static const float w[9] = {0.0162, 0.0540, 0.1216, 0.1945, 0.2270, 0.1945, 0.1216, 0.0540, 0.0162};\n";

// The kernel's sum of the 9 texels of row pos.y around pos.x in src.
inline constexpr const char* GaussianSum = "    float4 sum = 0;\n    [unroll] for (int i = 0; i < 9; i++)\n"
                                           "        sum += w[i] * src.Load(int3(int(pos.x) + i - 4, int(pos.y), 0));\n";

// The exchanges of a median network over float v[25]: the 13 smallest in
// order, v[12] the median.
inline constexpr const char* MedianExchanges = R"(    for (int a = 0; a < 13; a++)
        for (int b = a + 1; b < 25; b++) {
            float low = min(v[a], v[b]);
            v[b] = max(v[a], v[b]);
            v[a] = low;
        }
)";

} // namespace Test::OrdinaryShaders
