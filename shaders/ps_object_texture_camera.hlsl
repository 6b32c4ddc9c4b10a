#include "object.hlsli"
#include "camera.hlsli"
SamplerState sampler0 : register(s0);
Texture2D texture0 : register(t0);
float4 main(float4 position : SV_Position, float2 uv : TEXCOORD, float opacity : COLOR) : SV_Target
{
    return cameraPolygon(position, objectTexel(texture0, sampler0, uv), opacity, true, float4(0.0, 0.0, 0.0, -1.0));
}
