// The colour key's mask eroded by the boundary radius.
#include "color_key.hlsli"

Texture2D texture0 : register(t0);

float4 main(float4 position : SV_Position) : SV_Target
{
    int2 p = int2(position.xy);
    float m = texture0.Load(int3(p, 0)).a;
    if (m < 0.001)
        return float4(0, 0, 0, 0);
    return float4(0, 0, 0, erode(m, squareAlphaSum(texture0, p, range), range, divide));
}
