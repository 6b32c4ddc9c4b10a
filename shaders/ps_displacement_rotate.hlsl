#define DISPLACEMENT_ROTATE 1
#include "displacement.hlsli"
