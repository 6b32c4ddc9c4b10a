// Shifts the red, green and blue samples apart (bilinear, transparent
// outside) and mixes the result into the unshifted image by alpha. In mode
// 0 the shifted colour is scaled by the mean alpha of its three samples.
Texture2D texture0 : register(t0);
SamplerState sampler0 : register(s0);
cbuffer constant0 : register(b0)
{
    float2 inverseSize;
    float2 offset;
    float2 offsetR;
    float2 offsetG;
    float2 offsetB;
    float alpha;
    int mode;
};

float4 main(float4 position : SV_Position) : SV_Target
{
    float2 p = position.xy + offset;
    float2 uv = p * inverseSize;
    float4 r = texture0.SampleLevel(sampler0, uv + offsetR, 0);
    float4 g = texture0.SampleLevel(sampler0, uv + offsetG, 0);
    float4 b = texture0.SampleLevel(sampler0, uv + offsetB, 0);
    float m = (r.a + g.a + b.a) / 3.0;
    float3 rgb = float3(r.r, g.g, b.b);
    float4 s = float4(mode == 0 ? rgb * m : rgb, m);
    uint w, h;
    texture0.GetDimensions(w, h);
    int2 q = int2(floor(p));
    float4 o = all(q >= int2(0, 0)) && all(q < int2(w, h)) ? texture0.Load(int3(q, 0)) : float4(0, 0, 0, 0);
    return o + (s - o) * alpha;
}
