#define BORDER_AXIS int2(0, 1)
#include "border_alpha_blur.hlsli"
