#include "blend.hlsli"
Texture2D texture0 : register(t0);
Texture2D frameBuffer : register(t1);
cbuffer constant0 : register(b0) { int blend; float alpha; };
float4 main(float4 position : SV_Position) : SV_Target
{
    float4 s = texture0.Load(int3(position.xy, 0));
    if (s.a < 0.001)
        discard;
    return blendMode(blend, s, alpha, frameBuffer.Load(int3(position.xy, 0)));
}
