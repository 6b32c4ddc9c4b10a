// The mask filter: the mask image placed at its centre, turned and scaled,
// its luma taken as the coverage. Outside the mask the border sampler
// gives transparent black, which covers nothing.
Texture2D texture0 : register(t0);
SamplerState sampler0 : register(s0);
cbuffer constant0 : register(b0) { float2 offset; float2 inverseMaskSize; float angleS; float angleC; };

float4 main(float4 position : SV_Position) : SV_Target
{
    float2 q = position.xy + offset;
    float u = q.x * angleC + q.y * angleS;
    float v = -q.x * angleS + q.y * angleC;
    float4 c = texture0.Sample(sampler0, float2(u, v) * inverseMaskSize + 0.5);
    return float4(0, 0, 0, dot(c.rgb, float3(0.299, 0.587, 0.114)));
}
