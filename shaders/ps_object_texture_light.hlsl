#define CAMERA_NORMALS
#include "object.hlsli"
#include "camera.hlsli"
SamplerState sampler0 : register(s0);
Texture2D texture0 : register(t0);
float4 main(float4 position : SV_Position, float4 normal : NORMAL, float2 uv : TEXCOORD, float opacity : COLOR,
            bool front : SV_IsFrontFace) : SV_Target
{
    float3 n = front ? normal.xyz : -normal.xyz;
    return cameraPolygon(position, objectTexel(texture0, sampler0, uv), opacity, true, float4(n, normal.w));
}
