#define EDGE_KIND 2
#include "edge.hlsli"
