#define BORDER_SAMPLED 0
#define BORDER_PATTERN 0
#include "border.hlsli"
