#include "light.hlsli"
struct Output { float4 position : SV_Position; float2 uv : TEXCOORD; float opacity : COLOR; };
Output main(float4 position : POSITION, float2 uv : TEXUV, float opacity : COLOR)
{
    Output o;
    o.position = mul(lightProjection, position);
    o.uv = uv;
    o.opacity = opacity * alpha;
    return o;
}
