// The frame as packed YUY2 in an 8-bit RGBA target of half the frame's
// width (rounded up): texel i holds the luma of pixels 2i and 2i + 1 and
// the chroma of pixel 2i, in the byte order Y0 Cb Y1 Cr. An odd width's
// last texel repeats its only pixel's luma. Each pixel is converted as the
// RGB-to-YUV pass converts it, so the bytes are those of that pass packed
// pairwise.
Texture2D texture0 : register(t0);
cbuffer Constant : register(b0) { row_major float4x4 transform; float4 offset; };
float4 main(float4 position : SV_Position) : SV_Target
{
    uint width, height;
    texture0.GetDimensions(width, height);
    int x0 = int(position.x) * 2;
    int x1 = min(x0 + 1, int(width) - 1);
    int y = int(position.y);
    float4 first = mul(transform, saturate(texture0.Load(int3(x0, y, 0)))) + offset;
    float4 second = mul(transform, saturate(texture0.Load(int3(x1, y, 0)))) + offset;
    return float4(first.x, first.y, second.x, first.z);
}
