// YUY2 rows uploaded as they are: one RGBA8 texel per pair of pixels holding
// Y0, Cb, Y1, Cr. Each pixel takes its own luma and its pair's chroma, then
// the colour block's transform, as the 4:2:2 texel of the unpacked upload.
Texture2D texture0 : register(t0);
cbuffer Constant : register(b0) { row_major float4x4 transform; float4 offset; };
float4 main(float4 position : SV_Position) : SV_Target
{
    int2 pixel = int2(position.xy);
    float4 pair = texture0.Load(int3(pixel.x >> 1, pixel.y, 0));
    float luma = (pixel.x & 1) != 0 ? pair.b : pair.r;
    float4 c = float4(pair.g, luma, pair.a, 1.0) + offset;
    return mul(transform, c);
}
