#define BOKEH_SAMPLED 0
#define BOKEH_CLAMP 0
#include "bokeh.hlsli"
