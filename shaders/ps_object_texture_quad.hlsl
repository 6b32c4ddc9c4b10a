// The object shader for draws whose footprint takes a 2 x 2 grid of samples
// on every pixel (each axis shrunk to between a third and about a whole):
// the footprint average of objectTexel with its grid unrolled. Software
// rasterisers run a sampling loop of varying length several times slower
// than the same samples written out.
#include "object.hlsli"
SamplerState sampler0 : register(s0);
Texture2D texture0 : register(t0);
Texture2D frameBuffer : register(t1);
float4 main(float4 position : SV_Position, float2 uv : TEXCOORD, float opacity : COLOR) : SV_Target
{
    // The same coordinates as the grid of adaptiveSample with n = (2, 2).
    // Images have a single level and the samplers filter alike when
    // magnifying and minifying, so level 0 read directly is what the
    // gradients would pick.
    float2 gx = ddx_coarse(uv);
    float2 gy = ddy_coarse(uv);
    float2 stepX = gx / 2;
    float2 stepY = gy / 2;
    float2 origin = uv - (gx + gy) * 0.5;
    float4 texel = texture0.SampleLevel(sampler0, origin + 0.5 * stepX + 0.5 * stepY, 0);
    texel += texture0.SampleLevel(sampler0, origin + 1.5 * stepX + 0.5 * stepY, 0);
    texel += texture0.SampleLevel(sampler0, origin + 0.5 * stepX + 1.5 * stepY, 0);
    texel += texture0.SampleLevel(sampler0, origin + 1.5 * stepX + 1.5 * stepY, 0);
    texel /= 4;
    return objectPixel(texel, opacity, frameBuffer, position);
}
