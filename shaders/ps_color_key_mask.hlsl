// The colour key's mask: 0 where luma and both colour differences all lie
// within their ranges of the key (or the pixel is empty), else 1.
#include "color_key.hlsli"

Texture2D texture0 : register(t0);

float4 main(float4 position : SV_Position) : SV_Target
{
    float4 c = texture0.Load(int3(position.xy, 0));
    if (c.a < 0.001)
        return float4(0, 0, 0, 0);
    float3 d = abs(toYuv(c.rgb / c.a) - key);
    float count = float(d.x >= len.x) + float(d.y >= len.y) + float(d.z >= len.z);
    return float4(0, 0, 0, min(count, 1.0));
}
