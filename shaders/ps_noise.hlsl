// The noise filter's grey level as an alpha to multiply the image by: value
// noise over a 256 × 256 field (slices along the third axis shifted by 79
// texels), summed over six octaves that go down in frequency, then shaped
// by type and cut at `limit`.
Texture2D noise : register(t0);
SamplerState sampler0 : register(s0);
cbuffer constant0 : register(b0)
{
    float3 step;
    int type;
    float2 offset;
    float2 cycle;
    float accelerate;
    float level;
    float limit;
    float limitRatio;
};

static const float Pi = 3.14159265;
static const int SliceShift = 79;

float field(int x, int y)
{
    return noise.Load(int3(x & 255, y & 255, 0)).r;
}

float slice(int2 i, int z, float2 k)
{
    int s = SliceShift * z;
    float a = lerp(field(i.x + s, i.y + s), field(i.x + 1 + s, i.y + s), k.x);
    float b = lerp(field(i.x + s, i.y + 1 + s), field(i.x + 1 + s, i.y + 1 + s), k.x);
    return lerp(a, b, k.y);
}

float valueNoise(float3 at)
{
    float3 i = floor(at);
    float3 k = (1.0 - cos(Pi * (at - i))) * 0.5;
    int3 n = int3(i);
    return lerp(slice(n.xy, n.z, k.xy), slice(n.xy, n.z + 1, k.xy), k.z);
}

float fractal(float2 x, bool absolute)
{
    float3 p = float3(x, accelerate);
    float f = 0;
    for (int octave = 0; octave < 6; ++octave) {
        float v = valueNoise(p);
        f = f * 0.5 + (absolute ? abs(v) : v);
        p = p * 0.5 + step;
    }
    return f;
}

float4 main(float4 position : SV_Position) : SV_Target
{
    float2 x = float2(int2(position.xy)) * cycle + offset;
    float a = 0;
    if (type == 0) {
        a = saturate((fractal(x, false) + 0.5 - limit) * limitRatio);
    } else if (type == 1) {
        a = saturate((1.0 - 2.0 * fractal(x, true) - limit) * limitRatio);
    } else if (type == 2) {
        a = saturate((2.0 * fractal(x, true) - limit) * limitRatio);
    } else if (type == 3) {
        float z = 10.0 * accelerate;
        float j = floor(z);
        float u = z - j;
        float A = noise.SampleLevel(sampler0, (x + SliceShift * j + 0.5) / 256.0, 0).r;
        float B = noise.SampleLevel(sampler0, (x + SliceShift * (j + 1) + 0.5) / 256.0, 0).r;
        a = saturate(A + (B - A) * u - limit);
    } else if (type == 4) {
        float n = sin(4.0 * Pi * (0.5 - fractal(x, true) + x.x / 256.0)) * 0.5 + 0.5;
        a = saturate((n - limit) * limitRatio);
    } else if (type == 5) {
        float n = sin(2.0 * Pi * sin(8.0 * Pi * fractal(x, false))) * 0.5 + 0.5;
        a = saturate((n - limit) * limitRatio);
    }
    float alpha = level > 1.0 ? (2.0 - level) * a : (a - 1.0) * level + 1.0;
    return float4(0, 0, 0, alpha);
}
