#define CAMERA_NORMALS
#include "object.hlsli"
#include "camera.hlsli"
float4 main(float4 position : SV_Position, float4 normal : NORMAL, float4 color : COLOR,
            bool front : SV_IsFrontFace) : SV_Target
{
    float3 n = front ? normal.xyz : -normal.xyz;
    return cameraPolygon(position, color, 1.0, false, float4(n, normal.w));
}
