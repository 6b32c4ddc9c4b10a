// The 2 x 2 grid object shader for draws in the normal blend mode: without
// the other modes' branch and discard, which software rasterisers carry
// through every pixel.
#define OBJECT_NORMAL_BLEND
#include "ps_object_texture_quad.hlsl"
