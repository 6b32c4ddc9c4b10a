// Pulls each pixel's luma and colour differences toward those of one
// colour (scaled by the pixel's alpha) by level per component.
#include "color_space.hlsli"

Texture2D texture0 : register(t0);
cbuffer constant0 : register(b0) { float4 level; float3 yuv; };

float4 main(float4 position : SV_Position) : SV_Target
{
    float4 c = texture0.Load(int3(position.xy, 0));
    float3 own = toYuv(c.rgb);
    float3 target = yuv * c.a;
    return float4(toRgb(own + (target - own) * level.xyz), c.a);
}
