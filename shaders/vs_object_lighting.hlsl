struct Output { float4 position : SV_Position; float4 normal : NORMAL; };
Output main(float4 position : POSITION, float4 normal : NORMAL, float2 uv : TEXCOORD, float opacity : COLOR)
{
    Output o;
    o.position = position;
    o.normal = normal;
    return o;
}
