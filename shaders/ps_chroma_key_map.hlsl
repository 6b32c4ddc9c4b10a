// The difference map: per pixel the correction ratio, U, V and the key
// weight (0 on the key colour, 1 outside its range).
#include "chroma_key.hlsli"

Texture2D texture0 : register(t0);
static const float Pi = 3.1415927;

float4 main(float4 position : SV_Position) : SV_Target
{
    float4 c = texture0.Load(int3(position.xy, 0));
    if (c.a < 0.001)
        return float4(0, 0, 0, 0);
    float3 yuv = toYuv(c.rgb / c.a);
    float d = abs(atan2(yuv.z, yuv.y) / Pi - keyH);
    if (d >= 1.0)
        d = 2.0 - d;
    float s = length(yuv.yz);
    float eh = max(d - lenH, 0.0);
    float es = max(abs(s - keyS) - lenS, 0.0);
    float w = min(8.0 * (eh + es), 1.0);
    float x = max(abs(keyS - s) / keyS, 8.0 * eh);
    return float4(x, yuv.y, yuv.z, w);
}
