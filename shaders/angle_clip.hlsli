// The fan clip's mask: alpha 0 inside the sector, rising to 1 across its
// two straight edges within about `range` pixels. The image is multiplied
// by it. q is the pixel centre relative to the fan's centre; directionS and
// directionE are the normals of the start and end edges, directionL points
// away from the middle of the sector; range is the softness half-width and
// limit the softness of the far side.
#include "clip.hlsli"

cbuffer constant0 : register(b0)
{
    float2 offset;
    float2 directionS;
    float2 directionE;
    float2 directionL;
    float range;
    float limit;
};

float4 main(float4 position : SV_Position) : SV_Target
{
    float2 q = position.xy + offset;
    float dS = dot(q, directionS);
    float dE = dot(q, directionE);
    float dL = dot(q, directionL);
#if WIDE_FAN
    float m = min(dE, dS);
    float alpha = smoothStep01((m + range) / (2.0 * range)) * smoothStep01((dL + limit) / limit);
#else
    float m = max(dE, dS);
    float alpha = 1.0 - smoothStep01((range - m) / (2.0 * range)) * smoothStep01((limit - dL) / limit);
#endif
    return float4(0, 0, 0, alpha);
}
