#define BORDER_AXIS int2(1, 0)
#include "border_alpha_blur.hlsli"
