SamplerState sampler0 : register(s0);
Texture2D texture0 : register(t0);
RWTexture2D<float4> depthBuffer : register(u0);
float4 main(float4 position : SV_Position, float2 uv : TEXCOORD, float opacity : COLOR) : SV_Target
{
    int2 p = int2(position.xy);
    float z = position.z;
    if (z >= depthBuffer[p].x)
        discard;
    if (texture0.Sample(sampler0, uv).a * opacity < 0.5)
        discard;
    depthBuffer[p] = float4(z, z * z, z, z);
    return float4(z, z * z, z, z);
}
