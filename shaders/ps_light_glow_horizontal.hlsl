// The light's glow along x: the mean of the 2 range + 1 texels ending at the
// pixel (texels outside read as transparent black).
Texture2D texture0 : register(t0);
cbuffer constant0 : register(b0) { float4 color; int range; float divive; };
float4 main(float4 position : SV_Position) : SV_Target
{
    uint width, height;
    texture0.GetDimensions(width, height);
    int2 p = int2(position.xy);
    float4 sum = 0;
    for (int k = -2 * range; k <= 0; ++k) {
        int2 q = p + int2(k, 0);
        if (q.x >= 0 && q.y >= 0 && q.x < int(width) && q.y < int(height))
            sum += texture0.Load(int3(q, 0));
    }
    return sum * divive;
}
