// Constants and the camera-scene buffers of the object shaders.
#include "blend.hlsli"

cbuffer Constant : register(b0)
{
    row_major float4x4 projection;
    float alpha;
    int blend;
    row_major float4x4 normalWorld;
    float shine;
};

float3 worldNormal(float4 normal)
{
    float3 n = normalize(normal.xyz);
    return float3(dot(n, normalWorld[0].xyz), dot(n, normalWorld[1].xyz), dot(n, normalWorld[2].xyz));
}

// The texel under an interpolated coordinate, supersampled where the
// polygon shrinks the image.
float4 objectTexel(Texture2D source, SamplerState state, float2 uv)
{
    uint width, height;
    source.GetDimensions(width, height);
    float2 gx = ddx_coarse(uv);
    float2 gy = ddy_coarse(uv);
    float2 footprint = (abs(gx) + abs(gy)) * float2(width, height);
    return adaptiveSample(source, state, uv, gx, gy, footprint);
}

// The pixel an object's texel makes: in the normal blend mode the texel at
// its opacity, in the others blended with the frame below, where nearly
// transparent texels leave the frame as it is. OBJECT_NORMAL_BLEND builds
// the normal mode alone, without the others' branch and discard that
// software rasterisers carry through every pixel.
float4 objectPixel(float4 texel, float opacity, Texture2D frameBuffer, float4 position)
{
#ifdef OBJECT_NORMAL_BLEND
    return texel * opacity;
#else
    if (blend == 0)
        return texel * opacity;
    if (texel.a < 0.001)
        discard;
    return blendMode(blend, texel, opacity, frameBuffer.Load(int3(position.xy, 0)));
#endif
}
