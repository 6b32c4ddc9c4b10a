// Averages away small differences between neighbours: over the (2 r + 1)^2
// square each channel's difference counts fully up to limit, falls to 0 at
// twice that, and never by more than the lesser alpha. Empty texels pass.
Texture2D texture0 : register(t0);
cbuffer constant0 : register(b0) { int range; float level; float limit; };

float4 main(float4 position : SV_Position) : SV_Target
{
    int2 p = int2(position.xy);
    float4 c = texture0.Load(int3(p, 0));
    if (c.a < 0.001)
        return c;
    uint w, h;
    texture0.GetDimensions(w, h);
    int2 size = int2(w, h);
    float3 sum = float3(0, 0, 0);
    for (int y = -range; y <= range; ++y)
        for (int x = -range; x <= range; ++x) {
            int2 q = p + int2(x, y);
            float4 n = all(q >= int2(0, 0)) && all(q < size) ? texture0.Load(int3(q, 0)) : float4(0, 0, 0, 0);
            float3 delta = n.rgb - c.rgb;
            float3 a = abs(delta);
            float3 weight = max(a - 2.0 * max(a - limit, 0.0), 0.0);
            weight = min(weight, min(c.a, n.a));
            sum += sign(delta) * weight;
        }
    return float4(c.rgb + sum * level, c.a);
}
