// The border's coverage: the input's alpha summed over a disc of radius
// `range` around each output pixel, each neighbour weighted down towards
// the rim, cut at `limit` with a soft step. The direct passes read whole
// texels; the sampled ones read a reduced copy through filtered samples.
// The border takes `color`, or the pattern tiled from the top left.
#include "clip.hlsli"
Texture2D texture0 : register(t0);
Texture2D pattern : register(t1);
SamplerState sampler0 : register(s0);
cbuffer constant0 : register(b0)
{
    float4 color;
    float2 offset;
    float2 step;
    float2 ratio;
    int range;
    float inverseRange;
    float limit;
};

float4 main(float4 position : SV_Position) : SV_Target
{
    float sum = 0;
#if BORDER_SAMPLED
    float2 origin = position.xy * ratio + offset;
#else
    int2 origin = int2(position.xy) + int2(offset);
#endif
    for (int dy = -range; dy <= range; ++dy) {
        for (int dx = -range; dx <= range; ++dx) {
            float r = sqrt(float(dx * dx + dy * dy));
#if BORDER_SAMPLED
            float weight = 1.0 - min((r - 0.5) * inverseRange, 1.0);
            float alpha = texture0.SampleLevel(sampler0, origin + float2(dx + range, dy + range) * step, 0).a;
#else
            float weight = 1.0 - min((r - 1.0) * inverseRange, 1.0);
            float alpha = texture0.Load(int3(origin + int2(dx, dy), 0)).a;
#endif
            sum += weight * alpha;
        }
    }
    float coverage = smoothStep01(sum / limit);
#if BORDER_PATTERN
    uint w, h;
    pattern.GetDimensions(w, h);
    int2 q = int2(position.xy) % int2(max(w, 1u), max(h, 1u));
    return pattern.Load(int3(q, 0)) * coverage;
#else
    return color * coverage;
#endif
}
