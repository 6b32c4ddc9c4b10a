#define DISPLACEMENT_ROTATE 0
#include "displacement.hlsli"
