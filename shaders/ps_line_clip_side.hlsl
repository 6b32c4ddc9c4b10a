#define LINE_CLIP_BAND 0
#include "line_clip.hlsli"
