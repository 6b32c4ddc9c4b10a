// Spreads each block average over its block: the pixel centre, moved by
// offset, divided by the block length picks the block's texel.
Texture2D texture0 : register(t0);
cbuffer constant0 : register(b0) { float2 offset; float length; };

float4 main(float4 position : SV_Position) : SV_Target
{
    int2 block = int2(floor((position.xy + offset) / length));
    return texture0.Load(int3(block, 0));
}
