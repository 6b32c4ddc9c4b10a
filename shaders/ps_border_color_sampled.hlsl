#define BORDER_SAMPLED 1
#define BORDER_PATTERN 0
#include "border.hlsli"
