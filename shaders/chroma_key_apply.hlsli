// Removes the keyed pixels by the difference map's weight (eroded by the
// boundary radius when KEY_BOUNDARY), and pushes the chroma of edge pixels
// away from the key colour when the colour correction is on.
#include "chroma_key.hlsli"

Texture2D texture0 : register(t0);
Texture2D diffmap : register(t1);

float4 main(float4 position : SV_Position) : SV_Target
{
    int2 p = int2(position.xy);
    float4 m = diffmap.Load(int3(p, 0));
    if (m.w < 0.001)
        return float4(0, 0, 0, 0);
#if KEY_BOUNDARY
    float a = erode(m.w, squareAlphaSum(diffmap, p, range), range, divide);
#else
    float a = m.w;
#endif
    a *= min(max(m.x, transparent), 1.0);
    float k = m.x * correct;
    float4 c = texture0.Load(int3(p, 0));
    if (k < 0.001 || k >= 1.0)
        return a * c;
    float y = toYuv(c.rgb / c.a).x;
    float2 key = float2(keyU, keyV);
    float2 uv = clamp(key + (m.yz - key) / k, -0.5, 0.5);
    return a * float4(c.a * toRgb(float3(y, uv)), c.a);
}
