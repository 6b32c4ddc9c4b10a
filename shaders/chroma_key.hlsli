// The chroma key's constants: the key's hue (atan2(V, U) / pi) and
// saturation, the ranges, the key's U and V, the boundary radius with
// 1 / (2 r + 1)^2, and the two corrections (transparent is 0 when the
// transparency correction is on).
#include "color_space.hlsli"

cbuffer constant0 : register(b0)
{
    float keyH;
    float keyS;
    float lenH;
    float lenS;
    float keyU;
    float keyV;
    int range;
    float divide;
    float correct;
    float transparent;
};
