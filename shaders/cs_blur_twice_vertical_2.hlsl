#define BLUR_AXIS int2(0, 1)
#define BLUR_MODE 2
#include "blur_twice.hlsli"
