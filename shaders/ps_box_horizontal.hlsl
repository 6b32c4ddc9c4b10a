Texture2D texture0 : register(t0);
cbuffer constant0 : register(b0) { int step; int offset; };
float4 main(float4 position : SV_Position) : SV_Target
{
    uint width, height;
    texture0.GetDimensions(width, height);
    int2 p = int2(position.xy);
    int first = p.x * step + offset;
    float4 sum = 0;
    for (int i = first; i < first + step; ++i)
        sum += texture0.Load(int3(clamp(i, 0, int(width) - 1), p.y, 0));
    return sum / step;
}
