#define BLUR_AXIS int2(1, 0)
#define BLUR_MODE 1
#include "blur_twice.hlsli"
