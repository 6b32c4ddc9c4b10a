// The object shader for draws that never shrink the image: one filtered
// sample per pixel, with no footprint loop (see objectTexel), which keeps
// software rasterisers on their fast sampling path.
#include "object.hlsli"
SamplerState sampler0 : register(s0);
Texture2D texture0 : register(t0);
Texture2D frameBuffer : register(t1);
float4 main(float4 position : SV_Position, float2 uv : TEXCOORD, float opacity : COLOR) : SV_Target
{
    float4 texel = texture0.Sample(sampler0, uv);
    return objectPixel(texel, opacity, frameBuffer, position);
}
