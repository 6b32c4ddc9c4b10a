// Replaces the colours near the before colour by the after colour: keyed
// pixels (weight 0) take the after colour's chroma and a luma scaled by the
// two lumas' ratio, pixels out of range (weight 1) keep theirs, and the
// boundary blends. The weight comes from the chroma key's difference map.
#include "color_space.hlsli"

Texture2D texture0 : register(t0);
Texture2D diffmap : register(t1);
cbuffer constant0 : register(b0)
{
    float afterY;
    float afterU;
    float afterV;
    float beforeY;
    float beforeU;
    float beforeV;
    int range;
    float divide;
    float correct;
};

float4 main(float4 position : SV_Position) : SV_Target
{
    int2 p = int2(position.xy);
    float4 c = texture0.Load(int3(p, 0));
    if (c.a < 0.001)
        return float4(0, 0, 0, 0);
    float4 m = diffmap.Load(int3(p, 0));
    float y = toYuv(c.rgb / c.a).x;
#if KEY_BOUNDARY
    float w = erode(m.w, squareAlphaSum(diffmap, p, range), range, divide);
#else
    float w = m.w;
#endif
    float k = m.x * correct;
    float2 before = float2(beforeU, beforeV);
    float2 uv = k > 0.0 && k < 1.0 ? clamp(before + (m.yz - before) / k, -0.5, 0.5) : m.yz;
    float yc = y * afterY / max(y, beforeY);
    float3 result = float3(yc + w * (y - yc), float2(afterU, afterV) + w * (uv - float2(afterU, afterV)));
    return float4(c.a * toRgb(result), c.a);
}
