#define LINE_CLIP_BAND 1
#include "line_clip.hlsli"
