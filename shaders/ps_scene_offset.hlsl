// The picture moved by a whole-pixel offset; pixels that would come from
// outside the picture are left.
Texture2D texture0 : register(t0);
cbuffer constant0 : register(b0) { int2 offset; };
float4 main(float4 position : SV_Position) : SV_Target
{
    uint width, height;
    texture0.GetDimensions(width, height);
    int2 q = int2(position.xy) + offset;
    if (q.x < 0 || q.y < 0 || q.x >= int(width) || q.y >= int(height))
        discard;
    return texture0.Load(int3(q, 0));
}
