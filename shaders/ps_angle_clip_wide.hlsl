#define WIDE_FAN 1
#include "angle_clip.hlsli"
