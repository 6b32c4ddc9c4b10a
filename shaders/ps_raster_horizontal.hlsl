#define RASTER_VERTICAL 0
#define RASTER_RANDOM 0
#include "raster.hlsli"
