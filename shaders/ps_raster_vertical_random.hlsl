#define RASTER_VERTICAL 1
#define RASTER_RANDOM 1
#include "raster.hlsli"
