// The light's inner part along y from the object's alpha, in the light's
// colour.
Texture2D texture0 : register(t0);
cbuffer constant0 : register(b0) { float4 color; int range; float divive; };
float4 main(float4 position : SV_Position) : SV_Target
{
    uint width, height;
    texture0.GetDimensions(width, height);
    int2 p = int2(position.xy);
    float sum = 0;
    for (int k = -range; k <= range; ++k) {
        int2 q = p + int2(0, k);
        if (q.x >= 0 && q.y >= 0 && q.x < int(width) && q.y < int(height))
            sum += texture0.Load(int3(q, 0)).a;
    }
    return sum * divive * color;
}
