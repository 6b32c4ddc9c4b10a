#include "blend.hlsli"
Texture2D texture0 : register(t0);
SamplerState sampler0 : register(s0);
cbuffer constant0 : register(b0) { float2 inverseRatio; };
float4 main(float4 position : SV_Position) : SV_Target
{
    uint width, height;
    texture0.GetDimensions(width, height);
    float2 size = float2(width, height);
    float2 uv = position.xy * inverseRatio / size;
    float2 gx = float2(inverseRatio.x / size.x, 0.0);
    float2 gy = float2(0.0, inverseRatio.y / size.y);
    return adaptiveSample(texture0, sampler0, uv, gx, gy, abs(inverseRatio));
}
