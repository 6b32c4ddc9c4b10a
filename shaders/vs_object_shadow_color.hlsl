#include "light.hlsli"
struct Output { float4 position : SV_Position; float opacity : COLOR; };
Output main(float4 position : POSITION, float4 color : COLOR)
{
    Output o;
    o.position = mul(lightProjection, position);
    o.opacity = color.a * alpha;
    return o;
}
