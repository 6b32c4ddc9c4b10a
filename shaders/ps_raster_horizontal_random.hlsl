#define RASTER_VERTICAL 0
#define RASTER_RANDOM 1
#include "raster.hlsli"
