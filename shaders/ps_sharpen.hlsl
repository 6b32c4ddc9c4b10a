// The unsharp mask: the colour pushed away from its blur by level, kept
// within the pixel's alpha.
Texture2D texture0 : register(t0);
Texture2D blurBuffer : register(t1);
cbuffer constant0 : register(b0) { float level; };

float4 main(float4 position : SV_Position) : SV_Target
{
    int3 p = int3(position.xy, 0);
    float4 c = texture0.Load(p);
    float4 b = blurBuffer.Load(p);
    return float4(clamp(c.rgb + (c.rgb - b.rgb) * level, 0.0, c.a), c.a);
}
