Texture2D texture0 : register(t0);
SamplerState sampler0 : register(s0);
cbuffer constant0 : register(b0) { float limitMin; float limitMax; float2 scale; };
float4 main(float4 position : SV_Position, float2 uv : TEXCOORD) : SV_Target
{
    float2 at = (uv - 0.5) * scale + 0.5;
    float luma = dot(texture0.Sample(sampler0, at).rgb, float3(0.299, 0.587, 0.114));
    float x = saturate(((1.0 - luma) - limitMin) / (limitMax - limitMin));
    return float4(0.0, 0.0, 0.0, x * x * (3.0 - 2.0 * x));
}
