// The partial filter's merge: the filtered frame, shifted by whole pixels,
// and as second output the mask's weight at the pixel (its luminance), for
// the dual-source blend that mixes the filtered and the plain frame.
Texture2D texture0 : register(t0);
Texture2D mask : register(t1);
SamplerState sampler0 : register(s0);
cbuffer constant0 : register(b0)
{
    int2 offset;
    float2 offsetMask;
    float2 inverseMaskSize;
    float angleS;
    float angleC;
};
struct Output { float4 color : SV_Target0; float4 weight : SV_Target1; };
Output main(float4 position : SV_Position)
{
    Output o;
    int2 p = int2(position.xy);
    o.color = texture0.Load(int3(p + offset, 0));
    float2 q = position.xy + offsetMask;
    float2 r = float2(q.x * angleC + q.y * angleS, -q.x * angleS + q.y * angleC);
    float2 uv = r * inverseMaskSize + 0.5;
    float w = dot(mask.SampleLevel(sampler0, uv, 0).rgb, float3(0.299, 0.587, 0.114));
    o.weight = float4(0.0, 0.0, 0.0, w);
    return o;
}
