RWTexture2D<float4> depthBuffer : register(u0);
float4 main(float4 position : SV_Position, float opacity : COLOR) : SV_Target
{
    int2 p = int2(position.xy);
    float z = position.z;
    if (z >= depthBuffer[p].x)
        discard;
    if (opacity < 0.5)
        discard;
    depthBuffer[p] = float4(z, z * z, z, z);
    return float4(z, z * z, z, z);
}
