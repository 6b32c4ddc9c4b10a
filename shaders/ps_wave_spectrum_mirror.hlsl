// The spectrum as bars growing both ways from the middle line; the middle
// row is lit even at level 0.
#include "wave.hlsli"

float4 main(float4 position : SV_Position) : SV_Target
{
    float u = float(res.x) * position.x / float(size.x);
    float v = float(res.y) * abs(float(size.y) - 2.0 * position.y) / float(size.y);
    if (inGap(u, v))
        return float4(0, 0, 0, 0);
    int level = int(floor(rowValue(int(u)) * vol * float(res.y)));
    return int(v) <= level ? color : float4(0, 0, 0, 0);
}
