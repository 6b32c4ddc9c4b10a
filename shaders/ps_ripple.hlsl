// Circular waves running out from a centre: wave k (counted from the front)
// pulls the image towards the centre by up to multiply.y pixels, with a
// wavelength of 1 / multiply.x; rippleNum limits the waves, interval draws
// every interval-th, amplifier ramps the heights up or down over the first
// waves.
Texture2D texture0 : register(t0);
SamplerState sampler0 : register(s0);
cbuffer constant0 : register(b0)
{
    float2 center;
    float2 multiply;
    float offset;
    int rippleNum;
    int interval;
    int amplifier;
};

static const float Pi2 = 6.283185307;

float4 main(float4 position : SV_Position) : SV_Target
{
    float2 p = position.xy;
    float4 unchanged = texture0.Load(int3(p, 0));
    float2 d = p - center;
    float r = length(d);
    if (r == 0)
        return unchanged;
    float u = (offset - r) * multiply.x;
    int k = int(u) - (u < 0 ? 1 : 0);
    if (rippleNum > 0 && (k < 0 || k >= rippleNum))
        return unchanged;
    if (interval > 0 && k % interval != 0)
        return unchanged;
    float g = (cos(Pi2 * (u - k)) - 1.0) * multiply.y / r;
    if (amplifier > 0) {
        if (k < amplifier)
            g *= float(k) / amplifier;
    } else if (amplifier < 0) {
        int a = -amplifier;
        g = k < a ? g * (float(k) / a - 1.0) : 0.0;
    }
    uint width, height;
    texture0.GetDimensions(width, height);
    return texture0.SampleLevel(sampler0, (p + d * g) / float2(width, height), 0);
}
