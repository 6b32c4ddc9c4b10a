#define WIDE_FAN 0
#include "angle_clip.hlsli"
