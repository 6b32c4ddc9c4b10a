// Colour correction on the straight colour: hue rotation and luma and
// chroma gains (when any differs from neutral), then contrast about 0.5
// after the brightness shift, optionally clamped. Empty texels pass.
#include "color_space.hlsli"

Texture2D texture0 : register(t0);
cbuffer constant0 : register(b0)
{
    float brightness;
    float contrast;
    float hue;
    float luminance;
    float chroma;
    int processSaturate;
    int processYUV;
};

float4 main(float4 position : SV_Position) : SV_Target
{
    float4 c = texture0.Load(int3(position.xy, 0));
    if (c.a < 0.001)
        return c;
    float3 rgb = c.rgb / c.a;
    if (processYUV != 0) {
        float3 yuv = toYuv(rgb);
        float s = sin(hue), k = cos(hue);
        float2 uv = float2(yuv.y * k - yuv.z * s, yuv.y * s + yuv.z * k) * chroma;
        rgb = toRgb(float3(yuv.x * luminance, uv));
    }
    rgb = rgb * contrast + brightness;
    float4 result = float4(rgb, c.a);
    if (processSaturate != 0)
        result = saturate(result);
    return float4(result.rgb * result.a, result.a);
}
