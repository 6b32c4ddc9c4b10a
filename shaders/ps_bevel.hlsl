// The raised edge: colours (unpremultiplied) lighten by depth per unit of
// alpha that lies ahead along step more than behind, over sampleNum
// samples each way, and darken the other way. Transparent texels pass.
Texture2D texture0 : register(t0);
cbuffer constant0 : register(b0) { float2 step; float depth; int sampleNum; };

// The alpha of the texel under p; 0 outside (a position half a pixel
// beyond the first row lies outside, not in it).
float alphaAt(float2 p, int2 size)
{
    int2 q = int2(floor(p));
    return all(q >= int2(0, 0)) && all(q < size) ? texture0.Load(int3(q, 0)).a : 0.0;
}

float4 main(float4 position : SV_Position) : SV_Target
{
    float4 c = texture0.Load(int3(position.xy, 0));
    if (c.a < 0.001)
        return c;
    uint w, h;
    texture0.GetDimensions(w, h);
    int2 size = int2(w, h);
    float s = 0;
    for (int i = 1; i <= sampleNum; ++i)
        s += alphaAt(position.xy + float(i) * step, size) - alphaAt(position.xy - float(i) * step, size);
    float3 rgb = saturate(c.rgb / c.a + s * depth);
    return float4(rgb * c.a, c.a);
}
