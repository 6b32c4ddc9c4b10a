// Constants and the camera-scene buffers of the object shaders.
#include "blend.hlsli"

cbuffer Constant : register(b0)
{
    row_major float4x4 projection;
    float alpha;
    int blend;
    row_major float4x4 normalWorld;
    float shine;
};

float3 worldNormal(float4 normal)
{
    float3 n = normalize(normal.xyz);
    return float3(dot(n, normalWorld[0].xyz), dot(n, normalWorld[1].xyz), dot(n, normalWorld[2].xyz));
}

// The texel under an interpolated coordinate, supersampled where the
// polygon shrinks the image.
float4 objectTexel(Texture2D source, SamplerState state, float2 uv)
{
    uint width, height;
    source.GetDimensions(width, height);
    float2 gx = ddx_coarse(uv);
    float2 gy = ddy_coarse(uv);
    float2 footprint = (abs(gx) + abs(gy)) * float2(width, height);
    return adaptiveSample(source, state, uv, gx, gy, footprint);
}
