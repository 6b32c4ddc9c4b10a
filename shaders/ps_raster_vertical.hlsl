#define RASTER_VERTICAL 1
#define RASTER_RANDOM 0
#include "raster.hlsli"
