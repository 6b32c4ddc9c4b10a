#include "object.hlsli"
Texture2D frameBuffer : register(t1);
float4 main(float4 position : SV_Position, float4 color : COLOR) : SV_Target
{
    if (blend == 0)
        return color;
    if (color.a < 0.001)
        discard;
    return blendMode(blend, color, 1.0, frameBuffer.Load(int3(position.xy, 0)));
}
