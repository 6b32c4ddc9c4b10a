// The spectrum as bars standing on the bottom edge.
#include "wave.hlsli"

float4 main(float4 position : SV_Position) : SV_Target
{
    float u = float(res.x) * position.x / float(size.x);
    float v = float(res.y) * (float(size.y) - position.y) / float(size.y);
    if (inGap(u, v))
        return float4(0, 0, 0, 0);
    int level = int(floor(rowValue(int(u)) * vol * float(res.y)));
    return int(v) < level ? color : float4(0, 0, 0, 0);
}
