RWTexture2D<float> depthBuffer : register(u1);
RWTexture2D<float4> transparentBuffer : register(u2);
RWTexture2D<float> transparentDepthBuffer : register(u3);
float4 main(float4 position : SV_Position) : SV_Target
{
    int2 p = int2(position.xy);
    if (depthBuffer[p] >= transparentDepthBuffer[p])
        discard;
    return transparentBuffer[p];
}
