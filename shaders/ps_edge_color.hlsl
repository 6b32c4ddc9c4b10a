#define EDGE_KIND 0
#include "edge.hlsli"
