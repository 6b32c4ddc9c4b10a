#define EDGE_KIND 1
#include "edge.hlsli"
