#define BORDER_SAMPLED 0
#define BORDER_PATTERN 1
#include "border.hlsli"
