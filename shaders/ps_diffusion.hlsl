// The diffused light: the blurred image b, brightened where the original
// (frameBuffer, at p + offset, black outside) is brighter, scaled by level.
Texture2D texture0 : register(t0);
Texture2D frameBuffer : register(t1);
cbuffer constant0 : register(b0) { int2 offset; float level; };

float4 main(float4 position : SV_Position) : SV_Target
{
    int2 p = int2(position.xy);
    uint w, h;
    frameBuffer.GetDimensions(w, h);
    int2 q = p + offset;
    float3 o = all(q >= int2(0, 0)) && all(q < int2(w, h)) ? frameBuffer.Load(int3(q, 0)).rgb : float3(0, 0, 0);
    float4 b = texture0.Load(int3(p, 0));
    return float4(max(b.rgb, o * b.a), b.a) * level;
}
