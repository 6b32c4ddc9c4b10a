#include "object.hlsli"
struct Output { float4 position : SV_Position; float4 normal : NORMAL; float2 uv : TEXCOORD; float opacity : COLOR; };
Output main(float4 position : POSITION, float4 normal : NORMAL, float2 uv : TEXUV, float opacity : COLOR)
{
    Output o;
    o.position = mul(projection, position);
    o.normal = float4(worldNormal(normal), shine);
    o.uv = uv;
    o.opacity = opacity * alpha;
    return o;
}
