Texture2D texture0 : register(t0);
cbuffer constant0 : register(b0) { float base; };
float4 main(float4 position : SV_Position) : SV_Target
{
    float4 c = texture0.Load(int3(position.xy, 0));
    return float4(exp(saturate(c.rgb) * base + 1.0), c.a);
}
