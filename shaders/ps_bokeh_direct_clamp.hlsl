#define BOKEH_SAMPLED 0
#define BOKEH_CLAMP 1
#include "bokeh.hlsli"
