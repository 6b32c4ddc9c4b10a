// The colour key's constants: the key's Y, U and V, the boundary radius,
// the three ranges and 1 / (2 r + 1)^2.
#include "color_space.hlsli"

cbuffer constant0 : register(b0) { float3 key; int range; float3 len; float divide; };
