// A two-colour gradient of four shapes about a centre: along a direction
// (linear), out from the centre (circle), out to a rectangle's edges, or
// out from a line (convex). The factor runs 0 to 1 over `range` pixels
// with a soft step.
#include "clip.hlsli"

cbuffer constant0 : register(b0) { float4 col0; float4 col1; float2 offset; float2 direction; float range; int type; };

float4 main(float4 position : SV_Position) : SV_Target
{
    float2 q = position.xy + offset;
    float r = range;
    float along = dot(q, direction);
    float f = 0;
    if (type == 0)
        f = 1.0 - smoothStep01((along + r * 0.5) / r);
    else if (type == 1)
        f = smoothStep01(length(q) / r);
    else if (type == 2)
        f = 1.0 - smoothStep01((r - (abs(along) + abs(dot(q, float2(-direction.y, direction.x))))) / r);
    else if (type == 3)
        f = 1.0 - smoothStep01((r - abs(along)) / r);
    return col0 + f * (col1 - col0);
}
