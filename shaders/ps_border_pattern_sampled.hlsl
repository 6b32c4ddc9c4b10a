#define BORDER_SAMPLED 1
#define BORDER_PATTERN 1
#include "border.hlsli"
