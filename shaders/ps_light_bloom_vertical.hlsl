// One direction of the light bloom's box blur: the mean of 2 range + 1
// texels along one axis (texels outside the image count as 0).
Texture2D texture0 : register(t0);
cbuffer constant0 : register(b0) { int range; float divive; };
float4 main(float4 position : SV_Position) : SV_Target
{
    uint width, height;
    texture0.GetDimensions(width, height);
    int2 p = int2(position.xy);
    float4 sum = 0;
    for (int k = -range; k <= range; ++k) {
        int2 q = p + int2(0, k);
        if (q.x >= 0 && q.y >= 0 && q.x < int(width) && q.y < int(height))
            sum += texture0.Load(int3(q, 0));
    }
    return sum * divive;
}
