// The border tiled with a pattern image from the top left corner.
#include "frame_line.hlsli"
Texture2D pattern : register(t1);
float4 main(float4 position : SV_Position) : SV_Target
{
    uint w, h;
    pattern.GetDimensions(w, h);
    int2 q = int2(position.xy) % int2(max(w, 1u), max(h, 1u));
    return frameLine(position.xy, pattern.Load(int3(q, 0)));
}
