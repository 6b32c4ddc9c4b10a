// The composite image sampled at the object's pixel: one filtered sample
// while it is not shrunk much, else the mean of up to 16 x 16 samples over
// the pixel's footprint. Modes 3 and up give the luminance in every
// channel.
Texture2D texture0 : register(t0);
SamplerState sampler0 : register(s0);
cbuffer constant0 : register(b0) { float2 scale; float2 offset; int type; };
float4 main(float4 position : SV_Position) : SV_Target
{
    uint width, height;
    texture0.GetDimensions(width, height);
    float2 size = float2(width, height);
    float2 uv = (position.xy * scale + offset) / size;
    float4 c;
    float2 a = abs(scale);
    if (a.x < 1.05 && a.y < 1.05) {
        c = texture0.SampleLevel(sampler0, uv, 0);
    } else {
        int2 n = min(int2(a * 0.5 + 1.5), int2(16, 16));
        float2 footprint = scale / size;
        float2 stepSize = footprint / float2(n);
        float2 first = uv - footprint * 0.5 + stepSize * 0.5;
        float2 dx = float2(footprint.x, 0), dy = float2(0, footprint.y);
        c = 0;
        for (int j = 0; j < n.y; ++j)
            for (int i = 0; i < n.x; ++i)
                c += texture0.SampleGrad(sampler0, first + stepSize * float2(i, j), dx, dy);
        c /= float(n.x * n.y);
    }
    if (type < 3)
        return c;
    float l = dot(c.rgb, float3(0.299, 0.587, 0.114));
    return float4(l, l, l, l);
}
