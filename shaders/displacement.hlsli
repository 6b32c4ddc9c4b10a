// The displacement map: the map's red and green, less half its alpha, move
// each pixel's sampling point; the four corners of the pixel's footprint in
// the map bound the moved footprint, which is averaged. The move and scale
// methods take the per-axis range of the four values (the scale one times
// the distance from the map centre); the rotate method turns the pixel's
// corners about the map centre by their own angles.
#include "blend.hlsli"
Texture2D texture0 : register(t0);
Texture2D mask : register(t1);
SamplerState sampler0 : register(s0);
cbuffer constant0 : register(b0)
{
    float2 offset;
    float2 len;
    float2 inverseMaskSize;
    float angleS;
    float angleC;
    int type;
};

float2 mapValue(float2 t)
{
    float4 m = mask.SampleLevel(sampler0, t, 0);
    return m.rg - m.a * 0.5;
}

float4 main(float4 position : SV_Position) : SV_Target
{
    float2 p = position.xy;
    float2 q = p + offset;
    float2 h = q + 0.5;
    float2 t = (float2(h.x * angleC + h.y * angleS, -h.x * angleS + h.y * angleC) - 0.5) * inverseMaskSize + 0.5;
    float2 d0 = mapValue(t);
    float2 d1 = mapValue(t + float2(inverseMaskSize.x, 0));
    float2 d2 = mapValue(t + float2(0, inverseMaskSize.y));
    float2 d3 = mapValue(t + inverseMaskSize);
    float2 dmin, dmax;
#if DISPLACEMENT_ROTATE
    float4 theta = float4(d0.x, d1.x, d2.x, d3.x) * len.x;
    float2 corners[4] = {q, q + float2(1, 0), q + float2(0, 1), q + 1};
    dmin = 1e30;
    dmax = -1e30;
    for (int k = 0; k < 4; ++k) {
        float s = sin(theta[k]), c = cos(theta[k]);
        float2 r = float2(corners[k].x * c - corners[k].y * s, corners[k].x * s + corners[k].y * c);
        dmin = min(dmin, r);
        dmax = max(dmax, r);
    }
    dmin -= h;
    dmax -= h;
#else
    dmin = min(min(d0, d1), min(d2, d3)) * len;
    dmax = max(max(d0, d1), max(d2, d3)) * len;
    if (type == 1) {
        dmin *= q;
        dmax *= q;
    }
#endif
    uint width, height;
    texture0.GetDimensions(width, height);
    float2 size = float2(width, height);
    float2 c = p + (dmin + dmax) * 0.5;
    float2 w = dmax - dmin;
    return adaptiveSample(texture0, sampler0, c / size, float2(w.x / size.x, 0), float2(0, w.y / size.y), abs(w));
}
