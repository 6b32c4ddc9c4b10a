#include "object.hlsli"
#include "camera.hlsli"
float4 main(float4 position : SV_Position, float4 color : COLOR) : SV_Target
{
    return cameraPolygon(position, color, 1.0, false, float4(0.0, 0.0, 0.0, -1.0));
}
