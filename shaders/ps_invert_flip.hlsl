// Mirrors the image: each pixel reads the source at p * step + offset.
Texture2D texture0 : register(t0);
cbuffer constant0 : register(b0) { int2 offset; int2 step; };
float4 main(float4 position : SV_Position) : SV_Target
{
    return texture0.Load(int3(int2(position.xy) * step + offset, 0));
}
