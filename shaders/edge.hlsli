// Edge extraction: a 3 x 3 Prewitt gradient (indices clamped to the
// image) of the colour's Y, U and V (EDGE_KIND 0), its luma (1) or its
// alpha (2), drawn in `color` by strength above the threshold and by the
// centre's alpha. Colours are taken premultiplied.
#include "color_space.hlsli"

Texture2D texture0 : register(t0);
cbuffer constant0 : register(b0) { float4 color; float limit; float ratio; };

float3 valueAt(int2 p, int2 size)
{
    float4 c = texture0.Load(int3(clamp(p, int2(0, 0), size - 1), 0));
#if EDGE_KIND == 0
    return toYuv(c.rgb);
#elif EDGE_KIND == 1
    return float3(toYuv(c.rgb).x, 0, 0);
#else
    return float3(c.a, 0, 0);
#endif
}

float4 main(float4 position : SV_Position) : SV_Target
{
    uint w, h;
    texture0.GetDimensions(w, h);
    int2 size = int2(w, h);
    int2 p = int2(position.xy);
    float3 gx = float3(0, 0, 0), gy = float3(0, 0, 0);
    for (int k = -1; k <= 1; ++k) {
        gx += valueAt(p + int2(1, k), size) - valueAt(p + int2(-1, k), size);
        gy += valueAt(p + int2(k, 1), size) - valueAt(p + int2(k, -1), size);
    }
    float3 lengths = sqrt(gx * gx + gy * gy);
    float e = lengths.x + lengths.y + lengths.z;
    float a = texture0.Load(int3(p, 0)).a;
    return color * saturate((e - limit) * ratio) * a;
}
